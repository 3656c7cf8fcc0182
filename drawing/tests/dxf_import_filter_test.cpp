#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/cdialog.h"
#include "drawing/exchange/dxf_filter.h"
#include "drawing/exchange/dxf_import_form.h"
#include "platform/host.h"
#include "platform/scripted_host.h"

namespace mdv::drawing {
namespace {

namespace fs = std::filesystem;

struct FilterData {
  double v[8] = {};
  std::string layers;
  float angle = 0;
};

FilterData Data(const cDialog& d) {
  FilterData f;
  d.GetDXFFilterData(f.v[0], f.v[1], f.v[2], f.v[3], f.v[4], f.v[5], f.v[6], f.v[7], f.layers,
                     f.angle);
  return f;
}

std::vector<double> Values(const FilterData& f) { return {f.v, f.v + 8}; }

class DxfImportFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("mdv_dxf_filter_" + std::to_string(rd()));
    fs::create_directories(dir_);
    platform::SetHost(&host_);
    DxfFilter() = DxfFilterRecord{};
    // Layers 0, A and B; one line 50 wide and 10 high from (1.004, 2).
    file_ = Write("drawing.dxf",
                  {"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "0", "LAYER",
                   "2", "A", "62", "1", "0", "LAYER", "2", "B", "0", "ENDTAB", "0", "ENDSEC",
                   "0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "A", "10", "1.004", "20",
                   "2", "11", "51.004", "21", "12", "0", "ENDSEC", "0", "EOF"});
  }
  void TearDown() override {
    platform::SetHost(nullptr);
    DxfFilter() = DxfFilterRecord{};
    fs::remove_all(dir_);
  }

  std::string Write(const std::string& name, const std::vector<std::string>& lines) const {
    const std::string path = (dir_ / name).string();
    std::ofstream out(path, std::ios::binary);
    for (const std::string& l : lines) out << l << "\r\n";
    return path;
  }

  // Runs `script` on the window when the facade shows it.
  void OnWindow(std::function<void(FImpDXF&)> script) {
    host_.QueueFormScript("FImpDXF", [script](platform::Form& f) {
      script(static_cast<FImpDXF&>(f));
    });
  }

  fs::path dir_;
  std::string file_;
  platform::ScriptedHost host_;
};

