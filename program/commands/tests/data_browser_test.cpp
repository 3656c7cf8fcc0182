// The data browser: tree keys, the points grid made on demand, applies that keep what
// the grid does not show, the apply's check, paste, print, export and the unsaved-edits
// question.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "platform/host.h"
#include "platform/printer.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/commands/data_browser.h"
#include "program/commands/install.h"
#include "program/commands/tests/browser_driver.h"
#include "program/commands/tests/command_env.h"
#include "program/commands/tests/origins.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/printing.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/drawing_object.h"
#include "program/workspace/line_marks.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {
namespace data_browser_test {

using terrain::PointList;

// Expected texts go through the program's own number formatter, so a comparison with a grid cell
// holds at whatever number of decimals the display is set to.
std::string F(double v) { return program::FormatNum(base::Variant(v)); }

// Keeps one entry for each Print call, so the number of entries is the number of printed lines.
// The text is copied, since a string_view need not outlive the call.
class LinePrinter : public platform::HeadlessPrinter {
 public:
  std::vector<std::string> lines;
  void Print(std::string_view text) override { lines.emplace_back(text); }
};

// Every test starts from a survey "A" with three points. They carry a Type and a Layer because an
// apply refuses rows where those cells are empty, and a Handle, which the points grid does not
// show, so that a test can tell which point a row came from.
struct Env : test::CommandEnv, test::BrowserDriver {

