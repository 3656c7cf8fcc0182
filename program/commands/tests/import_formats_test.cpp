// The import-format file: exact bytes, tolerant reading, and the editor's checks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mdv_test_paths.h"
#include "platform/host.h"
#include "platform/scripted_host.h"
#include "program/commands/import_dialogs.h"
#include "program/commands/import_formats.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"

namespace mdv::commands {
namespace {

// Builds the expected bytes of a formats file by hand and compares them with what the writer
// produces and what the parser reads back, both whole and cut short. The remaining tests drive the
// editor and import dialogs against a scripted host, which records message boxes and supplies file
// dialog answers. Their fixture points the formats path at a temporary file, which the dialogs and
// the load and save functions share along with the global ImportFormats list. The two sample
// formats differ on purpose: one has columns and a tab separator, the other has neither but
// carries a non-ASCII name.
ImportFormat TabFormat() {
  ImportFormat f;
  f.FormatName = "Rilievo";
  f.Extension = "TXT";
  f.Kind = 0;
  f.Separator = "\t";
  f.Columns = {{"NAME", 0, 0}, {"EST", 0, 0}};
  f.ColumnCount = 2;
  f.SkipLines = 0;
  f.CrFlag = -1;
  return f;
}

ImportFormat UnsizedFormat() {
  ImportFormat f;
  f.FormatName = "Vuoto\xC3\xA8";  // è, one byte in the file
  f.Extension = "DAT";
  f.Kind = 1;
  f.Separator = "";
  f.ColumnCount = 0;
  f.SkipLines = 3;
  f.CrFlag = 0;
  return f;
}

// Low byte first: 0x1234 gives 34 12. The brace list builds the string from two characters, so
// zero bytes are kept instead of ending it.
std::string Le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(int v) { return Le16(v & 0xFFFF) + Le16((v >> 16) & 0xFFFF); }
// The prefix counts bytes as stored, so the accented name must be passed already in its one-byte
// form: 6 bytes, where the UTF-8 text in memory has 7.
std::string Counted(const std::string& s) { return Le16(static_cast<int>(s.size())) + s; }

// The file of two formats as saved formats files hold it, byte by byte.
std::string GoldenTwoFormats() {
  std::string b = Le32(2);
  b += Counted("") + Counted("Rilievo") + Counted("TXT") + Le16(0) + Counted("\t");
  // The 16-bit 1 precedes a column block, whose count of 2 comes next. A format without columns
  // has a 16-bit 0 here and no block at all.
  b += Le16(1) + Le32(2) + Le32(1);
  b += Counted("NAME") + Le32(0) + Le32(0) + Counted("EST") + Le32(0) + Le32(0);
  // ColumnCount, SkipLines and CrFlag close each record; the flag's -1 is stored as 0xFFFF.
  b += Le32(2) + Le32(0) + Le16(0xFFFF);
  b += Counted("") + Counted("Vuoto\xE8") + Counted("DAT") + Le16(1) + Counted("");
  b += Le16(0);
  b += Le32(0) + Le32(3) + Le16(0);
  return b;
}

TEST(ImportFormatFile, TwoFormatsAreWrittenByteForByteAndReadBack) {
  const std::vector<ImportFormat> formats = {TabFormat(), UnsizedFormat()};
  EXPECT_EQ(ImportFormatsBytes(formats), GoldenTwoFormats());
  // Starts non-empty so that the check below proves a good parse clears the text.
  std::string problem = "x";
  EXPECT_EQ(ParseImportFormats(GoldenTwoFormats(), &problem), formats);
  EXPECT_EQ(problem, "");
  // Bytes after the last counted format are an older, longer file's tail.
  EXPECT_EQ(ParseImportFormats(GoldenTwoFormats() + "old tail bytes", &problem), formats);
  EXPECT_EQ(problem, "");
}

TEST(ImportFormatFile, DamagedFileKeepsTheWholeFormatsBeforeTheDamage) {
  const std::string good = GoldenTwoFormats();
  // The search includes the empty string that opens the second record, so the offset is exactly
  // where the first record ends: 72 of the 103 bytes.
  const std::size_t first_end = good.find(Counted("") + Counted("Vuoto\xE8"));
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    std::string problem;
    const std::vector<ImportFormat> read = ParseImportFormats(good.substr(0, cut), &problem);
    // A cut at 72 already leaves the first format whole. No cut reaches the full length, so the
    // second is never complete.
    EXPECT_EQ(read.size(), cut >= first_end ? 1u : 0u) << cut;
    // Zero bytes count as an empty list, not as damage, while a file of one to three bytes cannot
    // even hold the format count and is reported.
    EXPECT_EQ(problem.empty(), cut == 0) << cut;
  }
  // A column count far beyond the file is refused before anything is sized.
  std::string huge = good;
  // The sum walks the first record: format count 4, empty string 2, name 2+7, extension 2+3, kind
  // 2, separator 2+1, block mark 2. That is offset 27, where the four bytes of the column count
  // lie; a change to TabFormat's texts moves it.
  huge.replace(4 + 2 + 2 + 7 + 2 + 3 + 2 + 2 + 1 + 2, 4, Le32(0x7FFFFFFF));
  std::string problem;
  EXPECT_TRUE(ParseImportFormats(huge, &problem).empty());
  EXPECT_FALSE(problem.empty());
  // A negative format count is refused as well, with no formats returned.
  EXPECT_TRUE(ParseImportFormats(Le32(-1), &problem).empty());
  EXPECT_FALSE(problem.empty());
}

class EditorTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side off each other's file.
    path_ = testing::TempDir() + "fmt-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + ".flt";
    std::filesystem::remove(path_);
    SetImportFormatsPath(path_);
    platform::SetHost(&host_);
    program::LanguageDebug = true;  // every text carries its number
  }
  // The host is a member of the fixture and dies with it, so the global pointer to it must be
  // cleared here.
  void TearDown() override {
    platform::SetHost(nullptr);
    program::LanguageDebug = false;
    SetImportFormatsPath("");
    std::filesystem::remove(path_);
  }
  // The first recorded argument of a message box is its text.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& c : host_.calls("MessageBox")) out.push_back(c.args.at(0));
    return out;
  }
  std::string path_;
  platform::ScriptedHost host_;
};

