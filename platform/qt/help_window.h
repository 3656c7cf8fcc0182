#pragma once
// The help window: a compiled help file's contents, index and search in tabs beside
// the topic, drawn by QTextBrowser from the file's own pages; and the small text popup.

#include <memory>
#include <string>

#include <QWidget>

#include "platform/help_service.h"

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;

namespace mdv::platform {
class HelpFile;
}

namespace mdv::platform::qt {

class HelpWindow : public QWidget {
 public:
  // Takes the opened file; the window's title is the file's title.
  explicit HelpWindow(std::unique_ptr<HelpFile> file, QWidget* parent = nullptr);
  ~HelpWindow() override;

  const std::string& path() const;
  // Shows what a resolved request asks: the topic, and the tab with its query (a
  // search query runs at once).
  void Apply(const HelpShow& show);
  // The topic shown, "/x.htm".
  std::string CurrentTopic() const;
  int CurrentTab() const;

 private:
  void ShowTopic(const std::string& topic);
  void FillIndex(const QString& filter);
  void RunSearch();

  std::unique_ptr<HelpFile> file_;
  QTabWidget* tabs_ = nullptr;
  QTreeWidget* contents_ = nullptr;
  QLineEdit* index_filter_ = nullptr;
  QListWidget* index_ = nullptr;
  QLineEdit* search_text_ = nullptr;
  QListWidget* found_ = nullptr;
  QTextBrowser* page_ = nullptr;
  std::string topic_;
};

// A text popup at a screen point: the popup's colours (-1 the defaults) and font text
// ("face, size, charset, styles"); it closes at the next click or key.
QWidget* ShowHelpPopup(const HelpShow& show, QWidget* owner);

}  // namespace mdv::platform::qt
