// Makes the Qt host, registers the framework's accelerogram views and builds the Arias
// window's view without showing it: the windows' archives link and start.
#include <QApplication>
#include <QWidget>

#include "framework/services/arias.h"
#include "framework/ui/seismic_views.h"
#include "platform/qt/qt_host.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mdv::platform::qt::QtHost host;
  mdv::framework::ui::RegisterSeismicViews(host);
  auto view = mdv::framework::ui::MakeAriasView(mdv::framework::AriasForm());
  return view != nullptr ? 0 : 1;
}
