#pragma once
// The one QApplication of the Qt tests (offscreen), made on first use and kept to the
// end of the process.

#include <QApplication>

namespace mdv::platform::qt {

inline QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "mdv_platform_qt_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace mdv::platform::qt
