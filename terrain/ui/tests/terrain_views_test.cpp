// The Qt views of the kriging parameter window and the DEM viewer, offscreen.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <unistd.h>

#include "base/atomic_file.h"
#include "base/variant.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/tests/qt_test_app.h"
#include "terrain/generators/dem.h"
#include "terrain/generators/dem_viewer.h"
#include "terrain/generators/generators.h"
#include "terrain/generators/kriging_dialog.h"
#include "terrain/generators/kriging_p.h"
#include "terrain/ui/terrain_views.h"

namespace mdv::terrain::ui {
namespace {

// The form is filled by Load before the view is built on it, so the texts checked below come from
// the model. The parameter set through KG_DEFAULT comes first, because the expected texts depend
// on the working record that Load reads.
TEST(TerrainViews, KParShowsItsControlsInTheirFrames) {
  platform::qt::TestApp();
  SetKrigingParameter(KG_DEFAULT, base::Variant(std::int32_t{1}));
  KPar form;
  form.Load();
  std::unique_ptr<QWidget> view = MakeKParView(form);
  view->show();
  QApplication::processEvents();
  EXPECT_EQ(view->windowTitle(), "Variograms");
  QStringList frames;
  for (QGroupBox* g : view->findChildren<QGroupBox*>()) frames << g->title();
  EXPECT_TRUE(frames.contains("Global Settings"));
  QStringList texts;
  for (QLineEdit* e : view->findChildren<QLineEdit*>()) texts << e->text();
  EXPECT_TRUE(texts.contains("-1E+21"));
  EXPECT_TRUE(texts.contains("2.0000"));
  EXPECT_EQ(view->findChildren<QComboBox*>().size(), 5);
  // An edit in the view reaches the model.
  for (QLineEdit* e : view->findChildren<QLineEdit*>()) {
    if (e->text() == "2.0000") {
      e->setText("0,5");
      // Qt does not send textEdited when setText changes the text, so the test emits it to stand
      // for typing. The comma is deliberate: "0,5" has to arrive in the model as 0.5.
      emit e->textEdited("0,5");
    }
  }
  form.StoreVar();
  EXPECT_EQ(DialogParameters().Nugget, 0.5);
  EXPECT_EQ(GetKrigingParameter(KG_Nugget), base::Variant(2.0));  // the working record waits for OK
}

TEST(TerrainViews, DemViewerHasItsMenusAndDrawsOnResize) {
  platform::qt::TestApp();
  // Columns count from 1, so column 157 is offset 156. The text replaces as many characters as it
  // holds, which keeps each record at 1024 bytes.
  auto put = [](std::string& r, std::size_t col, const std::string& t) { r.replace(col - 1, t.size(), t); };
  auto i6 = [](long v) {
    char b[16];
    std::snprintf(b, sizeof b, "%6ld", v);
    return std::string(b);
  };
  std::string a(1024, ' ');
  put(a, 157, i6(1));
  put(a, 529, i6(2));
  put(a, 853, i6(1) + i6(20));
  std::string bytes = a;
  for (long c = 1; c <= 20; ++c) {
    std::string r(1024, ' ');
    put(r, 1, i6(1) + i6(c));
    put(r, 13, i6(20) + i6(1));
    // Twenty heights of six characters start at column 145, the last at column 259. Height c * k
    // gives a surface rising from 1 to 400, so the map has something to shade.
    for (long k = 1; k <= 20; ++k) put(r, 145 + 6 * static_cast<std::size_t>(k - 1), i6(c * k));
    bytes += r;
  }
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::string file = testing::TempDir() + "/mdv_view_" + std::to_string(::getpid()) + ".dem";
  base::WriteFileAtomic(file, bytes);
  auto dem = std::make_shared<cDEM>();
  dem->Load(file);
  dem->CreateShade(0x000000, 0x00FF00);
  // The drawing below has to work from the loaded model, as the file is gone by then.
  std::remove(file.c_str());

  fDEM form;
  form.Dem = dem;
  form.Lighting = true;
  form.Accuracy = 2;
  form.Load();
  std::unique_ptr<QWidget> view = MakeDemViewerView(form);
  // Set before the view is shown and resized, so that the resize finds drawing allowed.
  form.AllowDraw = true;
  view->show();
  view->resize(300, 260);
  QApplication::processEvents();
  EXPECT_EQ(view->windowTitle(), "DEM Viewver");
  QStringList actions;
  for (QAction* act : view->findChildren<QAction*>()) actions << act->text();
  for (const char* name : {"Save Image", "Close", "Lighting", "Low Resolution", "High Resolution"})
    EXPECT_TRUE(actions.contains(name)) << name;
  // Pixels can be read back only through the headless surface; the assertion ends the test before
  // a null pointer is used.
  auto* surface = dynamic_cast<platform::HeadlessPictureBox*>(form.P.Surface());
  ASSERT_NE(surface, nullptr);
  // The map was drawn on the resize: some pixels of the picture are not white.
  int painted = 0;
  for (int y = 0; y < surface->PixelHeight(); ++y)
    for (int x = 0; x < surface->PixelWidth(); ++x) painted += surface->Pixel(x, y) != 0xFFFFFFu;
  EXPECT_GT(painted, 100);
  EXPECT_EQ(form.Label1.Caption(), dem->DEMName + "  " + dem->Description);
  // The view was built on a reference to the form, so it goes first, while the form and its model
  // still exist.
  view.reset();
  form.Dem.reset();
}

}  // namespace
}  // namespace mdv::terrain::ui
