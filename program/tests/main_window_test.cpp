#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "program/shell/main_window.h"

namespace {

TEST(MainWindow, OpensAndClosesHeadless) {
  int argc = 1;
  char name[] = "mdv_shell_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  mdv::program::MainWindow window;
  window.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Mendrova");

  // Close from inside the event loop, as a user would.
  QTimer::singleShot(0, &window, [&window] { window.close(); });
  QTimer::singleShot(5000, &app, [] { QApplication::exit(1); });
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, [] { QApplication::exit(0); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
