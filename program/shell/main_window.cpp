/*
 * Gives the main window its object name, title and starting size.
 */
#include "program/shell/main_window.h"

namespace mdv::program {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MDIForm1");
  setWindowTitle("Mendrova");
  resize(1024, 768);
}

}  // namespace mdv::program
