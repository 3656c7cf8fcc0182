/*
 * Shows a help file in a window with contents, index and search beside the page. Every list item
 * that leads to a page carries its topic under kTopicRole, and clicks, links and outside requests
 * all end in ShowTopic, which gives the browser a "help" address. PageBrowser answers that address
 * with bytes from the HelpFile, which the window owns and the browser only borrows. The text popup
 * at the end is separate and uses no help file.
 */
#include "platform/qt/help_window.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/help_file.h"
#include "platform/host.h"
#include "platform/qt/convert_p.h"

namespace mdv::platform::qt {
namespace {

// An item without this role is a heading or a message, and choosing it shows nothing.
constexpr int kTopicRole = Qt::UserRole + 1;

// Pages come from the help file: the scheme "help" names a topic inside it, so
// relative links, pictures and style sheets resolve against the page's own path.
class PageBrowser : public QTextBrowser {
 public:
  explicit PageBrowser(const HelpFile* file, QWidget* parent) : QTextBrowser(parent), file_(file) {}

  // Called for the page itself and again for each picture or style sheet it names. Other schemes
  // get an empty answer, so a page loads nothing from disk or network through here.
  QVariant loadResource(int type, const QUrl& url) override {
    if (url.scheme() != "help") return {};
    std::string bytes;
    if (!file_->Read(url.path().toStdString(), &bytes)) {
      // Only a missing page gets a message; a missing picture or style sheet just stays empty. The
      // path is escaped so that a "<" in it shows as text.
      if (type == QTextDocument::HtmlResource) {
        return QString("<p>The page %1 is not in this help file.</p>").arg(url.path().toHtmlEscaped());
      }
      return {};
    }
    // Text goes through TopicText, while pictures are passed on as the raw bytes. For text, the
    // Read above serves only to tell whether the topic exists.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource) {
      return Q(file_->TopicText(url.path().toStdString()));
    }
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }

 private:
  const HelpFile* file_;
};

// The part after the first "#" becomes the fragment, so "x.htm#b" opens the page at anchor "b".
QUrl TopicUrl(const std::string& topic) {
  QUrl url;
  url.setScheme("help");
  url.setPath(Q(HelpFile::NormalTopic(topic)));
  const size_t hash = topic.find('#');
  if (hash != std::string::npos) url.setFragment(Q(topic.substr(hash + 1)));
  return url;
}

}  // namespace