  Env() : CommandEnv(InstallCommands) {
    graf->Redraw();
    doc().ActiveMesh->Name = "A";
    PointList& pt = *doc().ActiveMesh->pt;
    const std::string layer = program::LayerTable.front().Caption;
    for (int i = 1; i <= 3; ++i) {
      // Point 1 is at 1.123456789, 2, 11. The nine decimals of x are more than the grid shows, so
      // an apply that read x back from the cell text would be caught.
      pt.AddVertex(i + 0.123456789, 2 * i, 10 + i);
      pt.PointProperty(i, "Name", base::Variant("P" + std::to_string(i)));
      pt.PointProperty(i, "Type", base::Variant(static_cast<std::int16_t>(1)));
      pt.PointProperty(i, "Layer", base::Variant(layer));
      pt.PointProperty(i, "Handle", base::Variant("{H" + std::to_string(i) + "}"));
    }
  }
  // The tree has its nodes as soon as this returns, so a test adds its meshes and drawing objects
  // first.
  frmGrid& Open() { return OpenBrowser(*graf); }
};

TEST(DataBrowser, ColourTextsKeyNumbersAndSectionNames) {
  EXPECT_EQ(FormatColor(0x0000FF), "     &H000000FF&");
  EXPECT_EQ(FormatColor(0), "     &H00000000&");
  // A colour is read from the padded hexadecimal form that FormatColor writes, from hexadecimal in
  // lower case and from plain decimal. The casts go through unsigned literals because 0x80000005
  // and 0x800000FF do not fit a positive 32-bit integer. "-1" does not come back as the number -1,
  // and an empty text gives 0.
  const struct {
    const char* text;
    std::int32_t colour;
  } colours[] = {{"     &H000000FF&", 255}, {"&h00ff00&", 0xFF00}, {"12", 12},
                 {"     &H80000005&", static_cast<std::int32_t>(0x80000005u)},
                 {"-1", static_cast<std::int32_t>(0x800000FFu)}, {"", 0}};
  for (const auto& c : colours) EXPECT_EQ(ReadColor(c.text), c.colour) << c.text;
  // The number is whatever follows the first letter, two digits or more, so "D100" gives 100 and
  // not 10. A key with no digits there, or with another letter before them, gives -1.
  const struct {
    const char* key;
    int number;
  } keys[] = {{"D01", 1}, {"D07", 7}, {"X99", 99}, {"D100", 100}, {"X123", 123}, {"D", -1}, {"Dx1", -1}};
  for (const auto& k : keys) EXPECT_EQ(KeyNumber(k.key), k.number) << k.key;
  // Only a "-b" at the very end is taken off, and only once: "A-b2-b" gives "A-b2", which then
  // stays as it is because its own "-b" is followed by a 2.
  EXPECT_EQ(SectionPointName("P1-b"), "P1");
  EXPECT_EQ(SectionPointName("A-b2-b"), "A-b2");
  EXPECT_EQ(SectionPointName("A-b2"), "A-b2");
}

TEST(DataBrowser, TreeListsModelsSectionsObjectsAndTextsInAnyCase) {
  Env env;
  auto section = std::make_shared<workspace::Mesh>();
  section->Model = "Section";
  section->Name = "S";
  env.doc().MeshCollection.push_back(section);
  auto line = std::make_shared<PointList>();
  line->Model = terrain::tdPolyline;
  line->ClassProperty("Name", base::Variant("road"));
  auto hull = std::make_shared<PointList>();
  hull->Model = terrain::csHull;
  env.doc().DrawingObjects.push_back(line);
  env.doc().DrawingObjects.push_back(hull);
  // With the line and the hull before them, these four are drawing objects 3 to 6. The position
  // counts through all kinds together, which is why the first text has the key TXT03 and the
  // bitmap BMP05.
  for (const char* type : {"txt", "TEXT", "Bmp", "dxf"}) {
    auto o = std::make_shared<workspace::cObj>();
    o->ClassType = type;
    env.doc().DrawingObjects.push_back(o);
  }
  frmGrid& b = env.Open();
  // Keys carry the place in the document's list: survey "A" is mesh 1, so D01, and the section is
  // mesh 2, so X02. Texts are compared by their beginning only, so a node may show more after it.
  const struct {
    const char* key;
    const char* parent;
    std::string text;
  } nodes[] = {{"D01", "root", "A"},      {"D01|PT", "D01", "10170-"}, {"X02", "Sec", "S"},
               {"X02|C01", "X02", "10266-"}, {"LIN|01", "LIN", "road"}, {"CHU|02", "CHU", "02"},
               {"TXT03", "TXT", "03"},    {"TXT04", "TXT", "04"},     {"BMP05", "BMP", "05"}};
  for (const auto& n : nodes) {
    const int i = b.TV.FindKey(n.key);
    ASSERT_GE(i, 0) << n.key;
    EXPECT_EQ(b.TV.NodeAt(b.TV.NodeAt(i).parent).key, n.parent) << n.key;
    EXPECT_EQ(b.TV.NodeAt(i).text.substr(0, n.text.size()), n.text) << n.key;
  }
  // Mesh 2 is a section and has its node under X02, so the same number must not turn up among the
  // models as well.
  EXPECT_LT(b.TV.FindKey("D02"), 0);
  EXPECT_LT(b.TV.FindKey("BMP06"), 0);  // a DXF insert is neither
}

TEST(DataBrowser, KeysFromTheHundredthModelOnEditTheirOwnModel) {
  Env env;
  // The loop starts at 2 because the survey of the test window is already mesh 1, which makes the
  // name M103 and the key D103 agree. A key cut to two digits would open mesh 10 and show
  // "only10".
  for (int i = 2; i <= 105; ++i) {
    auto m = std::make_shared<workspace::Mesh>();
    m->Name = "M" + std::to_string(i);
    m->pt = std::make_shared<PointList>();
    m->pt->AddVertex(i, 0, 0);
    m->pt->PointProperty(1, "Name", base::Variant("only" + std::to_string(i)));
    env.doc().MeshCollection.push_back(m);
  }
  frmGrid& b = env.Open();
  env.Click("D103|PT");
  ASSERT_EQ(b.ShownPanel(), 1);
  EXPECT_EQ(b.Flex.TextMatrix(1, kPcName), "only103");
}

TEST(DataBrowser, PointsGridMadeOnDemandShowsTheSameTexts) {
  Env env;
  PointList& pt = *env.doc().ActiveMesh->pt;
  pt.AddVertex(7, 8, 9);  // no name, no properties
  frmGrid& b = env.Open();
  env.Click("D01|PT");
  // One heading row and four points. Row 2 is still pending here: the grid knows how many rows it
  // has before it makes their texts.
  ASSERT_EQ(b.Flex.Rows(), 5);
  EXPECT_EQ(b.Flex.TextMatrix(0, kPcName).substr(0, 6), "10175-");  // headings kept
  EXPECT_TRUE(b.Flex.RowPending(2));
  const program::LayerRecord& layer = program::LayerTable.front();
  // The expected texts of rows 1 and 4. The last point has neither name nor properties, so its
  // first cell is just "4) " and its type and layer stay empty, while the colour cell still shows
  // black.
  const std::string rows[][kPointColumns] = {
      {"1) P1", "P1", F(1.123456789), F(2), F(11), "10260-", "",
       "     &H00000000&", "", "", "", layer.Caption, ""},
      {"4) ", "", F(7), F(8), F(9), "", "", "     &H00000000&", "", "", "", "", ""}};
  for (int c = 0; c < kPointColumns; ++c) {
    EXPECT_EQ(b.Flex.TextMatrix(1, c), rows[0][c]) << c;
    EXPECT_EQ(b.Flex.TextMatrix(4, c), rows[1][c]) << c;
  }
  // Reading a cell made row 4. Row 2, between the two rows that were read, is still pending, and
  // making rows does not count as an edit.
  EXPECT_FALSE(b.Flex.RowPending(4));
  EXPECT_TRUE(b.Flex.RowPending(2));
  EXPECT_FALSE(b.PointsChanged());
}

TEST(DataBrowser, ApplyingPointsKeepsUnshownPropertiesAndExactCoordinates) {
  Env env;
  frmGrid& b = env.Open();
  env.Click("D01|PT");
  (void)b.Flex.TextMatrix(1, 0);  // row 1 shown, rows 2 and 3 never made
  // The edit lands on a row that was never read, so it must be filled from its point first, or the
  // apply would lose the other cells.
  env.Edit(b.Flex, 2, kPcZ, "55.5");
  EXPECT_TRUE(b.PointsChanged());
  EXPECT_EQ(b.Flex.CellForeColor(2, kPcZ), 0xFF0000);
  EXPECT_TRUE(b.Flex.CellFontBold(2, kPcZ));
  env.Edit(b.Flex, 3, kPcName, "Q3");
  // The first cell is built from the row number and the name, so it has to follow an edit of the
  // name.
  EXPECT_EQ(b.Flex.TextMatrix(3, 0), "3) Q3");
  ASSERT_TRUE(b.Command2_Click());
  const PointList& pt = *env.doc().ActiveMesh->pt;
  ASSERT_EQ(pt.Count(), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(pt.PointProperty(i, "Handle").ToString(), "{H" + std::to_string(i) + "}") << i;
    double x = 0, y = 0, z = 0;
    pt.GetPoint(i, x, y, z);
    // Exact equality is meant: an unedited coordinate must stay the stored double. Writing back
    // the shown text would turn 1.123456789 into 1.12 at two decimals.
    EXPECT_EQ(x, i + 0.123456789) << i;  // not cut to the shown decimals
    EXPECT_EQ(z, i == 2 ? 55.5 : 10 + i) << i;
  }
  EXPECT_EQ(pt.PointProperty(3, "Name").ToString(), "Q3");
  EXPECT_FALSE(b.PointsChanged());
  // A successful apply also takes the edit marks off the cells, so bold again means a change not
  // yet applied.
  EXPECT_FALSE(b.Flex.CellFontBold(2, kPcZ));
}

TEST(DataBrowser, InsertedDeletedAndPastedRowsApply) {
  Env env;
  frmGrid& b = env.Open();
  env.Click("D01|PT");
  // Row and RowSel are the two ends of the selection, here the single row 1. The deletion asks
  // first, so the answer is queued before the call.
  b.Flex.Row(1);
  b.Flex.RowSel(1);
  env.host.QueueMessageBox(platform::kMbResYes);
  b.DeleteRows();  // rows move up
  ASSERT_EQ(b.Flex.Rows(), 3);
  EXPECT_EQ(b.Flex.TextMatrix(1, 0), "1) P2");
  b.InsertAtEnd();
  ASSERT_EQ(b.Flex.Rows(), 4);
  EXPECT_EQ(b.Flex.TextMatrix(3, kPcName), "3");  // the previous row's number plus one
  EXPECT_EQ(b.Flex.TextMatrix(3, kPcZ), F(0));
  // A clipboard text wider than the grid fills only its columns.
  std::string wide = "x\tP9\t1\t2\t3\t10260-\td\t\t\t\t\t" + program::LayerTable.front().Caption;
  for (int i = 0; i < 10; ++i) wide += "\textra" + std::to_string(i);
  wide += "\r\n";
  env.host.SetClipboardText(wide);
  b.Flex.Row(3);
  b.PasteRows();
  // The pasted "x" does not stay in the first cell, which is made again from the row number and
  // the pasted name.
  EXPECT_EQ(b.Flex.TextMatrix(3, 0), "3) P9");
  EXPECT_EQ(b.Flex.TextMatrix(3, kPcSymbolLayer), "extra0");
  ASSERT_TRUE(b.Command2_Click());
  const PointList& pt = *env.doc().ActiveMesh->pt;
  ASSERT_EQ(pt.Count(), 3);
  // A row keeps its link to its point when it moves: P2 is now point 1 and still has its own
  // Handle. The inserted row came from no point, so its Handle below is empty.
  EXPECT_EQ(pt.PointProperty(1, "Handle").ToString(), "{H2}");
  EXPECT_EQ(pt.PointProperty(3, "Name").ToString(), "P9");
  EXPECT_TRUE(pt.PointProperty(3, "Handle").IsEmpty());
  EXPECT_EQ(pt.PointProperty(3, "Dex").ToString(), "d");
}

TEST(DataBrowser, EmptyTypeOrLayerCellsRefuseTheApplyAndNameTheRows) {
  Env env;
  frmGrid& b = env.Open();
  env.Click("D01|PT");
  env.Edit(b.Flex, 2, kPcType, "");
  env.Edit(b.Flex, 3, kPcLayer, "");
  // This edit is valid by itself. It is here to show that the apply is all or nothing: with rows 2
  // and 3 refused, row 1 must not reach the survey either.
  env.Edit(b.Flex, 1, kPcZ, "99");
  EXPECT_FALSE(b.Command2_Click());
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].args[0].find("10252-"), std::string::npos);
  EXPECT_NE(boxes[0].args[0].find("10250-"), std::string::npos);
  EXPECT_NE(boxes[0].args[0].find("2"), std::string::npos);
  double x = 0, y = 0, z = 0;
  env.doc().ActiveMesh->pt->GetPoint(1, x, y, z);
  EXPECT_EQ(z, 11);  // nothing applied
  EXPECT_TRUE(b.PointsChanged());
  // Many empty rows: the first twenty are named, then the count.
  for (int i = 0; i < 30; ++i) b.InsertAtEnd();
  // Rows 4 to 33 now lack a layer, as row 3 already did, which makes 31. The first twenty are rows
  // 3 to 22, so row 23 is the first that the message must not name.
  for (int r = 4; r < b.Flex.Rows(); ++r) b.Flex.TextMatrix(r, kPcLayer, "");
  EXPECT_FALSE(b.Command2_Click());
  const std::string text = env.host.calls("MessageBox").back().args[0];
  EXPECT_NE(text.find("... (31)"), std::string::npos) << text;
  EXPECT_EQ(text.find("10250- 23"), std::string::npos) << text;
}