TEST_F(DxfImportFilter, ConfirmingUnchangedGivesTheFacadesValuesBack) {
  OnWindow([&](FImpDXF& w) {
    EXPECT_EQ(w.Caption(), "DXF Import");
    EXPECT_EQ(w.Label1(2).Caption(), file_);
    EXPECT_EQ(w.Label1(12).Caption(), std::to_string(fs::file_size(file_)));
    EXPECT_EQ(w.Label1(13).Caption(), "42");  // every line of the file
    // No z group: the line lies at 0.
    const std::vector<std::string> texts = {"1.00", "2.00", "1.00",  "1.00",  "1.00", "2.00",
                                            "0.00", "51.00", "12.00", "0.00", "30.00"};
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(w.Text1(i).Text(), texts[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(w.FiltroC.Value(), 0);
    for (int i = 4; i <= 9; ++i) EXPECT_FALSE(w.Text1(i).Enabled()) << i;
    EXPECT_FALSE(w.Text1(6).Visible());
    // The empty entry before the first "|" comes first.
    ASSERT_EQ(w.List1.ListCount(), 4);
    EXPECT_EQ(w.List1.List(0), "");
    EXPECT_EQ(w.List1.List(3), "B");
    w.Command1.UserClick();
  });
  cDialog dialog;
  EXPECT_EQ(dialog.ShowDXFImportFilter(file_, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, 30.0f),
            "OK");
  const FilterData f = Data(dialog);
  // Through the boxes: two decimals.
  EXPECT_EQ(Values(f), std::vector<double>({1, 2, 1, 1, 1, 2, 51, 12}));
  EXPECT_EQ(f.layers, "");
  EXPECT_EQ(f.angle, 30);
  EXPECT_EQ(host_.PendingAnswers(), 0u);
}

TEST_F(DxfImportFilter, InsertionPointAndScales) {
  struct Case {
    const char* name;
    std::optional<double> ins_x, ins_y, w, h;
    std::vector<double> expected;  // InsX, InsY, ScaleX, ScaleY
  };
  const std::vector<Case> cases = {
      {"nothing: the minimum corner, scales 1", {}, {}, {}, {}, {1.004, 2, 1, 1}},
      {"a point, no size", 7, 8, {}, {}, {7, 8, 1, 1}},
      // One scale for both axes, the drawing inside the box: 50 x 10 in 100 x 5.
      {"a size to fill", 7, 8, 100, 5, {7, 8, 0.5, 0.5}},
      {"a width only", 7, 8, 100, {}, {7, 8, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cDialog dialog;
    EXPECT_EQ(dialog.ShowDXFImportFilter(file_, c.ins_x, c.ins_y, c.w, c.h), "CANCEL");
    const FilterData f = Data(dialog);
    EXPECT_EQ(std::vector<double>(f.v, f.v + 4), c.expected);
    EXPECT_EQ(f.layers, "|0|A|B");
  }
}

// A CAD program's file: the tables after the layer table (STYLE, VIEW, UCS) are no
// layers, and a layer only the entities name is one.
TEST_F(DxfImportFilter, TheListOffersTheFilesLayers) {
  const std::string cad = Write(
      "cad.dxf", {"0", "SECTION", "2", "TABLES", "0", "TABLE", "2", "LAYER", "70", "2",
                  "0", "LAYER", "2", "0", "70", "0", "0", "LAYER", "2", "Contours", "70", "0",
                  "0", "ENDTAB", "0", "TABLE", "2", "STYLE", "70", "1", "0", "STYLE", "2",
                  "Standard", "70", "0", "0", "ENDTAB", "0", "TABLE", "2", "VIEW", "70", "0",
                  "0", "ENDTAB", "0", "TABLE", "2", "UCS", "70", "0", "0", "ENDTAB", "0",
                  "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "Roads", "10",
                  "0", "20", "0", "11", "1", "21", "1", "0", "LINE", "8", "contours", "10",
                  "0", "20", "0", "11", "1", "21", "1", "0", "ENDSEC", "0", "EOF"});
  cDialog dialog;
  dialog.ShowDXFImportFilter(cad);
  EXPECT_EQ(Data(dialog).layers, "|0|Contours|Roads");
}

// A drawing far larger than its box: two decimals showed its scale as 0.00, which
// came back as 0.
TEST_F(DxfImportFilter, ASmallScaleSurvivesTheBoxes) {
  OnWindow([](FImpDXF& w) {
    EXPECT_EQ(w.Text1(2).Text(), "0.0012");
    EXPECT_EQ(w.Text1(3).Text(), "0.0012");
    w.Command1.UserClick();
  });
  cDialog dialog;
  EXPECT_EQ(dialog.ShowDXFImportFilter(file_, 0.0, 0.0, 0.06, 0.012), "OK");
  const FilterData f = Data(dialog);
  EXPECT_DOUBLE_EQ(f.v[2], 0.0012);
  EXPECT_DOUBLE_EQ(f.v[3], 0.0012);
}

// A drawing without height (one straight line) fills the box by its width alone.
TEST_F(DxfImportFilter, ADrawingWithoutHeightTakesTheScaleOfItsWidth) {
  const std::string flat = Write("flat.dxf", {"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10",
                                              "0", "20", "5", "11", "10", "21", "5", "0",
                                              "ENDSEC", "0", "EOF"});
  cDialog dialog;
  dialog.ShowDXFImportFilter(flat, 0.0, 0.0, 20.0, 20.0);
  const FilterData f = Data(dialog);
  EXPECT_EQ(f.v[2], 2);
  EXPECT_EQ(f.v[3], 2);
}

// A CAD program's drawing of a site at national-grid coordinates: the box proposed is
// the site's. Counting every coordinate group took in the polyline header's point (0, 0),
// the polyface's face records, the sheet in paper space and a block's contents, and the
// stale header box was no better; the site was drawn a few millimetres wide.
TEST_F(DxfImportFilter, TheProposedBoxIsWhatTheDrawingShows) {
  std::vector<std::string> lines = {
      "0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "0", "20", "0", "9", "$EXTMAX",
      "10", "1000", "20", "1000", "0", "ENDSEC", "0", "SECTION", "2", "BLOCKS", "0", "BLOCK",
      "2", "TREE", "0", "LINE", "10", "-50000", "20", "-50000", "11", "0", "21", "0", "0",
      "ENDBLK", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES",
      // The site's outline: the header's point is no vertex.
      "0", "POLYLINE", "8", "site", "66", "1", "10", "0", "20", "0", "30", "0", "70", "1"};
  for (const char* xy : {"1500000|5000000", "1500240|5000000", "1500240|5000180"}) {
    const std::string p = xy;
    lines.insert(lines.end(), {"0", "VERTEX", "8", "site", "10", p.substr(0, 7), "20",
                               p.substr(8), "30", "0"});
  }
  lines.insert(lines.end(), {"0", "SEQEND",
      // A polyface mesh: two vertices inside the site, one face record at (0, 0).
      "0", "POLYLINE", "8", "tin", "66", "1", "10", "0", "20", "0", "30", "0", "70", "64",
      "0", "VERTEX", "10", "1500010", "20", "5000010", "30", "5", "70", "192",
      "0", "VERTEX", "10", "1500020", "20", "5000020", "30", "6", "70", "192",
      "0", "VERTEX", "10", "0", "20", "0", "30", "0", "70", "128", "71", "1", "72", "2",
      "0", "SEQEND",
      "0", "TEXT", "8", "names", "10", "1500100", "20", "5000090", "40", "2", "1", "Site",
      "0", "LINE", "8", "sheet", "67", "1", "10", "0", "20", "0", "11", "420", "21", "297",
      "0", "INSERT", "2", "TREE", "10", "1500050", "20", "5000050",
      "0", "ENDSEC", "0", "EOF"});
  const std::string site = Write("site.dxf", lines);
  cDialog dialog;
  dialog.ShowDXFImportFilter(site, 100.0, 200.0, 24.0, 9.0);
  const FilterData f = Data(dialog);
  EXPECT_EQ(Values(f), std::vector<double>({100, 200, 0.05, 0.05, 1500000, 5000000, 1500240,
                                            5000180}));
  EXPECT_EQ(host_.calls("MessageBox").size(), 0u);
}

// A site on a tilted plane written in object coordinates (extrusion (0, 0.28, 0.96), an
// elevation of 1,120,288): its heights, 300 to 314 m, are proposed as the loader turns
// them into world coordinates, like its plan box. Counting every coordinate group gave
// heights from the object coordinates, hundreds of kilometres off.
TEST_F(DxfImportFilter, TheProposedHeightsAreTheWorldHeightsOfWhatIsDrawn) {
  std::vector<std::string> lines = {"0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "8",
                                    "site", "90", "4", "70", "1", "38", "1120288"};
  for (const auto& [ox, oy] : {std::pair{"-500000", "-3839916"}, {"-500100", "-3839916"},
                               {"-500100", "-3839866"}, {"-500000", "-3839866"}}) {
    lines.insert(lines.end(), {"10", ox, "20", oy});
  }
  lines.insert(lines.end(), {"210", "0", "220", "0.28", "230", "0.96", "0", "ENDSEC", "0", "EOF"});
  cDialog dialog;
  dialog.ShowDXFImportFilter(Write("tilted.dxf", lines));
  const DxfFilterRecord& r = DxfFilter();
  EXPECT_NEAR(r.ZMin, 300, 1e-6);
  EXPECT_NEAR(r.ZMax, 314, 1e-6);
  EXPECT_NEAR(r.XMin, 500000, 1e-6);
  EXPECT_NEAR(r.YMax, 4000000, 1e-6);
}

// Every control of the window that shows words carries their number in the host's
// string tables, which the host hands in through FormTexts before the window shows.
TEST_F(DxfImportFilter, TheHostGivesTheWindowItsWords) {
  OnWindow([](FImpDXF& w) {
    for (int i : {0, 1, 3, 6, 7, 8, 9, 10, 11, 14, 15}) {
      EXPECT_EQ(w.Label1(i).Caption(), "#" + w.Label1(i).Tag()) << i;
    }
    for (int i : {2, 4, 5, 12, 13}) EXPECT_NE(w.Label1(i).Caption().substr(0, 1), "#") << i;
    const std::vector<const platform::Control*> words = {&w.FiltroC, &w.Command1, &w.Command2, &w.Command3};
    for (const platform::Control* c : words) EXPECT_EQ(c->Caption(), "#" + c->Tag()) << c->Name();
    w.Command2.UserClick();
  });
  cDialog dialog;
  dialog.FormTexts = [](platform::Form& form) {
    for (platform::Control* c : form.Controls()) {
      if (!c->Tag().empty()) c->Caption("#" + c->Tag());
    }
  };
  EXPECT_EQ(dialog.ShowDXFImportFilter(file_), "CANCEL");
}

TEST_F(DxfImportFilter, UserChoices) {
  struct Case {
    const char* name;
    std::function<void(FImpDXF&)> act;
    std::string result;
    std::string layers;
    double ins_x;
    std::int32_t filter_on;
  };
  const std::vector<Case> cases = {
      {"the empty first entry alone",
       [](FImpDXF& w) {
         w.List1.Selected(0, true);
         w.Command1.UserClick();
       },
       "OK", "|", 1, 0},
      {"select all",
       [](FImpDXF& w) {
         w.Command3.UserClick();
         w.Command1.UserClick();
       },
       "OK", "||0|A|B", 1, 0},
      {"a comma and the filter",
       [](FImpDXF& w) {
         w.Text1(0).UserEdit("1,5", 0, 0);
         w.FiltroC.UserClick();
         for (int i = 4; i <= 9; ++i) EXPECT_TRUE(w.Text1(i).Enabled()) << i;
         EXPECT_TRUE(w.Text1(10).Enabled());
         w.FiltroC.UserClick();
         EXPECT_FALSE(w.Text1(4).Enabled());
         w.FiltroC.UserClick();
         w.Command1.UserClick();
       },
       "OK", "", 1.5, 1},
      {"cancel after typing",
       [](FImpDXF& w) {
         w.Text1(0).UserEdit("99", 0, 0);
         w.List1.Selected(1, true);
         w.Command2.UserClick();
       },
       "CANCEL", "|0|A|B", 1.004, 0},
      {"closed by the box", [](FImpDXF&) {}, "CANCEL", "|0|A|B", 1.004, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnWindow(c.act);
    cDialog dialog;
    EXPECT_EQ(dialog.ShowDXFImportFilter(file_), c.result);
    const FilterData f = Data(dialog);
    EXPECT_EQ(f.layers, c.layers);
    EXPECT_EQ(f.v[0], c.ins_x);
    EXPECT_EQ(DxfFilter().FilterOn, c.filter_on);
  }
}

TEST_F(DxfImportFilter, ReachedByName) {
  OnWindow([](FImpDXF& w) { w.Command1.UserClick(); });
  auto dialog = std::make_shared<cDialog>();
  std::vector<base::Variant> show = {base::Variant(file_), base::Variant(0.0), base::Variant(0.0)};
  EXPECT_EQ(base::CallByName(*dialog, "showdxfimportfilter", base::InvokeKind::Method, show)
                .ToString(),
            "OK");
  std::vector<base::Variant> data(10);
  base::CallByName(*dialog, "GetDXFFilterData", base::InvokeKind::Method, data);
  EXPECT_EQ(data[2].ToDouble(), 1);
  EXPECT_EQ(data[6].ToDouble(), 51);
  EXPECT_EQ(data[8].ToString(), "");
}

TEST_F(DxfImportFilter, FocusSelectsTheWholeText) {
  FImpDXF w;
  w.Load();
  w.Text1(3).Text("12.50");
  w.Text1(3).GotFocus();
  EXPECT_EQ(w.Text1(3).SelStart(), 0);
  EXPECT_EQ(w.Text1(3).SelLength(), 5);
}

TEST_F(DxfImportFilter, RefusedFileShowsTheReasonAndCancels) {
  const std::string binary = (dir_ / "bin.dxf").string();
  std::ofstream(binary, std::ios::binary) << std::string("AutoCAD Binary DXF\r\n\x1a\0", 22);
  cDialog dialog;
  EXPECT_EQ(dialog.ShowDXFImportFilter(binary), "CANCEL");
  const auto boxes = host_.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "MessageBox(\"Invalid file format: binary DXF files cannot be read\", 16, \"DXF "
            "Import\")");
  EXPECT_TRUE(host_.calls("ShowForm").empty());
  EXPECT_EQ(host_.cursor(), platform::Cursor::kDefault);
}

// A file cut short shows the window with what came before the cut (it was refused and
// nothing was inserted); one cut before anything drawable is refused with its reason.
TEST_F(DxfImportFilter, AFileCutShortOffersWhatCameBeforeTheCut) {
  const std::vector<std::string> start = {"0", "SECTION", "2", "ENTITIES"};
  std::vector<std::string> after_line = start;
  after_line.insert(after_line.end(), {"0", "LINE", "8", "A", "10", "1", "20", "2", "11", "51", "21", "12",
                                       "0", "LINE", "8", "B", "10"});
  std::vector<std::string> in_first = start;
  in_first.insert(in_first.end(), {"0", "LINE", "8", "A", "10"});
  for (const bool drawable : {true, false}) {
    SCOPED_TRACE(drawable ? "after a line" : "inside the first line");
    DxfFilter() = DxfFilterRecord{};
    host_.ClearCalls();
    if (drawable) {
      OnWindow([](FImpDXF& w) { w.Command1.UserClick(); });
    }
    cDialog dialog;
    EXPECT_EQ(dialog.ShowDXFImportFilter(Write("cut.dxf", drawable ? after_line : in_first), 0.0, 0.0),
              drawable ? "OK" : "CANCEL");
    EXPECT_EQ(host_.calls("ShowForm").size(), drawable ? 1u : 0u);
    EXPECT_EQ(host_.calls("MessageBox").size(), drawable ? 0u : 1u);
    if (drawable) {
      EXPECT_EQ(Values(Data(dialog)), std::vector<double>({0, 0, 1, 1, 1, 2, 51, 12}));
    }
    EXPECT_EQ(host_.cursor(), platform::Cursor::kDefault);
  }
}

TEST(DxfImportCounts, GroupedByThrees) {
  const std::vector<std::pair<long long, std::string>> cases = {
      {0, ""}, {7, "7"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(GroupedCount(n), text) << n;
}

}  // namespace
}  // namespace mdv::drawing
