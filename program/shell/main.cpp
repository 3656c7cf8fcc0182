#include <QApplication>

#include "platform/settings.h"
#include "program/shell/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mendrova");

  // The per-user settings live in the config folder for the whole run.
  mdv::platform::FileSettingsStore settings;
  mdv::platform::SetSettings(&settings);

  mdv::program::MainWindow window;
  window.show();
  const int result = QApplication::exec();
  mdv::platform::SetSettings(nullptr);
  return result;
}