TEST_F(EditorTest, SaveChecksRunInOrderAndTheFirstFailureStops) {
  struct Case {
    const char* name;
    const char* ext;
    const char* sep;
    int tab;
    const char* count;
    int cr;
    const char* skip;
    bool saved;
  };
  // Each row breaks one more rule than the next, so only the first failing check speaks.
  const Case cases[] = {
      {"", "", "", 0, "", 1, "1", false},       {"A", "", "", 0, "", 1, "1", false},
      {"A", "txt", "", 0, "", 1, "1", false},   {"A", "txt", "", 1, "", 1, "1", false},
      {"A", "txt", ";", 0, "0", 1, "1", false}, {"A", "txt", ";", 0, "2", 1, "1", false},
      {"A", "txt", ";", 0, "2", 0, "0", false}, {"A", "txt", ";", 0, "2", 1, "0", true},
  };
  // One number for each refused row, in row order. 10155 stands twice because an empty count and a
  // count of "0" fail the same check.
  const char* expected[] = {"10152", "10153", "10154", "10155", "10155", "10156", "10157"};
  int k = 0;
  for (const Case& c : cases) {
    // Boxes() reads the whole call log, so each row has to start with an empty one.
    host_.ClearCalls();
    fImp editor;
    editor.Load();
    editor.Combo1.Text(c.name);
    editor.Text2.Text(c.ext);
    editor.Text3.Text(c.sep);
    editor.Check1.Value(c.tab);
    editor.Text4.Text(c.count);
    editor.cCR.Value(c.cr);
    editor.Text1.Text(c.skip);
    editor.Command5_Click();
    const std::vector<std::string> boxes = Boxes();
    if (c.saved) {
      EXPECT_TRUE(boxes.empty());
    } else {
      // Must be an ASSERT, since the next line indexes the first box.
      ASSERT_EQ(boxes.size(), 1u) << k;
      EXPECT_NE(boxes[0].find(expected[k]), std::string::npos) << boxes[0];
      ++k;
    }
    // The saving row has to come last: its file would make this check fail for any refused row
    // after it.
    EXPECT_EQ(std::filesystem::exists(path_), c.saved) << k;
  }
}

