#pragma once
// The main window's view: the command bars of MDIForm1 (ribbon, quick-access bar,
// status bar with the command box, keys), the drawing window as a child window, and
// the status strip with the progress bar, shown while the bar is.

#include <QMainWindow>

#include <string>

#include "platform/forms.h"

class QMdiArea;

namespace mdv::program {

class MDIForm1;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(MDIForm1& model, QWidget* parent = nullptr);
  ~MainWindow() override;

 private:
  void FromModel();

  MDIForm1& model_;
  QMdiArea* area_ = nullptr;
  QWidget* strip_ = nullptr;
  platform::Changed::Connection changed_;
  platform::Changed::Connection graf_changed_;
};

// Puts Qt's own translation of the language (qtbase_<code>.qm from Qt's translations
// folder) in force, in place of one loaded before: the standard buttons of message boxes
// and dialogs then read as the program's texts do. False when Qt has none for the code
// (the buttons stay English).
bool LoadQtTranslation(const std::string& code);

// Registers the views of the shell's windows with the Qt host: the main window, and the
// splash drawn without a frame. The language window uses the generic view.
void RegisterShellViews();

}  // namespace mdv::program