HelpWindow::HelpWindow(std::unique_ptr<HelpFile> file, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(file)) {
  setObjectName("HelpWindow");
  // Closing destroys the window, so a pointer kept elsewhere is dead after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(file_->Title().empty() ? file_->path() : file_->Title()));
  resize(900, 620);

  tabs_ = new QTabWidget;
  contents_ = new QTreeWidget;
  contents_->setHeaderHidden(true);
  // parents[i] is the latest item at depth i. A depth that skips levels is cut to the deepest one
  // possible: after a single top entry, depth 3 counts as 1 and hangs under that entry.
  std::vector<QTreeWidgetItem*> parents;
  for (const HelpEntry& e : file_->Contents()) {
    const size_t depth = std::min<size_t>(static_cast<size_t>(e.depth), parents.size());
    auto* item = depth == 0 ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents[depth - 1]);
    item->setText(0, Q(e.name));
    // Of several topics only the first is kept; an entry with none stays a plain heading.
    if (!e.locals.empty()) item->setData(0, kTopicRole, Q(e.locals.front()));
    // Drops the deeper items of the previous branch, so that the next entry cannot land under
    // them.
    parents.resize(depth);
    parents.push_back(item);
  }
  contents_->expandAll();
  tabs_->addTab(contents_, "Contents");

  auto* index_page = new QWidget;
  auto* index_layout = new QVBoxLayout(index_page);
  index_filter_ = new QLineEdit;
  index_filter_->setPlaceholderText("Type the keyword to find");
  index_ = new QListWidget;
  index_layout->addWidget(index_filter_);
  index_layout->addWidget(index_);
  tabs_->addTab(index_page, "Index");
  FillIndex({});

  auto* search_page = new QWidget;
  auto* search_layout = new QVBoxLayout(search_page);
  auto* search_row = new QHBoxLayout;
  search_text_ = new QLineEdit;
  search_text_->setPlaceholderText("Type the words to search for");
  auto* go = new QPushButton("List Topics");
  search_row->addWidget(search_text_);
  search_row->addWidget(go);
  found_ = new QListWidget;
  search_layout->addLayout(search_row);
  search_layout->addWidget(found_);
  tabs_->addTab(search_page, "Search");

  page_ = new PageBrowser(file_.get(), this);
  // Links are not followed by the browser itself but reported through anchorClicked, so that they
  // pass through ShowTopic and topic_ and the tree stay right.
  page_->setOpenLinks(false);
  auto* split = new QSplitter;
  split->addWidget(tabs_);
  split->addWidget(page_);
  split->setStretchFactor(1, 3);
  split->setSizes({260, 640});
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(split);

  connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const QString topic = item->data(0, kTopicRole).toString();
    if (!topic.isEmpty()) ShowTopic(topic.toStdString());
  });
  connect(index_filter_, &QLineEdit::textChanged, this, [this](const QString& t) { FillIndex(t); });
  // Activation covers the Enter key; the click handler below covers a single click.
  connect(index_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    ShowTopic(item->data(kTopicRole).toString().toStdString());
  });
  connect(index_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    ShowTopic(item->data(kTopicRole).toString().toStdString());
  });
  connect(go, &QPushButton::clicked, this, [this] { RunSearch(); });
  connect(search_text_, &QLineEdit::returnPressed, this, [this] { RunSearch(); });
  // The "No topics found." line has no topic, so clicking it gives ShowTopic an empty string,
  // which it ignores.
  connect(found_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    ShowTopic(item->data(kTopicRole).toString().toStdString());
  });
  connect(page_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // A relative link is resolved against the page shown: on "/a/b.htm", "c.htm#d" becomes
    // "/a/c.htm#d". Web and mail links go to the host, and links of other schemes do nothing.
    if (url.scheme() == "help" || url.isRelative()) {
      const QUrl target = url.isRelative() ? page_->source().resolved(url) : url;
      std::string topic = target.path().toStdString();
      if (target.hasFragment()) topic += "#" + target.fragment().toStdString();
      ShowTopic(topic);
    } else if (url.scheme() == "http" || url.scheme() == "https" || url.scheme() == "mailto") {
      Host().OpenUrl(url.toString().toStdString());
    }
  });
}

// Defined here because the header only declares HelpFile, and the unique_ptr needs the full type
// to delete it.
HelpWindow::~HelpWindow() = default;

const std::string& HelpWindow::path() const { return file_->path(); }
std::string HelpWindow::CurrentTopic() const { return topic_; }
int HelpWindow::CurrentTab() const { return tabs_->currentIndex(); }

// An empty topic keeps the present page. The address is built from the topic as given, since it
// may carry a fragment.
void HelpWindow::ShowTopic(const std::string& topic) {
  if (topic.empty()) return;
  topic_ = HelpFile::NormalTopic(topic);
  page_->setSource(TopicUrl(topic), QTextDocument::HtmlResource);
  // The contents tree follows the page.
  for (QTreeWidgetItemIterator it(contents_); *it != nullptr; ++it) {
    // The first match wins, and without one the tree keeps its selection. Setting the current item
    // emits no itemClicked, so this does not call itself again.
    if ((*it)->data(0, kTopicRole).toString().toStdString() == topic_) {
      contents_->setCurrentItem(*it);
      break;
    }
  }
}

// The filter hides nothing: the whole index is listed again and the first name that begins with
// the filter, in either case, is selected. Entries without a topic are skipped, and sub-entries
// are indented by four spaces a level.
void HelpWindow::FillIndex(const QString& filter) {
  index_->clear();
  QListWidgetItem* first = nullptr;
  for (const HelpEntry& e : file_->Index()) {
    if (e.locals.empty()) continue;
    auto* item = new QListWidgetItem(QString(e.depth * 4, ' ') + Q(e.name), index_);
    item->setData(kTopicRole, Q(e.locals.front()));
    if (first == nullptr && !filter.isEmpty() && Q(e.name).startsWith(filter, Qt::CaseInsensitive)) {
      first = item;
    }
  }
  if (first != nullptr) index_->setCurrentItem(first);
}

