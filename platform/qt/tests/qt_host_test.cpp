// The Qt host's dialogs, forms, Esc, timers, deferred calls and URL opening, driven
// offscreen.
#include "platform/qt/qt_host.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPageLayout>
#include <QPushButton>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/forms.h"
#include "platform/printer.h"
#include "platform/printer_setup.h"
#include "platform/scripted_host.h"
#include "platform/qt/qt_printer.h"
#include "platform/qt/tests/qt_test_app.h"

namespace mdv::platform::qt {

// Records what the desktop was asked to open.
class UrlSink : public QObject {
  Q_OBJECT

 public:
  // URLs in the order they arrived, stored as text so that a test can compare them byte for byte.
  std::vector<std::string> opened;

 public slots:
  // setUrlHandler finds this method by its name through the meta-object, so it must stay a slot
  // called open that takes one QUrl.
  void open(const QUrl& url) {
    opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
  }
};

namespace {

// Runs `act` on the next modal window once it is up.
void WhenModal(std::function<void(QWidget*)> act) {
  // The zero timer fires only when an event loop runs, which is the nested loop of the blocking
  // dialog call that follows. WhenModal must therefore come before that call. The action is
  // captured by value because this function has returned by then.
  QTimer::singleShot(0, [act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      act(w);
    } else {
      // No modal window yet, so it queues itself again and looks on the next turn of the loop.
      WhenModal(act);
    }
  });
}

class QtHostTest : public ::testing::Test {
 protected:
  // Declared before host_: members are built in this order, so the application exists before the
  // host does.
  QApplication& app_ = TestApp();
  QtHost host_;
};

TEST_F(QtHostTest, MessageBoxesHaveTheirStyleButtonsIconsDefaultsAndAnswers) {
  struct Case {
    // Sum of a button set, an icon and a default-button offset: 256 picks the second button and
    // 512 the third, so kMbYesNoCancel + 256 defaults to No.
    int style;
    int buttons;
    QMessageBox::Icon icon;
    int answer;  // of the default button
  } const cases[] = {
      {kMbOkOnly, 1, QMessageBox::NoIcon, kMbResOk},
      {kMbOkCancel + kMbQuestion, 2, QMessageBox::Question, kMbResOk},
      {kMbAbortRetryIgnore + kMbCritical + 512, 3, QMessageBox::Critical, kMbResIgnore},
      {kMbYesNoCancel + kMbExclamation + 256, 3, QMessageBox::Warning, kMbResNo},
      {kMbYesNo + kMbInformation, 2, QMessageBox::Information, kMbResYes},
      {kMbRetryCancel + 256, 2, QMessageBox::NoIcon, kMbResCancel},
      {kMbOkCancel + 512, 2, QMessageBox::NoIcon, kMbResOk},  // no third button: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    int buttons = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    // Capturing the locals by reference works because MessageBox does not return until the box is
    // answered, so they outlive the call.
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      buttons = static_cast<int>(box->buttons().size());
      icon = box->icon();
      text = box->text();
      // Clicking whatever button is the default turns the style's offset into an answer the test
      // can compare.
      box->defaultButton()->click();
    });
    EXPECT_EQ(host_.MessageBox("Salvare?", c.style, "Mendrova"), c.answer);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(text, "Salvare?");
  }
  // Esc answers Cancel where there is one; a Yes/No box needs a button.
  WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  // Without an offset the default would be the first button, Yes, so Cancel here can only come
  // from Esc.
  EXPECT_EQ(host_.MessageBox("?", kMbYesNoCancel, "t"), kMbResCancel);
  WhenModal([](QWidget* w) {
    QTest::keyClick(w, Qt::Key_Escape);
    w->close();
    // Neither Esc nor the close box may end a box that has no Cancel among several answers. The
    // second button, No, then does.
    EXPECT_TRUE(w->isVisible());
    static_cast<QMessageBox*>(w)->buttons()[1]->click();
  });
  EXPECT_EQ(host_.MessageBox("?", kMbYesNo, "t"), kMbResNo);
  WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  // With OK as the sole button, Esc has one possible answer and gives it.
  EXPECT_EQ(host_.MessageBox("!", kMbOkOnly, "t"), kMbResOk);
}