TEST(DataBrowser, UnsavedEditsAreOfferedOnANodeClickAndOnClosing) {
  Env env;
  frmGrid& b = env.Open();
  env.Click("D01|PT");
  env.Edit(b.Flex, 1, kPcZ, "42");
  // Each question takes one queued answer. Cancel leaves both the panel and the typed 42 in place;
  // the same answer on closing makes Unload return false and the window stays.
  env.host.QueueMessageBox(platform::kMbResCancel);
  env.Click("D01|TRI");
  EXPECT_EQ(b.ShownPanel(), 1);  // kept
  EXPECT_EQ(b.Flex.TextMatrix(1, kPcZ), "42");
  env.host.QueueMessageBox(platform::kMbResCancel);
  EXPECT_FALSE(b.Unload());
  // Yes applies the edits before the other panel is shown, which is why the survey itself has 42
  // at the end.
  env.host.QueueMessageBox(platform::kMbResYes);
  env.Click("D01|TRI");
  EXPECT_EQ(b.ShownPanel(), 2);
  double x = 0, y = 0, z = 0;
  env.doc().ActiveMesh->pt->GetPoint(1, x, y, z);
  EXPECT_EQ(z, 42);
}

TEST(DataBrowser, TrianglesApplyChangesOnlyTheEditedGroup) {
  Env env;
  auto tr = std::make_shared<terrain::TriangleMesh>();
  PointList& pt = *env.doc().ActiveMesh->pt;
  pt.AddVertex(0, 5, 0);
  // The triangle mesh gets the same points in the same order, so that a corner's point number
  // means the same point in both lists and the grid can show its name.
  for (int i = 1; i <= 4; ++i) {
    double x = 0, y = 0, z = 0;
    pt.GetPoint(i, x, y, z);
    tr->AddPoint(x, y, z);
  }
  // Each corner is three coordinates followed by its point number. The two triangles share points
  // 1 and 3 and get different groups below, so a write to the wrong triangle would show.
  tr->AddTriangle(1, 2, 11, 1, 2, 4, 12, 2, 3, 6, 13, 3);
  tr->AddTriangle(1, 2, 11, 1, 3, 6, 13, 3, 0, 5, 0, 4);
  tr->SetGroup(1, 5);
  tr->SetGroup(2, 6);
  env.doc().ActiveMesh->Tr = tr;
  frmGrid& b = env.Open();
  env.Click("D01|TRI");
  ASSERT_EQ(b.FlexT.Rows(), 3);
  EXPECT_EQ(b.FlexT.TextMatrix(2, 1), "P1");
  // The corner cells refuse typing. The group, in column 4, can be edited.
  EXPECT_FALSE(b.FlexT.UserBeginEdit(1, 1));
  env.Edit(b.FlexT, 2, 4, "9");
  b.Command3_Click();
  EXPECT_EQ(tr->Group(1), 5);
  EXPECT_EQ(tr->Group(2), 9);
}

