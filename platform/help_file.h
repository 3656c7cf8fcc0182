#pragma once
// Compiled help files (.chm): the system block, the contents and index sitemaps, the
// context-number map and the topics, read through chmlib; the full-text search is
// ours. A file is checked against its own headers before chmlib sees it, so a junk
// or truncated file is refused with a reason instead of being walked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mdv::platform {

// One entry of a contents or index sitemap.
struct HelpEntry {
  std::string name;                 // title (contents) or keyword (index)
  std::vector<std::string> locals;  // topic paths, "/x.htm" form
  int depth = 0;                    // nesting level, 0 at the top
};

struct HelpSearchHit {
  std::string topic;  // "/x.htm"
  std::string title;  // the topic's <title>, else its path
  int score = 0;      // occurrences of the query's words
};

class HelpFile {
 public:
  ~HelpFile();
  HelpFile(const HelpFile&) = delete;
  HelpFile& operator=(const HelpFile&) = delete;

  // Opens a help file; null with `*problem` set when it cannot be read as one.
  static std::unique_ptr<HelpFile> Open(const std::string& path, std::string* problem = nullptr);

  const std::string& path() const { return path_; }
  // From the system block ("" when absent). Topic paths start with "/".
  const std::string& Title() const { return title_; }
  const std::string& DefaultTopic() const { return default_topic_; }
  const std::string& ContentsFile() const { return contents_file_; }
  const std::string& IndexFile() const { return index_file_; }
  std::uint32_t Language() const { return lcid_; }

  // The sitemaps, in file order; empty when the file has none.
  const std::vector<HelpEntry>& Contents() const { return contents_; }
  const std::vector<HelpEntry>& Index() const { return index_; }
  // The topic of a context number, "" when the map does not hold it.
  std::string ContextTopic(std::int32_t context) const;
  // The topic paths the file holds (every .htm and .html), sorted.
  const std::vector<std::string>& Topics() const { return topics_; }
  // True when the file holds `object` ("/x.htm"; "x.htm" is taken as "/x.htm").
  bool Has(const std::string& object) const;
  // The bytes of an object, false when it is absent or unreadable.
  bool Read(const std::string& object, std::string* bytes) const;
  // A topic as UTF-8 text (Windows-1252 when it is not valid UTF-8).
  std::string TopicText(const std::string& topic) const;
  // Topics holding every word of `query` (words compared without regard to case,
  // a word matching the start of a word of the topic), best first.
  std::vector<HelpSearchHit> Search(const std::string& query) const;

  // "x.htm" → "/x.htm"; "::/x.htm" and "/x.htm" stay "/x.htm"; an anchor is dropped.
  static std::string NormalTopic(const std::string& topic);

 private:
  HelpFile() = default;
  bool Load(std::string* problem);
  std::vector<HelpEntry> ReadSitemap(const std::string& object) const;
  void BuildSearchIndex() const;

  struct Chm;
  std::unique_ptr<Chm> chm_;
  std::string path_;
  std::uint64_t file_size_ = 0;
  std::string title_, default_topic_, contents_file_, index_file_;
  std::uint32_t lcid_ = 0;
  std::vector<HelpEntry> contents_, index_;
  std::vector<std::pair<std::int32_t, std::string>> contexts_;
  std::vector<std::string> topics_;
  struct SearchIndex;
  mutable std::shared_ptr<SearchIndex> search_;
};

// What a help file is written from; paths inside start with "/".
struct HelpFileSource {
  std::string title;
  std::string default_topic;  // "/index.htm"
  std::string contents_file;  // "/toc.hhc", "" for none
  std::string index_file;     // "/index.hhk", "" for none
  std::uint32_t lcid = 0x0409;
  std::vector<std::pair<std::string, std::string>> files;        // path, bytes
  std::vector<std::pair<std::int32_t, std::string>> contexts;    // number, topic
};

// Writes a help file with every object stored uncompressed; false with `*problem`
// set when it cannot be written. The file is replaced atomically.
bool WriteHelpFile(const std::string& path, const HelpFileSource& source,
                   std::string* problem = nullptr);

// The directory as the writer lays it out, for files laid out otherwise (tests build
// compressed ones): one entry of the listing (name, content section, offset, length),
// and the one listing chunk holding `count` encoded entries, grown from 4 KB by doubling.
void AppendHelpDirectoryEntry(std::string& listing, const std::string& name, int section,
                              std::uint64_t start, std::uint64_t length);
std::string HelpListingChunk(const std::string& listing, std::size_t count);

// Parses a sitemap (.hhc/.hhk text): every <OBJECT type="text/sitemap"> with its
// "Name" and "Local" parameters, nested by <UL>.
std::vector<HelpEntry> ParseSitemap(const std::string& text);

}  // namespace mdv::platform