TEST_F(QtHostTest, InputColourFontAndFolderDialogs) {
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textValue(), "Layer 1");
    d->setTextValue("Strade");
    d->accept();
  });
  EXPECT_EQ(host_.InputBox("Nome", "Mendrova", "Layer 1"), "Strade");
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  // Cancel gives an empty string, not the initial text, so a caller cannot tell it from an emptied
  // field.
  EXPECT_EQ(host_.InputBox("Nome", "Mendrova", "Layer 1"), "");

  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<QColorDialog*>(w);
    ASSERT_NE(d, nullptr);
    // 0x332211 read from the low byte up: red 0x11, green 0x22, blue 0x33. A swap of red and blue
    // would show here.
    EXPECT_EQ(d->currentColor(), QColor(0x11, 0x22, 0x33));
    d->setCurrentColor(QColor(255, 0, 0));
    d->accept();
  });
  EXPECT_EQ(host_.ChooseColor(0x332211), 0x0000FF);  // RGB longs are 0x00BBGGRR
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  // A negative colour still opens the dialog, and Cancel gives -1 rather than the value passed in.
  EXPECT_EQ(host_.ChooseColor(-5), -1);

  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<QFontDialog*>(w);
    ASSERT_NE(d, nullptr);
    QFont f = d->currentFont();
    EXPECT_EQ(f.pointSizeF(), 11.0);
    f.setPointSize(14);
    d->setCurrentFont(f);
    d->accept();
  });
  FontChoice initial;
  initial.name = "Liberation Sans";
  initial.size = 11;
  const FontDialogResult font = host_.ChooseFont(initial);
  EXPECT_TRUE(font.accepted);
  // Which family comes back depends on the fonts installed, so the name need only be non-empty.
  // The size is checked exactly.
  EXPECT_FALSE(font.font.name.empty());
  EXPECT_EQ(font.font.size, 14.0f);
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  // Unlike InputBox, a cancelled font dialog hands back the choice it was given.
  EXPECT_EQ(host_.ChooseFont(initial).font.name, "Liberation Sans");

  const std::string dir = QDir::tempPath().toStdString();
  WhenModal([dir](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setDirectory(QString::fromStdString(dir));
    d->selectFile(QString::fromStdString(dir));
    // accept() is protected in QFileDialog but public in QDialog. The cast makes it callable, and
    // virtual dispatch still runs the file dialog's own version.
    static_cast<QDialog*>(d)->accept();
  });
  EXPECT_FALSE(host_.ChooseFolder("Cartella").empty());
}