TEST(DataBrowser, PrintOnlyAfterOkAndExportSectionHeaderAsElevenLines) {
  Env env;
  auto section = std::make_shared<workspace::Mesh>();
  section->Model = "Section";
  section->Name = "S";
  section->sec.ColorSlope = 0xFF;
  env.doc().MeshCollection.push_back(section);
  frmGrid& b = env.Open();
  env.Click("X02");
  ASSERT_EQ(b.ShownPanel(), 4);
  LinePrinter printer;
  // The program holds a plain pointer to this local printer, so it must be set back to null before
  // the test ends. The checks up to there are EXPECT and not ASSERT: an ASSERT that failed would
  // return early and leave the pointer and the dialog in place.
  platform::SetPrinter(&printer);
  const auto previous = drawing_window::SetPrintDialog([] { return std::string("CANCEL"); });
  b.Command10_Click();
  EXPECT_TRUE(printer.lines.empty());  // a cancelled dialog prints nothing
  // The answer counts in lower case too.
  drawing_window::SetPrintDialog([] { return std::string("ok"); });
  b.Command10_Click();
  EXPECT_EQ(printer.lines.size(), 11u);
  drawing_window::SetPrintDialog(previous);
  platform::SetPrinter(nullptr);

  const std::string file = env.dir.path() + "/head.csv";
  env.host.QueueFileDialog({true, file, 1});
  b.Command11_Click();
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int lines = 0;
  // Counts line ends, stepping over both characters of each. The eleven lines are the heading line
  // and ten rows.
  for (std::size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 11);
  EXPECT_EQ(text.find("10175-"), text.find("\r\n") + 2) << text;  // after the headings
  EXPECT_NE(text.find(";S\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(";     &H000000FF&\r\n"), std::string::npos);
  // An edited name and colour apply to the model.
  env.Edit(b.FlexS, 1, 1, "S2");
  env.Edit(b.FlexS, 7, 1, "     &H0000FF00&");
  b.Command5_Click();
  EXPECT_EQ(section->Name, "S2");
  EXPECT_EQ(section->sec.ColorSlope, 0xFF00);
  // The lists and activation go by name: another survey's name becomes the next free
  // one, shown back; none keeps the name.
  env.Edit(b.FlexS, 1, 1, "a");  // the first survey's, "A"
  b.Command5_Click();
  // "a" differs from "A" only in case and still counts as taken, so the name gets a 1 after it.
  EXPECT_EQ(section->Name, "a1");
  EXPECT_EQ(b.FlexS.TextMatrix(1, 1), "a1");
  env.Edit(b.FlexS, 1, 1, "");
  b.Command5_Click();
  // An empty name is not accepted: the section is still "a1" from the apply before.
  EXPECT_EQ(section->Name, "a1");
}

// The grid shows the display's decimals, the file keeps the millimetre: at 2 decimals
// every coordinate and elevation of the survey, of a line and of a section goes out with
// all its digits and reads back as the same double, in the grid's layout; an edited
// cell goes out as typed. At the origin and at national-grid origins.
TEST(DataBrowser, ExportAtTwoDecimalsReadsBackToTheMillimetre) {
  for (const test::Origin o : test::kOrigins) {
    SCOPED_TRACE(o.x);
    Env env;
    PointList& pt = *env.doc().ActiveMesh->pt;
    // Some values are finer than a millimetre, such as 2.0004 and 3.4995, and one is below zero,
    // so rounding to three decimals would fail the checks as surely as rounding to two.
    const double shots[3][3] = {{1.589, 1.966, 61.074}, {2.0004, 3.4995, 60.005}, {-0.125, 0.001, 59.999}};
    // Only the coordinates change, so the points are still P1 to P3 in the export below.
    for (int i = 0; i < 3; ++i) pt.ChangePoint(i + 1, o.x + shots[i][0], o.y + shots[i][1], shots[i][2]);
    auto line = std::make_shared<PointList>();
    line->Model = terrain::tdPolyline;
    line->AddVertex(o.x + 1.2345, o.y + 6.789, 60.4444);
    line->AddVertex(o.x + 2.0005, o.y + 7.001, 61.0015);
    env.doc().DrawingObjects.push_back(line);
    env.graf->Redraw();
    // The test depends on this: at three decimals the shown text would already carry 61.074, and a
    // file written from the cells would pass.
    ASSERT_EQ(program::DecimalCount, 2);
    frmGrid& b = env.Open();
    const std::string file = env.dir.path() + "/points.csv";
    // Shows the node for `key`, exports its grid and splits the file into lines of cells. The
    // first line is the headings, so row i is point or vertex i. Text after the last line end is
    // not returned.
    auto rows = [&](const std::string& key) {
      env.Click(key);
      env.host.QueueFileDialog({true, file, 1});
      b.Command11_Click();
      std::vector<std::vector<std::string>> out;
      const std::string text = base::ReadFileBytes(file);
      for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        std::vector<std::string>& cells = out.emplace_back();
        const std::string line_text = text.substr(at, end - at);
        // Empty cells are kept, so "a;;b" gives three cells and a line ending in ";" has an empty
        // last one. The column count below relies on this.
        for (std::size_t c = 0, bar;; c = bar + 1) {
          bar = line_text.find(';', c);
          cells.push_back(line_text.substr(c, bar == std::string::npos ? std::string::npos : bar - c));
          if (bar == std::string::npos) break;
        }
      }
      return out;
    };
    // std::from_chars ignores the locale and gives the nearest double, which allows the exact
    // comparisons below. It stops at a decimal comma, so "61,074" would read as 61 and fail.
    auto value = [](const std::string& cell) {
      double v = 0;
      std::from_chars(cell.data(), cell.data() + cell.size(), v);
      return v;
    };
    const std::vector<std::vector<std::string>> points = rows("D01|PT");
    ASSERT_EQ(points.size(), 4u);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(points[i].size(), 13u);  // the grid's layout: its 13 columns
      EXPECT_EQ(points[i][1], "P" + std::to_string(i));
      double x = 0, y = 0, z = 0;
      pt.GetPoint(i, x, y, z);
      EXPECT_EQ(value(points[i][2]), x) << points[i][2];
      EXPECT_EQ(value(points[i][3]), y) << points[i][3];
      EXPECT_EQ(value(points[i][4]), z) << points[i][4];
      // Elevations must be written out in plain digits, without an exponent.
      EXPECT_EQ(points[i][4].find('e'), std::string::npos);
    }
    EXPECT_EQ(points[1][4], "61.074");
    // A cell typed over goes out as typed.
    env.Edit(b.Flex, 2, 4, "70.5");
    env.host.QueueFileDialog({true, file, 1});
    b.Command11_Click();
    EXPECT_NE(base::ReadFileBytes(file).find(";70.5;"), std::string::npos);
    // Applies the typed 70.5 first. With edits still open, the click on the line's node would
    // raise the unsaved-edits question, for which no answer is queued.
    b.Command2_Click();
    const std::vector<std::vector<std::string>> vertices = rows("LIN|01");
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(value(vertices[1][2]), o.x + 1.2345);
    EXPECT_EQ(value(vertices[2][3]), o.y + 7.001);
    EXPECT_EQ(vertices[1][4], "60.4444");
  }
}

