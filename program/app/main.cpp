#include <QApplication>

#include <memory>
#include <string>

#include "drawing/ui/dxf_import_view.h"
#include "drawing/ui/print_views.h"
#include "platform/host.h"
#include "platform/host_objects.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_printer.h"
#include "platform/settings.h"
#include "program/app/main_form.h"
#include "program/app/main_window.h"
#include "program/app/start.h"
#include "program/commands/install.h"
#include "program/drawing_window/graf_window.h"
#include "program/ui/command_views.h"
#include "program/ui/control_map.h"
#include "terrain/ui/terrain_views.h"

int main(int argc, char* argv[]) {
  mdv::program::PrepareProcess();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mendrova");

  // The per-user settings live in the config folder for the whole run.
  mdv::platform::FileSettingsStore settings;
  mdv::platform::SetSettings(&settings);
  // Dialogs, timers and the screen on Qt for the libraries and windows.
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  mdv::platform::qt::QtScreen screen;
  mdv::platform::SetScreen(&screen);
  mdv::platform::qt::QtPrinterProvider printers;
  printers.Install();
  mdv::program::RegisterShellViews();
  mdv::program::SetLanguageHook([](const std::string& code) { mdv::program::LoadQtTranslation(code); });
  mdv::drawing::ui::RegisterPrintViews();
  mdv::drawing::ui::RegisterDxfImportViews();
  mdv::terrain::ui::RegisterTerrainViews();
  mdv::program::ui::RegisterCommandViews();
  mdv::program::ui::StartControlMapFromEnvironment();
  // The drawing window, which opens the project the command line names.
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  mdv::drawing_window::SetCommandLine(line);
  mdv::program::SetGrafFactory([]() -> std::unique_ptr<mdv::program::Graf> {
    auto window = std::make_unique<mdv::drawing_window::GrafWindow>();
    mdv::commands::InstallCommands(*window);
    return window;
  });

  int result = 0;
  // Without a language file the program ends here; otherwise the main window, shown by
  // the splash, keeps it running.
  if (mdv::program::Main() && mdv::program::MainFormExists() &&
      mdv::program::MainForm().Loaded()) {
    // The main window unloaded by a command (Exit, the language change, "END") takes
    // its view away without a close event, which Qt would have ended the loop on.
    mdv::platform::Changed::Connection ended = mdv::program::MainForm().OnChanged().Connect([] {
      if (mdv::program::MainFormExists() && !mdv::program::MainForm().Loaded())
        QCoreApplication::quit();
    });
    result = QApplication::exec();
  }
  mdv::program::ResetMainForm();
  mdv::program::ResetStart();
  mdv::platform::SetScreen(nullptr);
  mdv::platform::SetHost(nullptr);
  mdv::platform::SetSettings(nullptr);
  return result;
}