// The print dialog's set-up button only refreshed the printer: the standard dialog now
// opens on the current set-up and gives back what the user left in it.
TEST_F(QtHostTest, PrinterSetupIsTheStandardPrintDialogOnTheCurrentSetUp) {
  const std::string file = (QDir::tempPath() + "/mdv-setup.pdf").toStdString();
  // Paper 8 is A3 and orientation 2 is landscape. Neither is the default of a fresh printer, so a
  // dialog that ignored the set-up would be noticed.
  const PrinterSetup a3_landscape{kPdfPrinterName, 8, 2, 2, file};
  bool standard = false, on_the_file = false, landscape = false;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QPrintDialog*>(w);
    standard = dialog != nullptr;
    if (dialog != nullptr) {
      // It opens on the file with the set-up's sheet, not on a printer of the system.
      on_the_file = dialog->printer()->outputFormat() == QPrinter::PdfFormat;
      landscape = dialog->printer()->pageLayout().orientation() == QPageLayout::Landscape;
    }
    // Accepted whatever kind of dialog it is, so that a wrong one fails the checks below instead
    // of leaving the call blocked.
    qobject_cast<QDialog*>(w)->accept();
  });
  const PrinterSetupResult kept = ShowPrinterSetupDialog(a3_landscape);
  EXPECT_TRUE(standard);
  EXPECT_TRUE(on_the_file);
  EXPECT_TRUE(landscape);
  EXPECT_TRUE(kept.accepted);
  EXPECT_EQ(kept.setup.printer, kPdfPrinterName);
  EXPECT_EQ(kept.setup.output_file, file);
  EXPECT_EQ(kept.setup.paper, 8);
  EXPECT_EQ(kept.setup.orientation, 2);
  // The orientation the set-up gave reaches the PDF: a landscape A3 sheet.
  {
    QtPrinter printer(PrinterInfo{kPdfPrinterName, "PDF", "PDF:"}, QtCapabilities(kPdfPrinterName));
    printer.PrintQuality(-1);
    // Sheet and orientation are set before the first Print, because a page keeps the sheet it was
    // started on.
    printer.PaperSize(kept.setup.paper);
    printer.Orientation(kept.setup.orientation == 2 ? PageOrientation::kLandscape : PageOrientation::kPortrait);
    printer.OutputFileName(kept.setup.output_file);
    printer.Print("landscape");
    // The PDF is written here and not earlier, so pdfinfo can only read it after this call.
    printer.EndDoc();
    if (std::system("command -v pdfinfo > /dev/null 2>&1") == 0) {
      std::string info;
      if (FILE* pipe = ::popen(("pdfinfo '" + file + "' 2>&1").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe)) info += buf;
        ::pclose(pipe);
      }
      // A3 is 420 x 297 mm. At 72 points to 25.4 mm that is 1190.6 x 841.9, rounded to 1191 x 842,
      // with the longer side first for landscape.
      EXPECT_NE(info.find("1191 x 842 pts (A3)"), std::string::npos) << info;
    }
    std::remove(file.c_str());
  }
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  const PrinterSetupResult cancelled = ShowPrinterSetupDialog(a3_landscape);
  EXPECT_FALSE(cancelled.accepted);
  // Cancelling returns the set-up that was passed in, so a caller can keep using the result
  // without looking at accepted.
  EXPECT_EQ(cancelled.setup.paper, 8);
}

TEST(QtPrinterCodes, BinsAndPapersMapToTheToolkitsAndBack) {
  // Codes 12 and 13 are not in the round trip. Code 12 falls back to Auto, as the check after the
  // loop shows.
  for (int bin : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15}) {
    SCOPED_TRACE(bin);
    EXPECT_EQ(BinOfQtPaperSource(QtPaperSource(bin)), bin);
  }
  EXPECT_EQ(QtPaperSource(12), QPrinter::Auto);
  EXPECT_EQ(QtPaperSource(2), QPrinter::Lower);
  EXPECT_EQ(QtPaperSource(14), QPrinter::Cassette);
  // A toolkit source without a bin code of its own reads back as the automatic bin.
  EXPECT_EQ(BinOfQtPaperSource(QPrinter::CustomSource), kBinAuto);
  // Sizes are matched in either orientation and with some tolerance: 420 x 297 and 297 x 420.4
  // both give 8. A size that fits no known sheet, such as 100 x 100, gives kPaperUser.
  struct Case {
    double w, h;
    int code;
  } const cases[] = {{210, 297, 9}, {420, 297, 8}, {297, 420.4, 8}, {215.9, 279.4, 1},
                     {100, 100, kPaperUser}};
  for (const Case& c : cases) EXPECT_EQ(PaperCodeOfMillimetres(c.w, c.h), c.code) << c.w;
}

