#include <QApplication>

#include "program/shell/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mendrova");
  mdv::program::MainWindow window;
  window.show();
  return QApplication::exec();
}
