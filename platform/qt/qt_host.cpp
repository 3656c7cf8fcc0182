#include "platform/qt/qt_host.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWhatsThis>

#include "base/error.h"
#include "base/words.h"
#include "base/text_case.h"
#include "platform/forms.h"
#include "platform/help_file.h"
#include "platform/help_service.h"
#include "platform/printer_setup.h"
#include "platform/qt/convert_p.h"
#include "platform/qt/form_view.h"
#include "platform/qt/guarded_p.h"
#include "platform/qt/help_window.h"
#include "platform/qt/hwnd.h"
#include "platform/qt/qt_printer.h"

namespace mdv::platform::qt {

namespace {

QMessageBox::StandardButton QtButton(int answer) {
  switch (answer) {
    case kMbResOk: return QMessageBox::Ok;
    case kMbResCancel: return QMessageBox::Cancel;
    case kMbResAbort: return QMessageBox::Abort;
    case kMbResRetry: return QMessageBox::Retry;
    case kMbResIgnore: return QMessageBox::Ignore;
    case kMbResYes: return QMessageBox::Yes;
    default: return QMessageBox::No;
  }
}

std::vector<int> ButtonsOfStyle(int style) {
  switch (style & 7) {
    case kMbOkCancel: return {kMbResOk, kMbResCancel};
    case kMbAbortRetryIgnore: return {kMbResAbort, kMbResRetry, kMbResIgnore};
    case kMbYesNoCancel: return {kMbResYes, kMbResNo, kMbResCancel};
    case kMbYesNo: return {kMbResYes, kMbResNo};
    case kMbRetryCancel: return {kMbResRetry, kMbResCancel};
    default: return {kMbResOk};
  }
}

QMessageBox::Icon IconOfStyle(int style) {
  switch (style & 0x70) {
    case kMbCritical: return QMessageBox::Critical;
    case kMbQuestion: return QMessageBox::Question;
    case kMbExclamation: return QMessageBox::Warning;
    case kMbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// "Text (*.txt)" for the dialog, which reads the patterns from the last brackets. A
// description that shows its patterns already ("Text (*.txt)|*.txt") loses its own
// brackets, so they are not shown twice.
QStringList NameFilters(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const FileFilter& f : filters) {
    QString description = Q(f.description);
    const qsizetype open = description.lastIndexOf('(');
    if (description.endsWith(')') && open >= 0) description = description.left(open).trimmed();
    QStringList patterns;
    for (const std::string& p : f.patterns) patterns << Q(p);
    out << description + " (" + patterns.join(' ') + ")";
  }
  return out;
}

// A message box without a Cancel button cannot be escaped or closed: the user must
// choose one of its buttons (Qt would take No for Esc).
class NoEscape : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      return true;
    }
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

QWidget* DialogParent() {
  if (QWidget* active = QApplication::activeModalWidget()) return active;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->isWindow()) return w;
  }
  return nullptr;
}

// Esc as the libraries poll it: held down, or tapped since the last poll. A press that
// goes to an open list or menu only closes it: its release may never be seen (the
// popup is gone), and Esc would stay down until it stopped the next long command.
class QtHost::EscFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
          QApplication::activePopupWidget() == nullptr) {
        down = true;
        latched = true;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) down = false;
    } else if (event->type() == QEvent::ApplicationDeactivate) {
      down = false;
    }
    return QObject::eventFilter(watched, event);
  }
  bool down = false;
  bool latched = false;
};

// Watches a shown form: Esc presses its Cancel button and the close box unloads it.
class ViewWatch : public QObject {
 public:
  ViewWatch(Form& form, QObject* parent) : QObject(parent), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      form_.Unload();
      return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      for (Control* c : form_.Controls()) {
        auto* button = dynamic_cast<CommandButton*>(c);
        if (button != nullptr && button->Cancel() && button->Visible()) {
          button->UserClick();
          return true;
        }
      }
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Form& form_;
};