TEST_F(QtHostTest, FileDialogsTakeAndGiveTheOneBasedFilterIndex) {
  struct Case {
    // Label and pattern alternate between the bars, so the first string holds two filters.
    // Semicolons between patterns become spaces: "*.xyz;*.asc" is shown as "(*.xyz *.asc)".
    const char* filter;
    int index_in;
    QString shown;   // the filter the dialog starts on
    int choose;      // 0-based filter the user picks, -1 to keep
    int index_out;
  } const cases[] = {
      {"Text|*.txt|All files|*.*", 2, "All files (*.*)", -1, 2},
      {"Text|*.txt|All files|*.*", 2, "All files (*.*)", 0, 1},
      {"Text|*.txt|All files|*.*", 9, "Text (*.txt)", -1, 1},   // a bad index: the first
      {"Text|*.txt|All files|*.*", 0, "Text (*.txt)", 1, 2},
      {"Points|*.xyz;*.asc|Orphan", 1, "Points (*.xyz *.asc)", -1, 1},
      {"Text (*.txt)|*.txt", 1, "Text (*.txt)", -1, 1},  // brackets not shown twice
  };
  const std::string dir = QDir::tempPath().toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " " + std::to_string(c.index_in));
    QString shown;
    QStringList filters;
    WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      // Read before any choice is made, so it is the filter that index_in selected.
      shown = d->selectedNameFilter();
      filters = d->nameFilters();
      // The dialog's list counts from 0 and the result from 1: picking entry 0 must come back as
      // index 1.
      if (c.choose >= 0) d->selectNameFilter(d->nameFilters()[c.choose]);
      d->selectFile("rilievo.txt");
      static_cast<QDialog*>(d)->accept();
    });
    FileDialogRequest request;
    request.filter = c.filter;
    request.filter_index = c.index_in;
    request.initial_dir = dir;
    const FileDialogResult result = host_.SaveFileDialog(request);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(result.filter_index, c.index_out);
    EXPECT_NE(result.path.find("rilievo.txt"), std::string::npos);
  }
  // A malformed filter still opens a dialog; cancelling keeps the index asked for.
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  FileDialogRequest junk;
  junk.filter = "|||;;";
  junk.filter_index = -3;
  const FileDialogResult cancelled = host_.OpenFileDialog(junk);
  EXPECT_FALSE(cancelled.accepted);
  // Only an accepted dialog corrects a bad index, as 9 became 1 above. A cancelled one returns -3
  // untouched.
  EXPECT_EQ(cancelled.filter_index, -3);
}

TEST_F(QtHostTest, EscTappedBetweenTwoPollsStillCounts) {
  QWidget target;
  target.show();
  EXPECT_FALSE(host_.EscKeyDown());
  QTest::keyPress(&target, Qt::Key_Escape);
  QTest::keyRelease(&target, Qt::Key_Escape);
  EXPECT_TRUE(host_.EscKeyDown());   // the tap, latched
  EXPECT_FALSE(host_.EscKeyDown());  // once only
  QTest::keyPress(&target, Qt::Key_Escape);
  EXPECT_TRUE(host_.EscKeyDown());
  EXPECT_TRUE(host_.EscKeyDown());  // held
  QTest::keyRelease(&target, Qt::Key_Escape);
  // The polls made while the key was held have used up the press, so its release leaves no tap
  // behind.
  EXPECT_FALSE(host_.EscKeyDown());
}