// The one-record-per-line box read "Fields per record", the number beside it nothing: as
// the shipped tables word them, the box names the line rule and the number the count.
TEST_F(EditorTest, TheLineRuleBoxAndTheFieldCountSayWhatTheyAre) {
  program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const struct {
    const char* code;
    const char* box;
    const char* count;
  } languages[] = {{"EN", "One record per line", "Fields per record"}, {"IT", "Un record per riga", "Campi per record"}};
  for (const auto& lang : languages) {
    SCOPED_TRACE(lang.code);
    ASSERT_TRUE(program::LoadLanguageFile(lang.code, 3, "Mendrova"));
    for (int ticked : {1, 0}) {
      // The unticked pass saves a file, which would otherwise still be there when the next
      // language's ticked pass expects none.
      std::filesystem::remove(path_);
      host_.ClearCalls();
      fImp editor;
      editor.Load();
      EXPECT_EQ(editor.cCR.Caption(), lang.box);
      EXPECT_EQ(editor.Label5.Caption(), lang.count);
      editor.Combo1.Text("A");
      editor.Text2.Text("txt");
      editor.Text3.Text(";");
      editor.Text4.Text("2");
      editor.cCR.Value(ticked);
      editor.Text1.Text("2");  // two fields make a record: not one record per line
      editor.Command5_Click();
      // Ticked with "2" is refused with one message; unticked, the same "2" is accepted and saved.
      EXPECT_EQ(Boxes().size(), ticked ? 1u : 0u);
      EXPECT_EQ(std::filesystem::exists(path_), ticked == 0);
    }
  }
  // TearDown does not reset the string table or the install folder, so later tests would inherit
  // the Italian texts.
  program::StringTable.clear();
  program::SetInstallFolder("");
}

TEST_F(EditorTest, SavedTabFormatComesBackInBothDialogs) {
  {
    fImp editor;
    editor.Load();
    editor.Command3_Click();
    editor.Command3_Click();  // a second New makes no second record
    EXPECT_EQ(ImportFormats.size(), 1u);
    editor.Combo1.Text("Rilievo CSV");
    editor.Text2.Text("csv");
    editor.Check1.Value(1);
    editor.Text4.Text("4");
    // Typing the count resizes the grid to one heading row plus four fields, so it must precede
    // filling the rows.
    EXPECT_EQ(editor.Flex1.Rows(), 5);
    const char* roles[] = {"NAME", "EST", "NORD", "QUOTA"};
    for (int i = 1; i <= 4; ++i) editor.Flex1.TextMatrix(i, 2, roles[i - 1]);
    editor.cCR.Value(1);
    editor.Text1.Text("0");
    editor.Command5_Click();
    EXPECT_FALSE(editor.Command5.Enabled());
  }
  // Reads the file again, so the checks below see what was stored and not what the editor left in
  // memory.
  LoadImportFormats();
  ASSERT_EQ(ImportFormats.size(), 1u);
  const ImportFormat& f = ImportFormats[0];
  // Typed as "csv": the extension is stored in capitals.
  EXPECT_EQ(f.Extension, "CSV");
  EXPECT_EQ(f.Separator, "\t");
  EXPECT_EQ(f.CrFlag, -1);
  ASSERT_EQ(f.Columns.size(), 4u);
  EXPECT_EQ(f.Columns[3].name, "QUOTA");

  fImp again;
  again.Load();
  EXPECT_EQ(again.Check1.Value(), 1);
  // A stored tab comes back as the ticked box, with the separator text left empty.
  EXPECT_EQ(again.Text3.Text(), "");
  EXPECT_EQ(again.Flex1.TextMatrix(2, 2), "EST");
  EXPECT_FALSE(again.Command5.Enabled());

  fImport import;
  import.Load();
  // Stored formats come first and the built-in DXF entry last, so one saved format gives two
  // entries.
  ASSERT_EQ(import.Combo1.ListCount(), 2);
  EXPECT_EQ(import.Combo1.List(0), "Rilievo CSV");
  EXPECT_EQ(import.Combo1.List(1), kDxfEntry);
  EXPECT_FALSE(import.CheckBox1.Enabled());
  import.Combo1.UserSelect(1);
  EXPECT_TRUE(import.CheckBox1.Enabled());
}