// The export emptied an existing file before it found no grid to write (and showed
// "??"), and never checked its stream: a failed write lost the old file without a word.
TEST(DataBrowser, ExportEmptiedTheOldFileOrFailedWithoutAWord) {
  Env env;
  frmGrid& b = env.Open();
  const std::string file = env.dir.path() + "/old.csv";
  base::WriteFileAtomic(file, std::string_view("keep;me\r\n"));
  // Forgets earlier calls, so the counts below belong to this export alone.
  env.host.ClearCalls();
  b.Command11_Click();  // no node chosen yet: no grid
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(env.host.calls("MessageBox")[0].args[0], "??");
  EXPECT_TRUE(env.host.calls("SaveFileDialog").empty());
  EXPECT_EQ(base::ReadFileBytes(file), "keep;me\r\n");

  env.Click("D01|PT");
  ::chmod(file.c_str(), 0444);
  // The file is read-only now and the same node is still shown. The export must give the reason in
  // one message and leave the old content whole.
  env.host.ClearCalls();
  env.host.QueueFileDialog({true, file, 1});
  b.Command11_Click();
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(env.host.calls("MessageBox")[0].args[0], "Cannot replace " + file + ": the file is read-only");
  ::chmod(file.c_str(), 0644);
  EXPECT_EQ(base::ReadFileBytes(file), "keep;me\r\n");

  env.host.ClearCalls();
  env.host.QueueFileDialog({true, file, 1});
  b.Command11_Click();
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  const std::string text = base::ReadFileBytes(file);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_NE(text.find(";P3;"), std::string::npos) << text;

  // The file is Windows-1252, as spreadsheets read ";" files: a name with an accent and
  // the euro sign goes out one byte a character, never as UTF-8.
  env.doc().ActiveMesh->pt->PointProperty(2, "Name", base::Variant(std::string("Pozzo \u00e8 \u20ac2")));
  // The name was changed in the point list behind the open grid, so the node is clicked again to
  // fill the grid from it before the export.
  env.Click("D01|PT");
  env.host.QueueFileDialog({true, file, 1});
  b.Command11_Click();
  const std::string cp1252 = base::ReadFileBytes(file);
  // In Windows-1252 the accented letter is the byte E8 and the euro sign 80. The literal is split
  // after \x80 because a hexadecimal escape would take the following 2 as one more digit.
  EXPECT_NE(cp1252.find(";Pozzo \xE8 \x80" "2;"), std::string::npos) << cp1252;
  EXPECT_EQ(cp1252.find("\xC3\xA8"), std::string::npos);
  EXPECT_EQ(cp1252.find("\xE2\x82\xAC"), std::string::npos);
}