// Esc closing a dialog or dropping a tool stayed latched and stopped the next long
// command at its first poll.
TEST_F(QtHostTest, AnEscTappedBeforeTheProgramWaitedIdleIsForgotten) {
  QWidget target;
  target.show();
  QTest::keyClick(&target, Qt::Key_Escape);
  QEventLoop idle;
  QTimer::singleShot(5, &idle, &QEventLoop::quit);
  // Running an event loop that has to wait for its timer is what counts as idle here, and it drops
  // the latched tap.
  idle.exec();
  EXPECT_FALSE(host_.EscKeyDown());
  QTest::keyPress(&target, Qt::Key_Escape);  // held over the wait: still down
  // The earlier timer fired once and is spent, so the same loop needs a new one to end it.
  QTimer::singleShot(5, &idle, &QEventLoop::quit);
  idle.exec();
  // Waiting idle forgets finished taps only, not a key that is still down.
  EXPECT_TRUE(host_.EscKeyDown());
  QTest::keyRelease(&target, Qt::Key_Escape);
  host_.PumpMessages();  // an operation's pump does not wait: a tap in it still counts
  QTest::keyClick(&target, Qt::Key_Escape);
  host_.PumpMessages();
  EXPECT_TRUE(host_.EscKeyDown());
}

// Esc that closed two drop-down lists stopped a later triangulation twice: its release
// went nowhere the host saw, and the key was held as down. A press that closes a list
// is the list's own.
TEST_F(QtHostTest, AnEscThatClosedAListIsNotReadByALaterCommand) {
  QComboBox combo;
  combo.addItems({"0 - Delaunay", "1 - Multipass"});
  combo.show();
  for (int time = 0; time < 2; ++time) {
    combo.showPopup();
    // The open list is a popup window of its own, and the key has to go there rather than to the
    // combo box.
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    QTest::keyPress(list, Qt::Key_Escape);  // its release is lost with the list
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  EXPECT_FALSE(host_.EscKeyDown());
  // Polled on both sides of a pump, so that neither a latched press nor one still waiting in the
  // queue can pass unnoticed.
  host_.PumpMessages();
  EXPECT_FALSE(host_.EscKeyDown());
  // With the list closed, Esc counts again.
  QTest::keyClick(&combo, Qt::Key_Escape);
  EXPECT_TRUE(host_.EscKeyDown());
}

TEST_F(QtHostTest, TimersDeferredCallsAndTheWaitingPump) {
  // An interval of 0 starts nothing and gives id 0, which a running timer does not have.
  EXPECT_EQ(host_.StartTimer(0, [] {}), 0);
  std::vector<std::string> log;
  int ticks = 0;
  // Declared ahead of the call because the callback captures it by reference. The callback first
  // runs in the pump below, when the returned id has been stored.
  TimerId id = 0;
  id = host_.StartTimer(5, [&] {
    if (++ticks == 3) host_.StopTimer(id);  // stops itself from its own call
  });
  EXPECT_NE(id, 0);
  host_.Defer([&] { log.push_back("deferred"); });
  // Logged after Defer was called yet expected first: a deferred call waits for the event loop
  // even when nothing else is pending.
  log.push_back("current event");
  while (ticks < 3) host_.WaitMessages();
  EXPECT_EQ(log, (std::vector<std::string>{"current event", "deferred"}));
  host_.StopTimer(id);  // again: ignored
  host_.StopTimer(12345);
  // These pumps would deliver a further tick if the stopped timer were still alive.
  for (int i = 0; i < 5; ++i) host_.PumpMessages();
  EXPECT_EQ(ticks, 3);
  // Nothing can happen: returns at once.
  host_.WaitMessages();
}

// An error out of a timer or a deferred call went through Qt's event loop and ended
// the program.
TEST_F(QtHostTest, AnErrorInATimerOrADeferredCallIsShownAndTheLoopGoesOn) {
  // Timers run on host_, while the error boxes go to whichever host is installed. A scripted one
  // records them instead of opening a window that would block the loop.
  ScriptedHost messages;  // the installed host, where the message boxes go
  ScopedHost installed(messages);
  int ticks = 0;
  TimerId timer = 0;
  timer = host_.StartTimer(1, [&] {
    // Has to come before the throw, since nothing after it runs and the timer would go on ticking.
    if (++ticks == 2) host_.StopTimer(timer);
    throw base::Error(9);
  });
  host_.Defer([] { throw std::runtime_error("deferred"); });
  QEventLoop loop;
  // Fifty milliseconds leave ample room for two ticks of a 1 ms timer.
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(ticks, 2);
  const std::vector<HostCall> shown = messages.calls("MessageBox");
  // One box for the deferred call and one for each of the two ticks. The deferred call comes
  // first, being queued already while the timer still has to run out.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].args[0], "deferred");
  EXPECT_EQ(shown[1].args[0], "Run-time error '9':\n\nSubscript out of range");
  EXPECT_EQ(shown[1].args[1], std::to_string(kMbCritical));
}

TEST_F(QtHostTest, OpenUrlGoesToTheDesktopUnchangedNeverThroughAShell) {
  UrlSink sink;
  QDesktopServices::setUrlHandler("mdvtest", &sink, "open");
  EXPECT_TRUE(host_.OpenUrl("mdvtest://host/a?b=1;rm%20-rf%20~|x"));
  // The handler table belongs to the whole process, so the entry must go before sink is destroyed.
  QDesktopServices::unsetUrlHandler("mdvtest");
  ASSERT_EQ(sink.opened.size(), 1u);
  // Of the characters a shell would act on, only the bar looks different, because UrlSink stores
  // the fully encoded form. The %20 is not encoded a second time.
  EXPECT_EQ(sink.opened[0], "mdvtest://host/a?b=1;rm%20-rf%20~%7Cx");
  EXPECT_FALSE(host_.OpenUrl(""));
}

TEST_F(QtHostTest, ClipboardAndHelpSeam) {
  host_.SetClipboardText("x;y;z");
  EXPECT_EQ(host_.ClipboardText(), "x;y;z");
  // With no viewer set, ShowHelp reports failure. Afterwards the viewer receives file and topic as
  // given.
  EXPECT_FALSE(host_.ShowHelp("Mendrova_IT.chm", "a.htm"));
  std::string asked;
  host_.SetHelpViewer([&](const std::string& f, const std::string& t) {
    asked = f + "#" + t;
    return true;
  });
  EXPECT_TRUE(host_.ShowHelp("Mendrova_IT.chm", "a.htm"));
  EXPECT_EQ(asked, "Mendrova_IT.chm#a.htm");
}

// A form with two ways out: OK hides it, so it stays loaded and can still be read, while Cancel
// unloads it. Both leave their outcome in result, and either one ends a modal ShowForm.
class Dialog : public Form {
 public:
  Dialog() : Form("frmPoint") {
    Caption("Punto");
    txtName.Move(120, 120, 2000, 300);
    cmdOK.Move(120, 600, 1000, 375);
    cmdCancel.Move(1300, 600, 1000, 375);
    // Makes this the button that Esc presses, wherever the focus is on the form.
    cmdCancel.Cancel(true);
    cmdOK.Click = [this] {
      result = txtName.Text();
      Hide();
    };
    cmdCancel.Click = [this] {
      result = "CANCEL";
      Unload();
    };
  }
  TextBox txtName{*this, "txtName"};
  CommandButton cmdOK{*this, "cmdOK"};
  CommandButton cmdCancel{*this, "cmdCancel"};
  std::string result;
  // What Form_Unload answers: 0 lets the form go, 1 keeps it open.
  int cancel = 0;
  // Counts attempts to unload, refused ones included.
  int unloads = 0;

 protected:
  void Form_Unload(int& Cancel) override {
    ++unloads;
    Cancel = cancel;
  }
};

TEST_F(QtHostTest, AModalFormRunsUntilItsHandlerHidesIt) {
  Dialog form;
  WhenModal([](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "Punto");
    EXPECT_EQ(w->size(), QSize(320, 240));  // 4800 x 3600 twips
    auto* edit = w->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // 15 twips make a pixel at 96 dpi: 120 / 15 = 8, 2000 / 15 = 133.3 cut to 133, and 300 / 15 =
    // 20.
    EXPECT_EQ(edit->geometry(), QRect(8, 8, 133, 20));
    QTest::keyClicks(edit, "P12");
    for (auto* b : w->findChildren<QPushButton*>()) {
      // The OK button is told by its place: its left edge of 120 twips is pixel 8, while Cancel
      // starts at 1300 twips, about pixel 86.
      if (b->geometry().x() == 8) QTest::mouseClick(b, Qt::LeftButton);
    }
  });
  host_.ShowForm(form, true);
  EXPECT_EQ(form.result, "P12");
  EXPECT_TRUE(form.Loaded());
  EXPECT_FALSE(form.Visible());
}