struct QtHost::State {
  HeadlessHost headless;  // clock and temp folder
  EscFilter esc;
  QObject context;  // owns timers; deferred calls die with the host
  std::map<TimerId, QPointer<QTimer>> timers;
  TimerId next_timer = 1;
  int deferred_pending = 0;
  std::map<std::string, ViewFactory> factories;  // by folded form name
  struct View {
    std::unique_ptr<QWidget> widget;
    Changed::Connection watch;
  };
  std::map<Form*, View> views;
  std::function<bool(const std::string&, const std::string&)> help;
  std::map<std::string, QPointer<HelpWindow>> help_windows;  // by file and window type
  QPointer<QWidget> help_popup;
  bool cursor_set = false;
};

namespace {
PrinterSetupResult PrintDialogSetup(const PrinterSetup& current);
}  // namespace

QtHost::QtHost() : state_(std::make_unique<State>()) {
  QCoreApplication::instance()->installEventFilter(&state_->esc);
  SetPrinterSetupDialog(PrintDialogSetup);
  // A tap counts for an operation that polls: once the program waits idle for events,
  // a tap seen before (closing a dialog, dropping a tool) is forgotten, or the next
  // long command would stop at its first poll.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    EscFilter* esc = &state_->esc;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &state_->context,
                     [esc] { esc->latched = false; });
  }
}

QtHost::~QtHost() {
  SetPrinterSetupDialog(nullptr);
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(&state_->esc);
  }
  if (state_->cursor_set) QGuiApplication::restoreOverrideCursor();
}

void QtHost::RegisterView(const std::string& form_name, ViewFactory factory) {
  state_->factories[base::FoldCase(form_name)] = std::move(factory);
}

void QtHost::SetHelpViewer(std::function<bool(const std::string&, const std::string&)> viewer) {
  state_->help = std::move(viewer);
}

int QtHost::MessageBox(const std::string& text, int style, const std::string& title) {
  QMessageBox box(IconOfStyle(style), Q(title), Q(text), QMessageBox::NoButton, DialogParent());
  const std::vector<int> answers = ButtonsOfStyle(style);
  std::vector<QAbstractButton*> buttons;
  for (const int answer : answers) buttons.push_back(box.addButton(QtButton(answer)));
  const std::size_t def = static_cast<std::size_t>((style >> 8) & 3);
  box.setDefaultButton(static_cast<QPushButton*>(buttons[def < buttons.size() ? def : 0]));
  // Esc answers Cancel where there is one, OK on a lone OK; Yes/No and
  // Abort/Retry/Ignore boxes need a button.
  int escape = 0;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (answers[i] == kMbResCancel || answers.size() == 1) {
      box.setEscapeButton(buttons[i]);
      escape = answers[i];
    }
  }
  NoEscape no_escape;
  if (escape == 0) box.installEventFilter(&no_escape);
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return answers[i];
  }
  return escape != 0 ? escape : answers[def < answers.size() ? def : 0];
}

