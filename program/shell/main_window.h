#pragma once
// The program's main window. For now an empty frame; the ribbon, status bar and
// drawing window come with the shell.

#include <QMainWindow>

namespace mdv::program {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace mdv::program
