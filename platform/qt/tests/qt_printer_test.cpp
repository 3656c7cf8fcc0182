// The printer on QPrinter: pages drawn on the GDI reach a PDF file at EndDoc.
#include "platform/qt/qt_printer.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QPrinterInfo>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/error.h"
#include "base/tests/file_size_limit.h"
#include "base/tests/pdf_raster.h"
#include "base/tests/scratch_dir.h"
#include "base/words.h"
#include "platform/printer_setup.h"
#include "platform/scripted_host.h"
#include "platform/qt/tests/qt_test_app.h"

namespace mdv::platform::qt {
namespace {

// What `pdfinfo` says of a file; empty when the tool is missing.
std::string PdfInfo(const std::filesystem::path& file) {
  if (std::system("command -v pdfinfo > /dev/null 2>&1") != 0) return {};
  const std::string command = "pdfinfo '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    ::pclose(pipe);
  }
  return out;
}

TEST(QtPrinterTest, PagesAreWrittenToThePdfAtEndDoc) {
  TestApp();
  const auto file = std::filesystem::temp_directory_path() /
                    ("mdv-print-" + std::to_string(::getpid()) + ".pdf");
  QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
  printer.OutputFileName(file.string());
  printer.PrintQuality(-1);  // 75 dpi keeps the test small
  printer.Print("Mendrova");
  printer.Line(0, 0, 5000, 5000, LineShape::kSegment, 0);
  printer.NewPage();
  printer.Print("page 2");
  EXPECT_FALSE(std::filesystem::exists(file));  // nothing before EndDoc
  printer.EndDoc();
  EXPECT_EQ(printer.PagesSent(), 2);
  EXPECT_EQ(printer.PageCount(), 0);  // handed over, not kept
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  const std::string info = PdfInfo(file);
  if (!info.empty()) {
    const auto pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  }
  std::filesystem::remove(file);
  if (info.empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
}

// Each page keeps its sheet: a landscape A4 page, then a portrait A3 one.
TEST(QtPrinterTest, OrientationAndPaperReachThePdfPerPage) {
  TestApp();
  const auto file = std::filesystem::temp_directory_path() /
                    ("mdv-print-sheets-" + std::to_string(::getpid()) + ".pdf");
  QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
  printer.OutputFileName(file.string());
  printer.PrintQuality(-1);
  printer.Orientation(PageOrientation::kLandscape);
  printer.Print("landscape");
  printer.EndDoc();
  printer.Orientation(PageOrientation::kPortrait);
  printer.PaperSize(8);  // A3
  printer.Print("portrait A3");
  const auto file2 = std::filesystem::path(file.string() + "2.pdf");
  printer.OutputFileName(file2.string());
  printer.EndDoc();
  const std::string landscape = PdfInfo(file);
  const std::string a3 = PdfInfo(file2);
  std::filesystem::remove(file);
  std::filesystem::remove(file2);
  if (landscape.empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  EXPECT_NE(landscape.find("842 x 595 pts (A4)"), std::string::npos) << landscape;
  EXPECT_NE(a3.find("842 x 1191 pts (A3)"), std::string::npos) << a3;
}

// Grey and colour swapped in the PDF writer moved no test: a red box printed in colour
// is red in the PDF, and a grey of its brightness in black and white.
TEST(QtPrinterTest, ARedBoxIsRedInColourAndGreyInBlackAndWhite) {
  TestApp();
  if (!test::HavePdfToPpm()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  test::ScratchDir dir;
  for (const int mode : {2, 1}) {
    SCOPED_TRACE(mode);
    const std::string file = dir.File("colour" + std::to_string(mode) + ".pdf");
    QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
    printer.OutputFileName(file);
    printer.PrintQuality(-1);
    printer.ColorMode(mode);
    printer.Print(" ");
    printer.Line(1440, 1440, 2880, 2880, LineShape::kFilledBox, 0x0000FF);  // inch 1 to 2
    printer.EndDoc();
    const auto page = test::ReadPdfPage(file, 1, 72, dir.File("page"));
    ASSERT_TRUE(page.has_value());
    const unsigned char* p = page->At(108, 108);  // the box's middle
    if (mode == 2) {
      EXPECT_GT(p[0], 220);
      EXPECT_LT(p[1], 40);
      EXPECT_LT(p[2], 40);
    } else {
      EXPECT_LT(p[0], 200);
      EXPECT_LE(std::abs(p[0] - p[1]), 2);
      EXPECT_LE(std::abs(p[1] - p[2]), 2);
    }
    EXPECT_FALSE(page->Inked(36, 36));  // paper round it
  }
}

// The save dialog's type is PDF: a name typed without a suffix is written with it,
// whether typed there, in the printer set-up or given by the caller.
TEST(QtPrinterTest, APdfNamedWithoutSuffixIsWrittenWithIt) {
  TestApp();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("mdv-print-suffix-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ScriptedHost host;
  SetHost(&host);
  host.QueueFileDialog(FileDialogResult{true, (dir / "typed").string(), 1});
  QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
  printer.PrintQuality(-1);
  printer.Print("typed in the save dialog");
  printer.EndDoc();
  PdfOutputFile((dir / "setup").string());
  printer.Print("chosen in the set-up");
  printer.EndDoc();
  PdfOutputFile("");
  printer.OutputFileName((dir / "given").string());
  printer.Print("given by the caller");
  printer.EndDoc();
  SetHost(nullptr);
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(printer.PagesSent(), 3);
  EXPECT_EQ(written, (std::vector<std::string>{"given.pdf", "setup.pdf", "typed.pdf"}));
}

// "plan" typed in the save dialog replaced plan.pdf with no question: the dialog had
// checked "plan". A bare name over an existing PDF is asked about; No prints nothing.
TEST(QtPrinterTest, ABareNameOverAnExistingPdfIsAskedAbout) {
  TestApp();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("mdv-print-replace-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "plan.pdf").string();
  ScriptedHost host;
  SetHost(&host);
  QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
  printer.PrintQuality(-1);
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    std::ofstream(file) << "precious";
    host.ClearCalls();
    host.QueueFileDialog(FileDialogResult{true, (dir / "plan").string(), 1});
    host.QueueMessageBox(replace ? kMbResYes : kMbResNo);
    printer.Print("plan");
    printer.EndDoc();
    ASSERT_EQ(host.calls("MessageBox").size(), 1u);
    EXPECT_EQ(host.calls("MessageBox")[0].args[0], file + " already exists. Do you want to replace it?");
    EXPECT_EQ(printer.PagesSent(), replace ? 1 : 0);
    EXPECT_FALSE(printer.DocumentOpen());
    std::ifstream in(file, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head == "precious", !replace);
  }
  SetHost(nullptr);
  std::filesystem::remove_all(dir);
}

// The set-up's PDF, printed again from the preview, was replaced unasked. Each print
// over it asks: Yes replaces it, No opens the save dialog on its name (cancelled: no
// file; another name: that one), and the old file stays.
TEST(QtPrinterTest, TheSetUpsPdfIsReplacedOnlyWhenTheUserSaysSo) {
  TestApp();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("mdv-print-setup-replace-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "r-fp.pdf").string();
  const std::string other = (dir / "other.pdf").string();
  ScriptedHost host;
  SetHost(&host);
  PdfOutputFile(file);
  QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
  printer.PrintQuality(-1);
  auto head = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(8, '\0');
    in.read(text.data(), 8);
    return text;
  };
  struct Case {
    int answer;
    bool dialog_accepted;
    bool replaced, other_written;
  } cases[] = {{kMbResNo, false, false, false}, {kMbResNo, true, false, true}, {kMbResYes, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer * 10 + c.dialog_accepted);
    std::ofstream(file) << "precious";
    std::filesystem::remove(other);
    host.ClearCalls();
    host.QueueMessageBox(c.answer);
    if (c.answer == kMbResNo) host.QueueFileDialog(FileDialogResult{c.dialog_accepted, other, 1});
    printer.Print("again");
    printer.EndDoc();
    ASSERT_EQ(host.calls("MessageBox").size(), 1u);
    EXPECT_EQ(host.calls("MessageBox")[0].args[0], file + " already exists. Do you want to replace it?");
    const auto dialogs = host.calls("SaveFileDialog");
    ASSERT_EQ(dialogs.size(), c.answer == kMbResNo ? 1u : 0u);
    if (!dialogs.empty()) {
      EXPECT_EQ(dialogs[0].args[4], file);
    }
    EXPECT_EQ(head(file) == "precious", !c.replaced);
    EXPECT_EQ(std::filesystem::exists(other), c.other_written);
    EXPECT_FALSE(printer.DocumentOpen());
  }
  PdfOutputFile("");
  SetHost(nullptr);
  std::filesystem::remove_all(dir);
}

TEST(QtPrinterTest, NoFileChosenPrintsNothing) {
  TestApp();
  // The headless host answers every save dialog with Cancel.
  QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
  printer.PrintQuality(-1);
  printer.Print("lost");
  printer.EndDoc();
  EXPECT_EQ(printer.PagesSent(), 0);
  EXPECT_EQ(printer.PageCount(), 0);
  EXPECT_FALSE(printer.DocumentOpen());
}

// A PDF that could not be written was lost without a word; one written straight into
// the target over an existing PDF on a full disk left a broken file in its place. The
// old file stays, the error says why, and no page counts as sent.
TEST(QtPrinterTest, APdfThatCannotBeWrittenKeepsTheOldFileAndSaysWhy) {
  TestApp();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("mdv-print-full-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string existing = (dir / "plan.pdf").string();
  struct Case {
    std::string file;
    rlim_t limit;  // bytes a file may grow to; RLIM_INFINITY: no limit
    int error;
    std::string reason;
  };
  const Case cases[] = {
      {existing, 0, 5, std::strerror(EFBIG)},
      {existing, 1000, 5, std::strerror(EFBIG)},
      {(dir / "no-such-folder" / "out.pdf").string(), RLIM_INFINITY, 53, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.limit));
    std::ofstream(existing, std::ios::binary | std::ios::trunc) << "precious";
    QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
    printer.OutputFileName(c.file);
    printer.PrintQuality(-1);
    printer.Print("lost");
    int error = 0;
    std::string text;
    {
      base::testing::FileSizeLimit full(c.limit);
      try {
        printer.EndDoc();
      } catch (const base::Error& e) {
        error = e.number();
        text = e.description();
      }
    }
    EXPECT_EQ(error, c.error);
    EXPECT_NE(text.find(std::filesystem::path(c.file).parent_path().string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(printer.PagesSent(), 0);
    EXPECT_EQ(printer.PageCount(), 0);
    EXPECT_FALSE(printer.DocumentOpen());
    std::ifstream in(existing, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "precious");
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"plan.pdf"});  // no temporary file
  std::filesystem::remove_all(dir);
}

// The PDF's save dialog and its replace question were titled "Print to PDF" in the
// Italian program: their title is the program's word for it.
TEST(QtPrinterTest, ThePdfDialogAndQuestionSpeakTheProgramsLanguage) {
  TestApp();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("mdv-print-words-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "plan.pdf") << "precious";
  base::SetWordSource([](base::Word word, const char* english) {
    return word == base::Word::kPrintToPdf ? std::string("Stampa in PDF") : std::string(english);
  });
  ScriptedHost host;
  SetHost(&host);
  host.QueueFileDialog(FileDialogResult{true, (dir / "plan").string(), 1});
  host.QueueMessageBox(kMbResNo);
  QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
  printer.PrintQuality(-1);
  printer.Print("plan");
  printer.EndDoc();
  SetHost(nullptr);
  base::SetWordSource(nullptr);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(host.calls("SaveFileDialog").size(), 1u);
  EXPECT_EQ(host.calls("SaveFileDialog")[0].args[0], "Stampa in PDF");
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args[2], "Stampa in PDF");
}

TEST(QtPrinterTest, ProviderListsPdfLastAndKeepsWhatItOpened) {
  TestApp();
  QtPrinterProvider provider;
  const auto list = provider.InstalledPrinters();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().device_name, kPdfPrinterName);
  HostPrinter& a = provider.Open(list.back());
  EXPECT_EQ(&a, &provider.Open(list.back()));
  EXPECT_EQ(a.PaperSize(), 9);
  provider.Install();
  EXPECT_EQ(Printer().DeviceName(), QPrinterInfo::defaultPrinterName().isEmpty() ? std::string(kPdfPrinterName) : QPrinterInfo::defaultPrinterName().toStdString());
  // A name no printer has takes no code.
  const PrinterCapabilities none = QtCapabilities("no such printer");
  EXPECT_TRUE(none.papers.empty());
  EXPECT_TRUE(none.qualities.empty());
}

}  // namespace
}  // namespace mdv::platform::qt
