#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/cp1252.h"
#include "base/error.h"
#include "base/words.h"
#include "mdv_test_paths.h"
#include "platform/forms.h"
#include "platform/scripted_host.h"
#include "platform/settings.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"
#include "scene3d/mesh_builder.h"
#include "terrain/model/point_list.h"

namespace {

namespace fs = std::filesystem;
using mdv::program::GetLangString;
using mdv::program::LoadLanguageFile;
using mdv::program::StringTable;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A private installation folder with a "lang" folder, a scripted host and settings.
class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("mdv-lang-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "lang");
    mdv::program::SetInstallFolder(root_.string());
    mdv::platform::SetHost(&host_);
    mdv::platform::SetSettings(&settings_);
  }
  void TearDown() override {
    mdv::platform::SetSettings(nullptr);
    mdv::platform::SetHost(nullptr);
    mdv::program::SetInstallFolder("");
    mdv::program::LanguageDebug = false;
    StringTable.clear();
    fs::remove_all(root_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / "lang" / name, std::ios::binary) << bytes;
  }

  fs::path root_;
  mdv::platform::ScriptedHost host_;
  mdv::platform::MemorySettingsStore settings_;
};

// Every number the program and the terrain commands use has a text in both tables.
TEST(StringTables, EveryListedNumberHasAnEntryInBothLanguages) {
  std::set<int> wanted;
  std::ifstream list(MDV_TEST_DATA "/string_numbers.txt");
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) wanted.insert(std::stoi(line));
  ASSERT_GT(wanted.size(), 800u);
  for (const char* file : {"Mendrova_EN.csv", "Mendrova_IT.csv"}) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadBytes(fs::path(MDV_SOURCE_DIR) / "data" / "lang" / file);
    ASSERT_FALSE(bytes.empty());
    std::set<int> have;
    std::size_t start = 0;
    int line_no = 0;
    while (start < bytes.size()) {
      const auto end = bytes.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << "line " << line_no << " does not end in CR LF";
      const std::string line = bytes.substr(start, end - start);
      EXPECT_EQ(line.find('\n'), std::string::npos) << "bare LF in line " << line_no;
      // Windows-1252 round trip: nothing the code page lacks.
      EXPECT_EQ(mdv::base::Utf8ToCp1252(mdv::base::Cp1252ToUtf8(line)), line);
      if (line.find(';') != std::string::npos) {
        // Exactly the four fields: a ";" inside a text would cut it.
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 3) << line;
        have.insert(std::stoi(line));
      } else {
        EXPECT_EQ(line_no, 0) << "only the title line has no ';'";
      }
      start = end + 2;
      ++line_no;
    }
    for (int n : wanted) EXPECT_TRUE(have.count(n)) << n << " has no entry";
  }
}

// A text added in the code without its table entries would show the English default in the
// Italian program: every number the code asks for, outside the tests, is in both tables.
TEST(StringTables, EveryNumberTheCodeAsksForHasAnEntryInBothLanguages) {
  const fs::path source(MDV_SOURCE_DIR);
  const std::regex call(R"(GetLangString\(\s*([0-9]+))");
  std::map<int, std::string> asked;  // number -> a file that asks for it
  for (const char* folder : {"base", "platform", "framework", "drawing", "scene3d", "symbols",
                             "terrain", "wheel", "program"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
      const fs::path& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h"))
        continue;
      if (path.string().find("/tests/") != std::string::npos) continue;
      const std::string text = ReadBytes(path);
      for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
        asked.emplace(std::stoi((*it)[1].str()), path.filename().string());
    }
  }
  ASSERT_GT(asked.size(), 400u);
  for (const char* file : {"Mendrova_EN.csv", "Mendrova_IT.csv"}) {
    SCOPED_TRACE(file);
    std::set<int> have;
    std::istringstream lines(ReadBytes(source / "data" / "lang" / file));
    for (std::string line; std::getline(lines, line);)
      if (line.find(';') != std::string::npos) have.insert(std::stoi(line));
    for (const auto& [number, where] : asked)
      EXPECT_TRUE(have.count(number)) << number << " (asked for in " << where << ") has no entry";
  }
}

// Three Italian texts said "layer" where every other one says "livello".
TEST(StringTables, ItalianTextsSayLivello) {
  const std::string bytes = ReadBytes(fs::path(MDV_SOURCE_DIR) / "data" / "lang" / "Mendrova_IT.csv");
  std::istringstream lines(bytes);
  int livello = 0;
  for (std::string line; std::getline(lines, line);) {
    std::string folded = line;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(folded.find("layer"), std::string::npos) << line;
    if (folded.find("livello") != std::string::npos) ++livello;
  }
  EXPECT_GT(livello, 10);
}