TEST_F(QtHostTest, TheCloseBoxUnloadsUnlessCancelledAndEscPressesCancel) {
  Dialog form;
  form.cancel = 1;
  WhenModal([&form](QWidget* w) {
    w->close();  // refused by Form_Unload
    EXPECT_TRUE(w->isVisible());
    // Lifted before Esc, or the Cancel button's Unload would be refused too and ShowForm would not
    // return.
    form.cancel = 0;
    QTest::keyClick(w, Qt::Key_Escape);  // the Cancel button
  });
  host_.ShowForm(form, true);
  EXPECT_EQ(form.result, "CANCEL");
  // The refused close and the Cancel button's Unload each passed through Form_Unload once.
  EXPECT_EQ(form.unloads, 2);
  EXPECT_FALSE(form.Loaded());
}

TEST_F(QtHostTest, AModelessFormReturnsAtOnceAndItsViewFollowsTheModel) {
  Dialog form;
  host_.ShowForm(form, false);
  EXPECT_TRUE(form.Visible());
  QWidget* view = QApplication::activeWindow();
  QWidget* found = nullptr;
  // The form does not expose its view, so it is looked up by title. Testing visibility as well
  // skips views that other forms may have left hidden.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == "Punto") found = w;
  }
  ASSERT_NE(found, nullptr);
  (void)view;
  form.Caption("Punto 2");
  EXPECT_EQ(found->windowTitle(), "Punto 2");
  form.Hide();
  EXPECT_FALSE(found->isVisible());
}