TEST_F(EditorTest, ImportDialogOpensWithoutStoredFormatsAndChecksTheFileName) {
  fImport import;
  import.Load();
  ASSERT_EQ(import.Combo1.ListCount(), 1);
  EXPECT_TRUE(import.DxfSelected());
  // The options have texts of their own: 10170 names a model's points in the data browser.
  ASSERT_EQ(import.Combo2.ListCount(), 4);
  // rfind with position 0 tests for a prefix; the fixture's LanguageDebug puts the text number
  // there.
  EXPECT_EQ(import.Combo2.List(0).rfind("10995-", 0), 0u) << import.Combo2.List(0);
  import.Command3_Click();
  // Without a file name, confirming shows one message, keeps the dialog loaded and leaves the
  // request unfilled.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(import.Loaded());
  EXPECT_EQ(ImportRequest.Extension, "");
  import.CheckBox1.Value(1);
  // The answer must be queued before the click that opens the file dialog.
  host_.QueueFileDialog({true, "/tmp/a.dxf", 1});
  import.Command2_Click();
  EXPECT_EQ(host_.calls("OpenFileDialog").at(0).args.size() > 0, true);
  import.Command3_Click();
  EXPECT_EQ(ImportRequest.Extension, "DXF");
  EXPECT_EQ(ImportRequest.CrFlag, -1);
  EXPECT_EQ(ImportRequest.FileName, "/tmp/a.dxf");
}

TEST_F(EditorTest, DamagedFileShowsAMessageAndKeepsWholeFormats) {
  {
    std::ofstream out(path_, std::ios::binary);
    const std::string bytes = ImportFormatsBytes({TabFormat(), UnsizedFormat()});
    // Three bytes short, the second record loses its flag and one byte of SkipLines, so only the
    // first format is whole.
    out << bytes.substr(0, bytes.size() - 3);
  }
  LoadImportFormats();
  EXPECT_EQ(ImportFormats.size(), 1u);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(path_), std::string::npos);
}

// Both of the formats file's own messages were English whatever the language.
TEST_F(EditorTest, FormatsFileMessagesSpokeOnlyEnglishRegression) {
  {
    std::ofstream out(path_, std::ios::binary);
    const std::string bytes = ImportFormatsBytes({TabFormat()});
    out << bytes.substr(0, bytes.size() - 3);
  }
  LoadImportFormats();
  SetImportFormatsPath(path_ + "/under-a-file.flt");  // its folder is a file: no save
  EXPECT_FALSE(SaveImportFormats());
  // The damaged load reports first and the failed save second; the order of the two numbers below
  // depends on it.
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].rfind("10986-", 0), 0u) << Boxes()[0];
  EXPECT_EQ(Boxes()[1].rfind("10987-", 0), 0u) << Boxes()[1];
}

}  // namespace
}  // namespace mdv::commands