// The libraries' errors reached the Italian program in English ("Folder not found",
// "Input past end of file"): each word has a text of its own in both tables, and a loaded
// table makes the libraries say it.
TEST_F(StringTableTest, LibraryWordsSpeakTheLoadedTable) {
  mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  const int count = static_cast<int>(mdv::base::Word::kCount);
  for (const char* code : {"EN", "IT"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(LoadLanguageFile(code, 3, "Mendrova"));
    const bool english = std::string(code) == "EN";
    std::set<std::int32_t> numbers;
    for (int w = 0; w < count; ++w) {
      const auto word = static_cast<mdv::base::Word>(w);
      const std::int32_t n = mdv::program::WordNumber(word);
      ASSERT_NE(StringTable.Find(n), nullptr) << w << " " << n;
      numbers.insert(n);
      const std::string said = mdv::base::Say(word);
      EXPECT_FALSE(said.empty()) << n;
      // English says what the libraries say by themselves; Italian says something else.
      EXPECT_EQ(said == mdv::base::English(word), english) << n << " " << said;
    }
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(mdv::base::Error(mdv::base::kErrInputPastEnd).description(),
              english ? "Input past end of file" : "Lettura oltre la fine del file");
    EXPECT_EQ(mdv::base::SayReason(ENOSPC), english ? std::strerror(ENOSPC) : "Spazio esaurito sul disco");
    // The boxes of errors nobody handled, a printer that refused a document, a save
    // not confirmed on disk.
    EXPECT_EQ(mdv::base::RunTimeErrorText(6, "x"), english ? "Run-time error '6':\n\nx" : "Errore di run-time '6':\n\nx");
    EXPECT_EQ(mdv::base::Say(mdv::base::Word::kPrinterRefused, "PDF"),
              english ? "Printer error: PDF did not take the document"
                      : "Errore della stampante: PDF non ha accettato il documento");
    EXPECT_EQ(mdv::base::Say(mdv::base::Word::kSavedUnconfirmed, "a.mdv").rfind("a.mdv ", 0), 0u);
  }
  StringTable.clear();
  EXPECT_EQ(mdv::base::Say(mdv::base::Word::kFolderNotFound), "Folder not found");
  mdv::base::SetWordSource(nullptr);
}

// A damaged project's box and a failed page or device said, in the Italian program,
// "Cannot read point list at byte 68: Unknown Variant type code 99 at byte 68" and
// "Out of memory": the words come from the loaded table.
TEST_F(StringTableTest, RecordAndMemoryErrorsSpeakTheLoadedTable) {
  mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  // A point list whose tag (after the model and the extents) has type code 99.
  std::string list(68, '\0');
  list += std::string("\x63\0", 2) + std::string(60, '\0');
  const auto said = [&list] {
    try {
      mdv::terrain::PointList l;
      l.LoadFromBytes(list);
    } catch (const mdv::base::Error& e) {
      return e.description();
    }
    return std::string("(read)");
  };
  ASSERT_TRUE(LoadLanguageFile("IT", 3, "Mendrova"));
  EXPECT_EQ(said(), "Impossibile leggere l'elenco di punti al byte 68: Codice di tipo Variant sconosciuto 99 al byte 68");
  EXPECT_EQ(mdv::base::Error(7).description(), "Memoria esaurita");
  ASSERT_TRUE(LoadLanguageFile("EN", 3, "Mendrova"));
  EXPECT_EQ(said(), "Cannot read point list at byte 68: Unknown Variant type code 99 at byte 68");
  EXPECT_EQ(mdv::base::Error(7).description(), "Out of memory");
  StringTable.clear();
  mdv::base::SetWordSource(nullptr);
}

// The 3D mesh builder's DXF box said "Cannot read", "File not found" and its face bound
// in English in the Italian program.
TEST_F(StringTableTest, MeshBuilderDxfBoxSpeaksTheLoadedTable) {
  mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  ASSERT_TRUE(LoadLanguageFile("IT", 3, "Mendrova"));
  const auto said = [this](const std::string& path) {
    host_.ClearCalls();
    mdv::scene3d::MeshBuilder b;
    b.LoadDXF(path);
    const auto boxes = host_.calls("MessageBox");
    return boxes.size() == 1 ? boxes[0].args[0] : std::string("(" + std::to_string(boxes.size()) + " boxes)");
  };
  const std::string missing = (root_ / "none.dxf").string();
  EXPECT_EQ(said(missing).rfind("File non trovato: " + missing, 0), 0u) << said(missing);
  // Too large for the memory free (sparse: it costs no disk).
  const std::string huge = (root_ / "huge.dxf").string();
  Write("../huge.dxf", "0\nEOF\n");
  std::error_code ec;
  fs::resize_file(huge, std::uintmax_t{8} << 40, ec);
  if (!ec) {
    EXPECT_EQ(said(huge).rfind("Impossibile leggere " + huge + ": ", 0), 0u) << said(huge);
  }
  fs::remove(huge);
  std::string faces = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i <= 8192; ++i) faces += "0\n3DFACE\n";
  Write("../faces.dxf", faces + "0\nENDSEC\n");
  EXPECT_EQ(said((root_ / "faces.dxf").string()),
            "Valore troppo grande: pi\xC3\xB9 di 8192 facce, il resto del file non viene caricato");
  StringTable.clear();
  mdv::base::SetWordSource(nullptr);
}