void HelpWindow::RunSearch() {
  found_->clear();
  for (const HelpSearchHit& hit : file_->Search(search_text_->text().toStdString())) {
    auto* item = new QListWidgetItem(Q(hit.title), found_);
    item->setData(kTopicRole, Q(hit.topic));
  }
  if (found_->count() == 0) new QListWidgetItem("No topics found.", found_);
}

void HelpWindow::Apply(const HelpShow& show) {
  // The tab's enum value is used as its index, so the constructor must add the tabs in the enum's
  // order.
  tabs_->setCurrentIndex(static_cast<int>(show.tab));
  if (show.tab == HelpShow::kIndex) {
    // Refilling is left to textChanged, which stays silent when the text is the same.
    index_filter_->setText(Q(show.query));
  } else if (show.tab == HelpShow::kSearch) {
    search_text_->setText(Q(show.query));
    // Setting the text does not search by itself; with an empty query the former results stay.
    if (!show.query.empty()) RunSearch();
  }
  if (show.choices.size() > 1) {
    // A keyword on several topics: list them under Search's list, the first shown.
    tabs_->setCurrentIndex(HelpShow::kSearch);
    found_->clear();
    for (const std::string& t : show.choices) {
      auto* item = new QListWidgetItem(Q(t), found_);
      item->setData(kTopicRole, Q(t));
    }
  }
  ShowTopic(show.topic);
  // The window may already be open, minimised or behind others, so it is restored, shown and
  // brought to the front.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  QWidget::show();
  raise();
  activateWindow();
}

// The popup deletes itself when it closes, so the returned pointer is good only until then.
QWidget* ShowHelpPopup(const HelpShow& show, QWidget* owner) {
  auto* frame = new QFrame(owner, Qt::Popup);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setFrameShape(QFrame::Box);
  frame->setObjectName("HelpPopup");
  auto* label = new QLabel(Q(show.text), frame);
  label->setWordWrap(true);
  label->setMaximumWidth(420);
  // "face, size, charset, styles": margins and colours -1 keep the defaults.
  const QStringList parts = Q(show.popup.font).split(',');
  // Missing or blank parts keep the label's font: "Arial, 9,,Bold Italic" gives Arial, 9 points,
  // bold and italic, with the charset unused. A size that is no number reads as 0 and is passed
  // over.
  QFont font = label->font();
  if (!parts.isEmpty() && !parts[0].trimmed().isEmpty()) font.setFamily(parts[0].trimmed());
  if (parts.size() > 1 && parts[1].trimmed().toDouble() > 0) font.setPointSizeF(parts[1].trimmed().toDouble());
  if (parts.size() > 3) {
    const QString styles = parts[3];
    font.setBold(styles.contains("Bold"));
    font.setItalic(styles.contains("Italic"));
    font.setUnderline(styles.contains("Underline"));
  }
  label->setFont(font);
  QPalette pal = frame->palette();
  if (show.popup.fore_color >= 0) pal.setColor(QPalette::WindowText, ColorOf(show.popup.fore_color));
  pal.setColor(QPalette::Window, show.popup.back_color >= 0 ? ColorOf(show.popup.back_color)
                                                            : QColor(0xff, 0xff, 0xe1));
  frame->setPalette(pal);
  frame->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(8, 6, 8, 6);
  layout->addWidget(label);
  // The size must be settled first, because the placing below uses the frame's width and height.
  frame->adjustSize();
  QPoint at(show.popup.x, show.popup.y);
  if (const QScreen* screen = QApplication::screenAt(at)) {
    const QRect area = screen->availableGeometry();
    // Pulls the popup back from the right edge: with the edge at 1919 and a width of 300, x 1800
    // becomes 1619.
    at.setX(std::min(at.x(), area.right() - frame->width()));
    at.setY(std::min(at.y(), area.bottom() - frame->height()));
  }
  frame->move(at);
  frame->show();
  return frame;
}

}  // namespace mdv::platform::qt
