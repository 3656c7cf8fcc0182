#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "drawing/canvas/plandrix.h"
#include "platform/qt/host_objects_qt.h"
#include "platform/qt/qt_host.h"
#include "platform/scripted_host.h"
#include "platform/qt/tests/qt_test_app.h"
#include "symbols/resource.h"
#include "symbols/select_symbol_form.h"
#include "symbols/ui/select_symbol_view.h"
#include "mdv_test_paths.h"

namespace mdv::symbols {
namespace {

int Count(platform::qt::QtSurface& surface, std::int32_t colour) {
  int n = 0;
  for (int y = 0; y < surface.PixelHeight(); ++y)
    for (int x = 0; x < surface.PixelWidth(); ++x) n += surface.Pixel(x, y) == static_cast<platform::gdi::COLORREF>(colour);
  return n;
}

QPushButton* Button(QWidget& view, const QString& text) {
  for (QPushButton* b : view.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(SelectSymbolView, ShowsTheControlsAndDrawsOnTheDrawingBox) {
  platform::qt::TestApp();
  SetSymbolTableFile(MDV_SOURCE_DIR "/data/symbols/2dsymbols.bin");
  Resource res;
  dlgSelectSymb& form = SelectSymbolForm();
  form.Load();
  form.InitCad(std::make_shared<drawing::Plandrix>(), res, base::Variant(62), 1.5);
  std::unique_ptr<QWidget> view = MakeSelectSymbolView(form);
  view->show();
  QApplication::processEvents();
  EXPECT_EQ(view->windowTitle(), "Symbols");

  auto* list = view->findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 90);
  EXPECT_EQ(list->currentRow(), 62);
  QStringList captions;
  for (QLabel* l : view->findChildren<QLabel*>()) captions << l->text();
  for (const char* caption : {"Symbol List", "Preview", "Scale", "Rotate"})
    EXPECT_TRUE(captions.contains(caption)) << caption;
  QStringList texts;
  for (QLineEdit* e : view->findChildren<QLineEdit*>()) texts << e->text();
  EXPECT_EQ(texts, (QStringList{"1.5", "0"}));

  // The preview moved onto the drawing box when the box took its size.
  // (DrawingBox has no meta-object of its own: findChild cannot tell it apart.)
  platform::qt::DrawingBox* box = nullptr;
  for (QWidget* w : view->findChildren<QWidget*>())
    if (auto* b = dynamic_cast<platform::qt::DrawingBox*>(w)) box = b;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(form.P.Surface(), box->surface().get());
  EXPECT_GT(box->surface()->PixelWidth(), 100);
  EXPECT_GT(Count(*box->surface(), kBlack), 20);

  // A click on the list and on the buttons reaches the model.
  list->setCurrentRow(5);
  EXPECT_EQ(form.SelectedIndex(), 5);
  QPushButton* overview = Button(*view, "Overview");
  ASSERT_NE(overview, nullptr);
  overview->click();
  EXPECT_GT(Count(*box->surface(), kLightBlue), 200);
  EXPECT_GT(Count(*box->surface(), kGrey), 200);
  // For a person to look at: MDV_SYMBOL_VIEW_PNG=<file>.
  if (const char* png = std::getenv("MDV_SYMBOL_VIEW_PNG")) view->grab().save(png);
  QPushButton* ok = Button(*view, "&Ok");
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(Button(*view, "&Cancel"), nullptr);
  ok->click();
  EXPECT_EQ(ChooserResult(), "5|Albero 5|1.5|0");
  EXPECT_FALSE(form.Loaded());
  view.reset();
  EXPECT_EQ(form.P.Surface(), nullptr);
}

// The dialog shown by the Qt host: the user picks a symbol, then at once opens the
// chooser again and closes it with the close box, before the first view is gone.
TEST(SelectSymbolView, ChooseSymbolThroughTheQtHost) {
  platform::qt::TestApp();
  SetSymbolTableFile(MDV_SOURCE_DIR "/data/symbols/2dsymbols.bin");
  platform::qt::QtHost host;
  platform::ScopedHost scope(host);
  RegisterSymbolViews(host);
  auto res = std::make_shared<Resource>();
  const auto shown = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Symbols") return w;
    return static_cast<QWidget*>(nullptr);
  };
  QTimer::singleShot(0, [&] {
    QWidget* view = shown();
    ASSERT_NE(view, nullptr);
    view->findChild<QListWidget*>()->setCurrentRow(21);
    Button(*view, "&Ok")->click();
  });
  EXPECT_EQ(res->ChooseSymbol(std::make_shared<drawing::Plandrix>(), base::Variant(), 1),
            "21|Auto 1|1|0");
  int black = 0;
  QTimer::singleShot(0, [&] {
    QWidget* view = shown();
    ASSERT_NE(view, nullptr);
    for (QWidget* w : view->findChildren<QWidget*>())
      if (auto* b = dynamic_cast<platform::qt::DrawingBox*>(w)) black = Count(*b->surface(), kBlack);
    view->close();
  });
  // The late-bound call, as the program makes it.
  std::vector<base::Variant> args = {base::Variant(std::make_shared<drawing::Plandrix>()),
                                     base::Variant("Auto 1"), base::Variant(2.0)};
  EXPECT_EQ(base::CallByName(*res, "ChooseSymbol", base::InvokeKind::Method, args).ToString(), "");
  EXPECT_GT(black, 20);  // the preview on the second view's box
  QApplication::processEvents();
}

}  // namespace
}  // namespace mdv::symbols