// Messages of our own that the Italian program showed as English literals: each number
// the code looks up has a text in both tables, the Italian one not the English.
TEST(StringTables, OwnMessagesHaveItalianTexts) {
  auto read = [](const char* file) {
    std::map<int, std::string> texts;
    std::istringstream lines(ReadBytes(fs::path(MDV_SOURCE_DIR) / "data" / "lang" / file));
    for (std::string line; std::getline(lines, line);) {
      const auto a = line.find(';');
      if (a == std::string::npos || a == 0 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
      const auto text = line.rfind(';');
      std::string t = line.substr(text + 1);
      if (!t.empty() && t.back() == '\r') t.pop_back();
      texts.emplace(std::stoi(line), t);
    }
    return texts;
  };
  const std::map<int, std::string> en = read("Mendrova_EN.csv"), it = read("Mendrova_IT.csv");
  std::vector<int> numbers = {12901, 12902, 12903, 12904, 12905, 12910, 12911, 12912, 12913};
  for (int n = 12915; n <= 12936; ++n) numbers.push_back(n);
  for (int n = 13200; n <= 13205; ++n) numbers.push_back(n);
  for (int n : numbers) {
    ASSERT_TRUE(en.count(n) && it.count(n)) << n;
    EXPECT_FALSE(en.at(n).empty()) << n;
    EXPECT_NE(en.at(n), it.at(n)) << n;
  }
}

TEST_F(StringTableTest, ShippedTablesLoadWithoutDebugMode) {
  mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
  for (const char* code : {"EN", "it"}) {
    ASSERT_TRUE(LoadLanguageFile(code, 3, "Mendrova"));
    EXPECT_FALSE(mdv::program::LanguageDebug);
    EXPECT_EQ(GetLangString(10192, "x"), std::string(code) == "EN" ? "Points" : "Punti");
    // The data browser's points node and the import's first option are two texts.
    EXPECT_NE(GetLangString(10170, ""), GetLangString(10995, ""));
  }
  EXPECT_TRUE(host_.calls("MessageBox").empty());
}

// How lines become entries.
TEST_F(StringTableTest, LinesBecomeEntries) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t count;
    int probe;
    const char* expected;  // GetLangString(probe, "def")
    bool debug;
  };
  const Case cases[] = {
      {"CR LF", "1;;;Uno\r\n2;;;Due\r\n", 2, 2, "Due", false},
      {"CR alone", "1;;;Uno\r2;;;Due\r", 2, 2, "Due", false},
      // A lone LF is no line end: one entry whose text runs on.
      {"LF alone", "1;;;Uno\n2;;;Due\n", 1, 2, "def", false},
      {"no ';' skipped", "title\r\n5;;;Cinque\r\n", 1, 5, "Cinque", false},
      {"non-numeric id takes a slot", "x;;;X\r\n5;;;Cinque\r\n", 2, 5, "Cinque", false},
      {"fewer than four fields", "7;a;b\r\n", 1, 7, "", false},
      {"debug first line", "0;100;x;y\r\n1010;;;Nuovo\r\n", 2, 1010, "1010-Nuovo", true},
      {"debug line second", "1;;;a\r\n0;100;x;y\r\n", 2, 1, "a", false},
      {"padded text trimmed", "3;;;  Tre  \r\n", 1, 3, "Tre", false},
      {"first of two wins", "4;;;primo\r\n4;;;secondo\r\n", 2, 4, "primo", false},
      {"empty file", "", 0, 1, "def", false},
      {"Windows-1252 text", "6;;;Propriet\xe0\r\n", 1, 6, "Propriet\xc3\xa0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Mendrova_IT.csv", c.bytes);
    ASSERT_TRUE(LoadLanguageFile("IT", 3, "Mendrova"));
    EXPECT_EQ(StringTable.size(), c.count);
    EXPECT_EQ(mdv::program::LanguageDebug, c.debug);
    EXPECT_EQ(GetLangString(c.probe, "def"), c.expected);
  }
}