std::optional<std::string> QtHost::AskText(const std::string& prompt, const std::string& title,
                                           const std::string& default_text) {
  QInputDialog dialog(DialogParent());
  dialog.setWindowTitle(Q(title));
  dialog.setLabelText(Q(prompt));
  dialog.setTextValue(Q(default_text));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

namespace {

FileDialogResult RunFileDialog(const FileDialogRequest& request, bool save) {
  QFileDialog dialog(DialogParent(), Q(request.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const std::vector<FileFilter> filters = ParseFileFilter(request.filter);
  const QStringList names = NameFilters(filters);
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    dialog.selectNameFilter(names[ValidFilterIndex(request.filter_index, filters.size()) - 1]);
  }
  if (!request.initial_dir.empty()) dialog.setDirectory(Q(request.initial_dir));
  if (!request.file_name.empty()) dialog.selectFile(Q(request.file_name));
  FileDialogResult result{false, {}, request.filter_index};
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
  result.accepted = true;
  result.path = dialog.selectedFiles().front().toStdString();
  if (!names.isEmpty()) {
    const qsizetype chosen = names.indexOf(dialog.selectedNameFilter());
    result.filter_index = chosen >= 0 ? static_cast<int>(chosen) + 1
                                      : ValidFilterIndex(request.filter_index, filters.size());
  }
  return result;
}

}  // namespace

FileDialogResult QtHost::OpenFileDialog(const FileDialogRequest& request) {
  return RunFileDialog(request, false);
}

FileDialogResult QtHost::SaveFileDialog(const FileDialogRequest& request) {
  return RunFileDialog(request, true);
}

std::int32_t QtHost::ChooseColor(std::int32_t initial) {
  QColorDialog dialog(DialogParent());
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  // System colours and junk start on black.
  const std::int32_t c = initial >= 0 && initial <= 0xFFFFFF ? initial : 0;
  dialog.setCurrentColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
  if (dialog.exec() != QDialog::Accepted) return -1;
  const QColor chosen = dialog.selectedColor();
  if (!chosen.isValid()) return -1;
  return chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
}

std::string QtHost::ChooseFolder(const std::string& title) {
  QFileDialog dialog(DialogParent(), Q(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void QtHost::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool QtHost::EscKeyDown() {
  const bool down = state_->esc.down || state_->esc.latched;
  state_->esc.latched = false;
  return down;
}

std::uint64_t QtHost::MonotonicMs() { return state_->headless.MonotonicMs(); }

std::string QtHost::TempFolder() { return state_->headless.TempFolder(); }

void QtHost::SetCursor(Cursor cursor) {
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (cursor) {
    case Cursor::kDefault:
      if (state_->cursor_set) QGuiApplication::restoreOverrideCursor();
      state_->cursor_set = false;
      return;
    case Cursor::kHourglass: shape = Qt::WaitCursor; break;
    case Cursor::kCross: shape = Qt::CrossCursor; break;
    case Cursor::kSizeAll: shape = Qt::SizeAllCursor; break;
    case Cursor::kHand: shape = Qt::PointingHandCursor; break;
  }
  if (state_->cursor_set) {
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(shape));
    state_->cursor_set = true;
  }
}

void QtHost::Beep() { QApplication::beep(); }

std::string QtHost::ClipboardText() {
  return QGuiApplication::clipboard()->text().toStdString();
}

void QtHost::SetClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(Q(text));
}

bool QtHost::OpenUrl(const std::string& url) {
  if (url.empty()) return false;
  // A path becomes a file URL; nothing here ever reaches a command line.
  const QUrl target =
      QUrl::fromUserInput(Q(url), QDir::currentPath(), QUrl::AssumeLocalFile);
  if (!target.isValid()) return false;
  return QDesktopServices::openUrl(target);
}

void QtHost::ShowForm(Form& form, bool modal) {
  form.Show();
  if (!form.Loaded() || !form.Visible()) return;  // Form_Load closed it again
  auto it = state_->views.find(&form);
  if (it == state_->views.end()) {
    const auto factory = state_->factories.find(base::FoldCase(form.Name()));
    std::unique_ptr<QWidget> widget =
        factory != state_->factories.end() ? factory->second(form) : MakeFormView(form);
    widget->installEventFilter(new ViewWatch(form, widget.get()));
    State::View view;
    view.widget = std::move(widget);
    Form* key = &form;
    State* state = state_.get();
    // Hidden or unloaded: the view goes (after the event that did it).
    view.watch = form.OnChanged().Connect([state, key] {
      if (key->Visible() && key->Loaded()) return;
      const auto found = state->views.find(key);
      if (found == state->views.end()) return;
      QWidget* w = found->second.widget.release();
      w->hide();
      w->deleteLater();
      state->views.erase(found);
    });
    it = state_->views.emplace(&form, std::move(view)).first;
  }
  QWidget* widget = it->second.widget.get();
  const Qt::WindowModality modality = modal ? Qt::ApplicationModal : Qt::NonModal;
  // A window takes a new modality only when shown again: a modeless form shown modally
  // would otherwise leave every other window open to the user during the modal loop.
  if (widget->isVisible() && widget->windowModality() != modality) widget->hide();
  widget->setWindowModality(modality);
  widget->show();
  widget->raise();
  widget->activateWindow();
  form.Activate();
  if (!modal) return;
  QEventLoop loop;
  const Changed::Connection done = form.OnChanged().Connect([&loop, &form] {
    if (!form.Visible() || !form.Loaded()) loop.quit();
  });
  if (form.Visible() && form.Loaded()) loop.exec(QEventLoop::DialogExec);
}

FontDialogResult QtHost::ChooseFont(const FontChoice& initial) {
  QFont font(Q(initial.name));
  if (initial.size > 0) font.setPointSizeF(initial.size);
  font.setBold(initial.bold);
  font.setItalic(initial.italic);
  font.setUnderline(initial.underline);
  font.setStrikeOut(initial.strikethrough);
  QFontDialog dialog(font, DialogParent());
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return FontDialogResult{false, initial};
  const QFont chosen = dialog.selectedFont();
  FontDialogResult result{true, {}};
  result.font.name = chosen.family().toStdString();
  result.font.size = static_cast<float>(chosen.pointSizeF());
  result.font.bold = chosen.bold();
  result.font.italic = chosen.italic();
  result.font.underline = chosen.underline();
  result.font.strikethrough = chosen.strikeOut();
  return result;
}

namespace {

// The toolkit's print dialog as the printer set-up: printer or PDF file, paper,
// orientation and source.
PrinterSetupResult PrintDialogSetup(const PrinterSetup& current) {
  QPrinter printer(QPrinter::HighResolution);
  const bool pdf = current.printer == kPdfPrinterName;
  // The current set-up on the toolkit's printer.
  const auto set_up = [&] {
    if (pdf) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      const std::string file =
          current.output_file.empty() ? QDir::current().filePath("print.pdf").toStdString()
                                      : current.output_file;
      printer.setOutputFileName(Q(file));
    } else {
      printer.setPrinterName(Q(current.printer));
    }
    double w = 0, h = 0;
    if (PaperSizeMillimetres(current.paper, w, h)) {
      printer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Millimeter));
    }
    printer.setPageOrientation(current.orientation == 2 ? QPageLayout::Landscape
                                                        : QPageLayout::Portrait);
    printer.setPaperSource(static_cast<QPrinter::PaperSource>(qt::QtPaperSource(current.bin)));
  };
  set_up();
  QPrintDialog dialog(&printer, DialogParent());
  // Made, the dialog has put the system's default printer (when one is installed) on the
  // printer it was given, PDF set-up or not, and would open on it: its Properties then set
  // up a queue the user did not mean (a PDF queue of the print system turned a chosen
  // landscape into a turned portrait page). Given the set-up again, the dialog shows a
  // PDF printer's file entry as it opens.
  if (pdf) set_up();
  dialog.setWindowTitle(Q(base::Say(base::Word::kPrinterSetup)));
  // Set-up only: which printer and how its paper goes, not what to print.
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  if (dialog.exec() != QDialog::Accepted) return {false, current};
  PrinterSetupResult result{true, current};
  PrinterSetup& s = result.setup;
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    s.printer = kPdfPrinterName;
    // The dialog asked about the name as typed; a bare one over an existing PDF is
    // asked about here, and kept, the set-up is not taken.
    const std::optional<std::string> file =
        ChosenSaveFile(printer.outputFileName().toStdString(), ".pdf", base::Say(base::Word::kPrinterSetup));
    if (!file) return {false, current};
    s.output_file = *file;
  } else {
    s.printer = printer.printerName().toStdString();
    s.output_file.clear();
  }
  const QPageLayout layout = printer.pageLayout();
  const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
  s.paper = qt::PaperCodeOfMillimetres(mm.width(), mm.height());
  s.orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
  s.bin = qt::BinOfQtPaperSource(printer.paperSource());
  return result;
}

}  // namespace