TEST(DataBrowser, SectionPointsAndLinesApply) {
  Env env;
  auto section = std::make_shared<workspace::Mesh>();
  section->Model = "Section";
  section->sec.PTSez = std::make_shared<PointList>();
  section->sec.PTSez->AddVertex(1, 2, 3);
  section->sec.PTSez->PointProperty(1, "Name", base::Variant("A-b2"));
  section->sec.PTSez->AddVertex(4, 5, 6);
  env.doc().MeshCollection.push_back(section);
  auto line = std::make_shared<PointList>();
  line->Model = terrain::tdPolyline;
  line->AddVertex(0, 0, 0);
  line->AddVertex(1, 1, 1);
  line->AddVertex(2, 2, 5);
  env.doc().DrawingObjects.push_back(line);
  frmGrid& b = env.Open();
  env.Click("X02|C01");
  ASSERT_EQ(b.ShownPanel(), 5);
  // The grid adds "-b" to a section point's name, and the apply has to take exactly that one off
  // again. Otherwise a plain apply without edits would change the name. A point without a name
  // shows its number.
  EXPECT_EQ(b.FlexC.TextMatrix(1, 0), "A-b2-b");
  EXPECT_EQ(b.FlexC.TextMatrix(2, 0), "2");
  b.Command6_Click();
  EXPECT_EQ(section->sec.PTSez->PointProperty(1, "Name").ToString(), "A-b2");
  env.Click("LIN|01");
  ASSERT_EQ(b.ShownPanel(), 6);
  b.Text1.Text("edge");
  env.Edit(b.FlexL, 2, 4, "7");
  env.Edit(b.FlexL, 2, 1, "end");
  // Vertex 3 was at 5 and gets a typed 0, while vertex 1 has a 0 that nobody touches. The two
  // zeros look alike in the grid and must come out differently below.
  env.Edit(b.FlexL, 3, 4, "0");
  b.Command7_Click();
  ASSERT_EQ(line->Count(), 3);
  double x = 0, y = 0, z = 0;
  line->GetPoint(2, x, y, z);
  EXPECT_EQ(z, 7);
  EXPECT_EQ(line->PointProperty(2, "Name").ToString(), "end");
  EXPECT_EQ(line->ClassProperty("Name").ToString(), "edge");
  // A line without elevation marks (an older project's) keeps the meaning of its 0 left
  // as it was; a 0 typed in the grid is an elevation.
  EXPECT_TRUE(workspace::HasVertexMarks(*line));
  EXPECT_TRUE(workspace::HasNoElevation(*line, 1));
  EXPECT_FALSE(workspace::HasNoElevation(*line, 2));
  EXPECT_FALSE(workspace::HasNoElevation(*line, 3));
}

}  // namespace data_browser_test
}  // namespace mdv::commands