// The view of a form already shown modeless stayed modeless when shown modally.
TEST_F(QtHostTest, AModelessFormShownModallyBlocksTheOtherWindows) {
  Dialog form;
  host_.ShowForm(form, false);
  bool modal = false;
  int tries = 0;
  // A named std::function, because it queues itself again. The copies given to the timers all
  // refer to the same locals, which live until ShowForm has returned.
  std::function<void()> probe = [&] {
    modal = QApplication::activeModalWidget() != nullptr;
    // Gives up on the 21st miss. Hiding the form then ends ShowForm, and a view that stayed
    // modeless shows up as a failed check, not as a hang.
    if (modal || ++tries > 20) {
      form.Hide();
      return;
    }
    QTimer::singleShot(0, probe);
  };
  // Queued before the modal call, which would otherwise block with nothing left to hide the form.
  QTimer::singleShot(0, probe);
  host_.ShowForm(form, true);
  EXPECT_TRUE(modal);
  EXPECT_FALSE(form.Visible());
}

TEST_F(QtHostTest, AModelessFormDestroyedWhileShownTakesItsViewAlong) {
  auto form = std::make_unique<Dialog>();
  host_.ShowForm(*form, false);
  // QPointer turns null when its widget is deleted, which is how the last check sees the deletion.
  QPointer<QWidget> view;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == "Punto") view = w;
  }
  ASSERT_FALSE(view.isNull());
  form.reset();
  // The view is hidden at once but still exists, since its deletion is only posted. That is why it
  // can be dereferenced here.
  EXPECT_FALSE(view->isVisible());
  // No event loop runs in this test, so the posted deletion is carried out by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
}

}  // namespace
}  // namespace mdv::platform::qt

#include "qt_host_test.moc"