TimerId QtHost::StartTimer(int interval_ms, std::function<void()> callback) {
  if (interval_ms <= 0 || !callback) return 0;
  auto* timer = new QTimer(&state_->context);
  timer->setInterval(interval_ms);
  QObject::connect(timer, &QTimer::timeout, timer,
                   [callback = std::move(callback)] { Guarded(callback); });
  timer->start();
  const TimerId id = state_->next_timer++;
  state_->timers[id] = timer;
  return id;
}

void QtHost::StopTimer(TimerId id) {
  const auto it = state_->timers.find(id);
  if (it == state_->timers.end()) return;
  if (QTimer* timer = it->second.data()) {
    timer->stop();
    // Not deleted at once: the timer may be the one whose callback is running.
    timer->deleteLater();
  }
  state_->timers.erase(it);
}

void QtHost::Defer(std::function<void()> call) {
  ++state_->deferred_pending;
  State* state = state_.get();
  QMetaObject::invokeMethod(
      &state_->context,
      [state, call = std::move(call)] {
        --state->deferred_pending;
        if (call) Guarded(call);
      },
      Qt::QueuedConnection);
}

void QtHost::WaitMessages() {
  bool window = false;
  for (QWidget* w : QApplication::topLevelWidgets()) window |= w->isVisible();
  if (!window && state_->timers.empty() && state_->deferred_pending == 0) return;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool QtHost::ShowHelp(const std::string& file, const std::string& topic) {
  if (state_->help) return state_->help(file, topic);
  // A help web site opens in the browser.
  if (file.rfind("https://", 0) == 0 || file.rfind("http://", 0) == 0) return OpenUrl(file);
  HelpData data;
  if (!topic.empty() && topic.size() <= 9 &&
      topic.find_first_not_of("0123456789") == std::string::npos) {
    data.number = std::stoi(topic);
    if (HtmlHelp(0, file, kHhHelpContext, data) != 0) return true;
  } else {
    data.topic = topic;
  }
  return HtmlHelp(0, file, kHhDisplayTopic, data) != 0;
}

HostServices::ScreenPoint QtHost::CursorPos() {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

std::int32_t QtHost::HtmlHelp(std::int32_t owner, const std::string& target, int command,
                              const HelpData& data) {
  const HelpShow show = ResolveHelpRequest(target, command, data);
  QWidget* parent = WidgetOfHwnd(owner);
  switch (show.kind) {
    case HelpShow::kClose:
      for (auto& [key, window] : state_->help_windows) {
        if (window) window->close();
      }
      state_->help_windows.clear();
      return 0;
    case HelpShow::kMessage:
      MessageBox(show.text, kMbOkOnly, show.title);
      return 0;
    case HelpShow::kWhatsThis:
      QWhatsThis::enterWhatsThisMode();
      return 0;
    case HelpShow::kPopup:
      if (state_->help_popup) state_->help_popup->close();
      state_->help_popup = ShowHelpPopup(show, parent);
      return HwndOf(state_->help_popup);
    case HelpShow::kWindow: {
      const std::string key = show.file + ">" + ParseHelpTarget(target).window;
      QPointer<HelpWindow>& window = state_->help_windows[key];
      if (!window) {
        std::unique_ptr<HelpFile> file = HelpFile::Open(show.file);
        if (!file) return 0;
        window = new HelpWindow(std::move(file), parent);
      }
      window->Apply(show);
      return HwndOf(window);
    }
    default:
      return 0;
  }
}

}  // namespace mdv::platform::qt