TEST_F(StringTableTest, DebugModeLeavesNumbersAtOrBelowZeroUnmarked) {
  Write("Mendrova_IT.csv", "0;100;x;y\r\n");
  ASSERT_TRUE(LoadLanguageFile("IT", 3, "Mendrova"));
  EXPECT_EQ(GetLangString(0, "d"), "d");
  EXPECT_EQ(GetLangString(-5, "d"), "d");
  EXPECT_EQ(GetLangString(77, "d"), "77-d");
}

TEST_F(StringTableTest, FallsBackToItalianThenReportsAMissingFile) {
  Write("mendrova_it.csv", "1;;;Uno\r\n");  // names match without regard to case
  ASSERT_TRUE(LoadLanguageFile("en", 3, "Mendrova"));
  EXPECT_EQ(GetLangString(1, ""), "Uno");
  EXPECT_TRUE(host_.calls("MessageBox").empty());

  fs::remove(root_ / "lang" / "mendrova_it.csv");
  EXPECT_FALSE(LoadLanguageFile("EN", 3, "Mendrova"));
  const auto boxes = host_.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0], "Language file not found.");
  EXPECT_EQ(boxes[0].args[1], "16");
  EXPECT_EQ(boxes[0].args[2], "Mendrova");
}

TEST_F(StringTableTest, EmptyStemTakesTheStoredProgramPath) {
  settings_.Save("Quorvex Mendrova", "Settings", "path", "/opt/bin/Mendrova.exe");
  Write("Mendrova_EN.csv", "1;;;One\r\n");
  ASSERT_TRUE(LoadLanguageFile("EN", 3, ""));
  EXPECT_EQ(GetLangString(1, ""), "One");
}

// A search counted in 16 bits would give every lookup past 32,767 entries
// its default.
TEST_F(StringTableTest, SixteenBitSearchCounterRegression) {
  std::string bytes;
  for (int i = 1; i <= 40000; ++i) bytes += std::to_string(i) + ";;;t" + std::to_string(i) + "\r\n";
  Write("Mendrova_IT.csv", bytes);
  ASSERT_TRUE(LoadLanguageFile("IT", 3, "Mendrova"));
  EXPECT_EQ(GetLangString(5, "d"), "t5");
  EXPECT_EQ(GetLangString(40000, "d"), "t40000");
}

// The index answers what a plain first-match scan of the entries answers, for every
// number: present, missing, duplicated, taken by a line without a number.
TEST_F(StringTableTest, IndexedLookupGivesThePlainScansAnswer) {
  auto scan = [](std::int32_t number) {
    if (number <= 0) return std::string("def");
    for (const mdv::program::StringEntry& e : StringTable) {
      if (e.Id != number) continue;
      const auto first = e.Text.find_first_not_of(' ');
      if (first == std::string::npos) return std::string();
      return e.Text.substr(first, e.Text.find_last_not_of(' ') - first + 1);
    }
    return std::string("def");
  };
  Write("Mendrova_XX.csv", "x;;;nessuno\r\n9;;;nove\r\n-3;;;meno\r\n9;;;doppio\r\n4;;; quattro \r\n"
                           "4;;;altro\r\n2147483647;;;massimo\r\n7;;;\r\n");
  for (const auto& [folder, code] : {std::pair<std::string, std::string>{MDV_SOURCE_DIR "/data", "EN"},
                                     {MDV_SOURCE_DIR "/data", "IT"},
                                     {root_.string(), "XX"}}) {
    SCOPED_TRACE(code);
    mdv::program::SetInstallFolder(folder);
    ASSERT_TRUE(LoadLanguageFile(code, 3, "Mendrova"));
    std::set<std::int32_t> numbers = {-3, 0, 1, 3, 2147483647};
    for (const mdv::program::StringEntry& e : StringTable) {
      numbers.insert(e.Id);
      if (e.Id < 2147483647) numbers.insert(e.Id + 1);
    }
    for (std::int32_t n : numbers) ASSERT_EQ(GetLangString(n, "def"), scan(n)) << n;
  }
  EXPECT_EQ(GetLangString(9, "def"), "nove");
  EXPECT_EQ(GetLangString(4, "def"), "quattro");
  EXPECT_EQ(GetLangString(7, "def"), "");
  // Entries added by hand are found too.
  StringTable.push_back({12345, "a mano", ""});
  StringTable.push_back({12345, "seconda", ""});
  EXPECT_EQ(GetLangString(12345, "def"), "a mano");
  StringTable.clear();
  EXPECT_EQ(GetLangString(9, "def"), "def");
}

