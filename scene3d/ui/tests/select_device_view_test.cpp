/*
 * Shows the view of a loaded form under a scripted host and checks both directions: the form's
 * lists appear in the combo boxes, and a click on a radio button changes the state of the form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/qt/tests/qt_test_app.h"
#include "platform/scripted_host.h"
#include "scene3d/d3d_init.h"
#include "scene3d/select_device_form.h"
#include "scene3d/ui/select_device_view.h"

namespace mdv::scene3d {
namespace {

TEST(SelectDeviceView, ShowsTheListsAndReachesTheHandlers) {
  platform::qt::TestApp();
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  // Set before Load, so that the form can list it; the 32 in the expected "640 x 480 x 32" is the
  // bit depth of X8R8G8B8.
  Direct3DTestSeam().modes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
  frmSelectDevice form;
  form.Load();
  std::unique_ptr<QWidget> view = MakeSelectDeviceView(form);
  view->show();
  QApplication::processEvents();
  EXPECT_EQ(view->windowTitle(), "Select Device");
  QStringList items;
  for (QComboBox* c : view->findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) items << c->itemText(i).trimmed();
  EXPECT_TRUE(items.contains("REF"));
  EXPECT_TRUE(items.contains("640 x 480 x 32"));
  QRadioButton* fullscreen = nullptr;
  for (QRadioButton* r : view->findChildren<QRadioButton*>())
    if (r->text().contains("Fullscreen")) fullscreen = r;
  // Stops the test here, as the click below would go through a null pointer.
  ASSERT_NE(fullscreen, nullptr);
  fullscreen->click();
  QApplication::processEvents();
  EXPECT_TRUE(form.cboFullScreenMode.Enabled());
  Direct3DTestSeam() = Direct3DSeam{};
}

}  // namespace
}  // namespace mdv::scene3d
