#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/png_output.h"
#include "platform/host_objects.h"
#include "platform/scripted_host.h"
#include "symbols/select_symbol_form.h"
#include "symbols/tests/symbol_fixtures.h"

namespace mdv::symbols {
namespace {

using base::Variant;
using testing::ErrorOf;

// A real canvas behind a recorder of the members the dialog calls by name.
class RecordedCanvas : public base::Object {
 public:
  RecordedCanvas() : canvas(std::make_shared<drawing::Plandrix>()) {}
  int GetMemberId(std::string_view name) const override {
    const int id = canvas->GetMemberId(name);
    if (id >= 0) names_[id] = std::string(name);
    return id;
  }
  Variant Invoke(int id, base::InvokeKind kind, std::span<Variant> args) override {
    std::string text = names_[id] + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
      text += (i ? ", " : "") + (args[i].IsObject() ? std::string("<object>") : args[i].ToString());
    }
    if (names_[id] != "dwLine" && names_[id] != "dwArc" && names_[id] != "dwRect") calls.push_back(text + ")");
    return canvas->Invoke(id, kind, args);
  }
  std::shared_ptr<drawing::Plandrix> canvas;
  std::vector<std::string> calls;

 private:
  mutable std::map<int, std::string> names_;
};

class SelectSymbolTest : public ::testing::Test {
 protected:
  // Shows the chooser with `script` as the user.
  std::string Choose(std::function<void(dlgSelectSymb&)> script, const Variant& init = Variant::Missing(),
                     double scale = 0) {
    host.QueueFormScript("dlgSelectSymb", [script](platform::Form& f) {
      script(static_cast<dlgSelectSymb&>(f));
    });
    return res.ChooseSymbol(canvas, init, scale);
  }
  testing::TableScope table;  // before the Resource that loads it
  platform::ScriptedHost host;
  platform::ScopedHost scope{host};
  Resource res;
  std::shared_ptr<RecordedCanvas> canvas = std::make_shared<RecordedCanvas>();
};

TEST_F(SelectSymbolTest, OkWithNothingChosenStaysOpenAndCancelReturnsNothing) {
  bool open_after_ok = false;
  const std::string result = Choose([&](dlgSelectSymb& d) {
    EXPECT_EQ(d.List1.ListCount(), 90);
    EXPECT_EQ(d.List1.List(0), "<nessuno>");
    EXPECT_EQ(d.List1.List(89), "Stemma Repubblica Italiana");
    EXPECT_EQ(d.Text6.Text(), "1");
    d.Command2.UserClick();
    open_after_ok = d.Visible() && d.Loaded();
    d.List1.UserSelect(0);  // "<nessuno>"
    d.Command2.UserClick();
    open_after_ok = open_after_ok && d.Loaded();
    d.Command3.UserClick();
  });
  EXPECT_TRUE(open_after_ok);
  EXPECT_EQ(result, "");
  EXPECT_FALSE(SelectSymbolForm().Loaded());
}

TEST_F(SelectSymbolTest, PreselectsByNameAndPreviewsInTheWidenedBox) {
  const std::string result = Choose(
      [&](dlgSelectSymb& d) {
        EXPECT_EQ(d.List1.ListIndex(), 62);
        EXPECT_EQ(d.Text6.Text(), "2.5");
        d.Text7.UserEdit("ninety", 6, 0);  // returned as typed
        d.Command2.UserClick();
      },
      Variant("Cerchio"), 2.5);
  EXPECT_EQ(result, "62|Cerchio|2.5|ninety");
  // The preview box is 137 x 133 pixels at 15 twips a pixel.
  const std::vector<std::string> expected = {
      "Init(<object>)",
      "BackColor(16777215)",
      "SetBoxWindow(0, 0, 1, 1)",
      "SetBoxViewPort(5, 5, 132, 128)",
      "SetViewport()",
      "SetBoxWindow(0, 0, 4, 4)",
      "SetBoxViewPort(5, 5, 132, 128)",
      "SetViewport()",
      "Resize(0)",
      "Cls()",
      "dwCircle(2, 2, 2, 0)",
      "Refresh()",
  };
  EXPECT_EQ(canvas->calls, expected);
}

TEST_F(SelectSymbolTest, CloseBoxAfterAnEarlierChoiceReturnsNothing) {
  EXPECT_EQ(Choose([](dlgSelectSymb& d) {
              d.List1.UserSelect(5);
              d.Command2.UserClick();
            }),
            "5|Albero 5|1|0");
  // The next showing starts with nothing selected: OK keeps it open, and the close box
  // (the scripted host closes a form its script left open) answers "".
  bool stayed = false;
  EXPECT_EQ(Choose([&](dlgSelectSymb& d) {
              EXPECT_EQ(d.SelectedIndex(), 0);
              d.Command2.UserClick();
              stayed = d.Loaded();
            }),
            "");
  EXPECT_TRUE(stayed);
}

TEST_F(SelectSymbolTest, InitialSymbolsThatSelectNothingOrFail) {
  for (const Variant& init : {Variant(0), Variant(""), Variant("Nessuno")}) {
    std::string scale;
    int row = -2;
    Choose(
        [&](dlgSelectSymb& d) {
          scale = d.Text6.Text();
          row = d.List1.ListIndex();
          d.Command3.UserClick();
        },
        init, 3);
    EXPECT_EQ(row, init.IsNumeric() || init.ToString().empty() ? -1 : 0) << init.ToString();
    EXPECT_EQ(scale, init.ToString() == "Nessuno" ? "3" : "1");
  }
  // A number that is no list row: the error of ChooseSymbol, and nothing left open.
  EXPECT_EQ(ErrorOf([&] { res.ChooseSymbol(canvas, Variant(90), 1); }), platform::kErrInvalidPropertyValue);
  EXPECT_FALSE(SelectSymbolForm().Loaded());
  EXPECT_EQ(ErrorOf([&] { res.ChooseSymbol(nullptr, Variant(1), 1); }), base::kErrObjectNotSet);
}

// The overview on a real canvas: ten cells a row from the bottom left, symbol 1 first,
// symbol 89 in the ninth cell of the top row.
TEST_F(SelectSymbolTest, OverviewPixels) {
  Choose([&](dlgSelectSymb& d) {
    d.Command1.UserClick();
    auto* box = dynamic_cast<platform::HeadlessPictureBox*>(d.P.Surface());
    ASSERT_NE(box, nullptr);
    if (const char* png = std::getenv("MDV_SYMBOL_OVERVIEW_PNG")) {
      drawing::SavePagePng(platform::gdi::GetCurrentObject(box->hDC(), platform::gdi::OBJ_BITMAP), png);
    }
    drawing::Plandrix& c = *canvas->canvas;
    // The colours inside cell (column, row), both from 1, between heights `low` and
    // `high` of the cell (0..10), its frame left out.
    const auto colours = [&](int column, int row, double low = 0, double high = 10) {
      std::map<platform::gdi::COLORREF, int> seen;
      const int x0 = static_cast<int>(c.xToPix((column - 1) * 10.0)) + 2;
      const int x1 = static_cast<int>(c.xToPix(column * 10.0)) - 2;
      const int y0 = static_cast<int>(c.yToPix((row - 1) * 10.0 + high)) + 2;
      const int y1 = static_cast<int>(c.yToPix((row - 1) * 10.0 + low)) - 2;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ++seen[box->Pixel(x, y)];
      return seen;
    };
    EXPECT_GT(colours(1, 1)[kLightBlue], 20);  // Albero 1
    EXPECT_GT(colours(9, 9)[kLightBlue], 20);  // the coat of arms
    EXPECT_GT(colours(10, 8)[kLightBlue], 0);  // the 80th, Termine Proprietà
    // No 90th symbol: white above where the 80th reaches (its box starts at its origin).
    const auto empty = colours(10, 9, 6.5, 10);
    EXPECT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty.begin()->first, static_cast<platform::gdi::COLORREF>(kWhite));
    // The grey frames: 89 cells of about 13 pixels a side.
    int grey = 0;
    for (int y = 0; y < box->PixelHeight(); ++y)
      for (int x = 0; x < box->PixelWidth(); ++x) grey += box->Pixel(x, y) == kGrey;
    EXPECT_GT(grey, 400);
    d.Command3.UserClick();
  });
}

// A view gives P another surface (its drawing box): the canvas follows it and draws
// the preview again there.
TEST_F(SelectSymbolTest, PreviewFollowsANewSurface) {
  auto view_box = std::make_shared<platform::HeadlessPictureBox>(200, 180);
  Choose(
      [&](dlgSelectSymb& d) {
        d.P.Surface(view_box.get());
        d.P.Resize();
        int drawn = 0;
        for (int y = 0; y < 180; ++y)
          for (int x = 0; x < 200; ++x) drawn += view_box->Pixel(x, y) == kBlack;
        EXPECT_GT(drawn, 50);
        d.Command3.UserClick();
        d.P.Surface(nullptr);
      },
      Variant(21), 1);
}

}  // namespace
}  // namespace mdv::symbols