TEST(StringTables, ExeBaseName) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"C:\\Programmi\\Mendrova\\Mendrova.exe", "Mendrova"},
      {"/usr/local/bin/mendrova", "mendrova"},
      {"/opt/m/mendrova.bin", "mendrova"},
      {"relative", "relative"},
      {"a.b/c", "c"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mdv::program::ExeBaseName(c.path), c.base) << c.path;
}

class TranslatedForm : public mdv::platform::Form {
 public:
  TranslatedForm() : Form("frmT") {}
  mdv::platform::Label label{*this, "Label1"};
  mdv::platform::CheckBox check{*this, "Check1"};
  mdv::platform::Control menu{*this, "mnuRecent", "Menu"};
  mdv::platform::TextBox text{*this, "Text1"};
  mdv::platform::TabControl sstab{*this, "SSTab1", "SSTab"};
  mdv::platform::TabControl strip{*this, "TabStrip1", "TabStrip"};
  mdv::platform::ListView list{*this, "ListView1"};
  mdv::platform::Label panel{*this, "lblPanelTitle", "FlatLabel", -1};
};

TEST_F(StringTableTest, TranslateFormByTypeName) {
  Write("Mendrova_IT.csv",
        "10500;;;&File\r\n82;;;Recente\r\n20;;;Scheda\r\n21;;;Colonna\r\n22;;;Pannello\r\n");
  ASSERT_TRUE(LoadLanguageFile("IT", 3, "Mendrova"));
  TranslatedForm f;
  f.Tag("10500");
  f.label.Tag("1234");
  f.label.Caption("designer");
  f.check.Tag("1234");
  f.check.Caption("designer");
  f.menu.Caption("82 <Vuoto>");
  f.text.Tag("22");
  f.sstab.AddTab("20 tab");
  f.sstab.AddTab("999 missing");
  f.sstab.AddTab("plain");
  f.strip.AddTab("x", "21");
  f.list.AddColumn("a", 1440, "21");
  f.list.AddColumn("b", 1440, "0");
  f.list.AddColumn("c", 1440, "abc");
  f.panel.Tag("22");
  mdv::program::TranslateForm(f, true);
  EXPECT_EQ(f.Caption(), "File");
  EXPECT_EQ(f.label.Caption(), "designer");  // a label keeps its caption
  EXPECT_EQ(f.check.Caption(), "");          // a check box is blanked
  EXPECT_EQ(f.menu.Caption(), "Recente");
  EXPECT_EQ(f.text.Text(), "Pannello");
  EXPECT_EQ(f.sstab.TabAt(0).caption, "Scheda");
  EXPECT_EQ(f.sstab.TabAt(1).caption, "");
  EXPECT_EQ(f.sstab.TabAt(2).caption, "plain");
  EXPECT_EQ(f.strip.TabAt(0).caption, "Colonna");
  EXPECT_EQ(f.list.Column(0).text, "Colonna");
  EXPECT_EQ(f.list.Column(1).text, "");
  EXPECT_EQ(f.list.Column(2).text, "c");
  // The common look: a suite label named "...panel..." turns white on blue.
  EXPECT_EQ(f.panel.Caption(), "  Pannello");
  EXPECT_EQ(f.panel.BackColor(), 12091981);
  EXPECT_EQ(f.panel.ForeColor(), 0xFFFFFF);
}

TEST_F(StringTableTest, SelectHelpFile) {
  mdv::program::HelpFile.clear();
  EXPECT_FALSE(mdv::program::SelectHelpFile("IT"));  // no stored path
  settings_.Save("Quorvex Mendrova", "Settings", "Path", "/x/mendrova");
  EXPECT_FALSE(mdv::program::SelectHelpFile("IT"));  // no file
  EXPECT_FALSE(mdv::program::SelectHelpFile(""));
  fs::create_directories(root_ / "help");
  std::ofstream(root_ / "help" / "mendrova_IT.chm") << "x";
  EXPECT_TRUE(mdv::program::SelectHelpFile("IT"));
  EXPECT_EQ(mdv::program::HelpFile, (root_ / "help" / "mendrova_IT.chm").string());
  mdv::program::HelpFile.clear();
}

}  // namespace
