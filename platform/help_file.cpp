/*
 * Reads compiled help files through chmlib and writes uncompressed ones without it. Open first
 * runs CheckLayout over the raw bytes, then Load opens the same path with chmlib and fills the
 * contents, index, context numbers, topic list and default topic. Later reads go through Read,
 * which bounds an object's size before allocating, and text that is not UTF-8 is converted from
 * code page 1252. Search builds its word index on first use and keeps it. WriteHelpFile lays out
 * the same structures that CheckLayout and Load read, so a change to a field on one side needs the
 * same change on the other.
 */
#include "platform/help_file.h"

#include <chm_lib.h>

// chmlib is bound weakly: a program that never opens a help file (one that only
// computes with the framework library) links without it, and Load refuses a file when
// the program was linked without it. Programs that show help link it as usual.
#pragma weak chm_open
#pragma weak chm_close
#pragma weak chm_enumerate
#pragma weak chm_resolve_object
#pragma weak chm_retrieve_object

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "base/atomic_file.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/text_case.h"
#include "platform/byte_writer_p.h"

namespace mdv::platform {
namespace {

// Objects larger than this are not read: no help topic comes near it, and a damaged
// directory must not make us allocate what it claims.
constexpr std::uint64_t kMaxObject = 64u << 20;

// Little-endian whatever the host's byte order. The top byte is widened to unsigned before the
// shift, since shifting an int into its sign bit would not be well defined.
std::uint32_t LoadU32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
// Low half first, matching PutU64.
std::uint64_t LoadU64(const unsigned char* p) {
  return LoadU32(p) | (std::uint64_t{LoadU32(p + 4)} << 32);
}

// A 7-bit big-endian number with the high bit marking continuation; false past `end`.
bool ReadEncInt(const unsigned char*& p, const unsigned char* end, std::uint64_t* value) {
  std::uint64_t v = 0;
  // Nine groups of 7 bits make 63, so the shifts cannot push bits out of `v`. The bytes 0x81 0x00
  // give 1 * 128 + 0 = 128.
  for (int i = 0; i < 9; ++i) {
    if (p >= end) return false;
    const unsigned char b = *p++;
    v = (v << 7) | (b & 0x7f);
    if ((b & 0x80) == 0) {
      *value = v;
      return true;
    }
  }
  // Nine bytes that all ask for another one are refused; `*value` is left as it was.
  return false;
}

// A chunk number as the directory stores it: -1 for none.
std::int32_t Chunk(const unsigned char* p) { return static_cast<std::int32_t>(LoadU32(p)); }

// The header checks chmlib leaves out: every header, the directory and its listing
// chunks must lie inside the file and every entry inside its chunk. chmlib follows the
// listing chain and the index tree without counting its steps, so both must lead only
// to chunks of the directory and never come back to a chunk they passed.
bool CheckLayout(const std::string& path, std::uint64_t* size, std::string* problem) {
  // The whole file is held here just for the check; chmlib later opens the path itself. `size` is
  // set as soon as the bytes are read and becomes the limit Read applies to uncompressed objects.
  std::string bytes, why;
  if (base::ReadRegularFile(path, bytes, why) != 0) {
    *problem = "cannot open " + path + " (" + why + ")";
    return false;
  }
  *size = bytes.size();
  const auto* h = reinterpret_cast<const unsigned char*>(bytes.data());
  // 0x58 is the shorter of the two header lengths accepted below, so the fixed fields up to that
  // offset can be read before the version is known.
  if (bytes.size() < 0x58 || std::memcmp(h, "ITSF", 4) != 0) {
    *problem = "not a compiled help file";
    return false;
  }
  const std::uint32_t version = LoadU32(h + 4), header_len = LoadU32(h + 8);
  if (!((version == 2 && header_len == 0x58) || (version == 3 && header_len == 0x60)) ||
      bytes.size() < header_len) {
    *problem = "unknown help file header";
    return false;
  }
  const std::uint64_t dir_offset = LoadU64(h + 0x48), dir_len = LoadU64(h + 0x50);
  // The shorter version 2 header has no field for the content offset, so there the content starts
  // right behind the directory.
  const std::uint64_t data_offset = version == 3 ? LoadU64(h + 0x58) : dir_offset + dir_len;
  // The length is compared with what is left after the offset rather than added to it, because a
  // sum of two 64-bit values from the file could wrap and pass. Requiring 0x54 bytes makes the
  // directory header readable below.
  if (dir_offset > *size || dir_len > *size - dir_offset || dir_len < 0x54 ||
      data_offset > *size) {
    *problem = "truncated help file";
    return false;
  }
  const unsigned char* d = h + dir_offset;
  const std::uint32_t chunk = LoadU32(d + 0x10), chunks = LoadU32(d + 0x2c);
  // The minimum chunk size keeps the subtractions of 0x14 and 8 further down from going below
  // zero. The product is taken in 64 bits so that a large chunk count cannot wrap to a small one.
  if (std::memcmp(d, "ITSP", 4) != 0 || LoadU32(d + 4) != 1 || LoadU32(d + 8) != 0x54 ||
      chunk < 0x20 || chunk > (1u << 20) || chunks == 0 ||
      std::uint64_t{chunk} * chunks > dir_len - 0x54) {
    *problem = "damaged help file directory";
    return false;
  }
  const auto damaged = [problem] {
    *problem = "damaged help file directory";
    return false;
  };
  // Chunks lie back to back behind the 0x54-byte directory header. Callers must have checked that
  // `c` is below `chunks`.
  const auto page_of = [&](std::uint32_t c) { return d + 0x54 + std::uint64_t{chunk} * c; };
  const auto is = [&](std::uint32_t c, const char* kind) {
    return std::memcmp(page_of(c), kind, 4) == 0;
  };
  // The index chunks' children, for the walk of the tree below.
  std::vector<std::vector<std::uint32_t>> children(chunks);
  for (std::uint32_t c = 0; c < chunks; ++c) {
    const unsigned char* page = page_of(c);
    const unsigned char* end = page + chunk;
    if (is(c, "PMGL")) {
      const std::uint32_t free_space = LoadU32(page + 4);
      // The free space is counted from the chunk's end, and entries run from the 0x14-byte chunk
      // header up to it. A larger value would put the end before the start.
      if (free_space > chunk - 0x14) return damaged();
      const unsigned char* p = page + 0x14;
      end -= free_space;
      while (p < end) {
        std::uint64_t name_len = 0, space = 0, start = 0, length = 0;
        // The name length is tested against both chmlib's path limit and the bytes left, before
        // `p` moves over the name.
        if (!ReadEncInt(p, end, &name_len) || name_len > CHM_MAX_PATHLEN ||
            name_len > static_cast<std::uint64_t>(end - p)) {
          return damaged();
        }
        p += name_len;
        if (!ReadEncInt(p, end, &space) || !ReadEncInt(p, end, &start) ||
            !ReadEncInt(p, end, &length) || space > 1) {
          return damaged();
        }
        // Section 0 is stored as is, so its ranges must fit in the file. Section 1 is compressed
        // and its offsets count unpacked bytes, which the file size does not limit. With a size of
        // 1000 and content at 400, start 500 and length 150 fail, as just 100 bytes remain.
        if (space == 0 && (start > *size - data_offset || length > *size - data_offset - start)) {
          *problem = "truncated help file";
          return false;
        }
      }
    } else if (is(c, "PMGI")) {
      const std::uint32_t free_space = LoadU32(page + 4);
      // Index chunks have an 8-byte header, and their entries are a name and a child chunk number.
      if (free_space > chunk - 8) return damaged();
      const unsigned char* p = page + 8;
      end -= free_space;
      while (p < end) {
        std::uint64_t name_len = 0, child = 0;
        if (!ReadEncInt(p, end, &name_len) || name_len > CHM_MAX_PATHLEN ||
            name_len > static_cast<std::uint64_t>(end - p)) {
          return damaged();
        }
        p += name_len;
        // The range check here lets the walk below use child numbers as subscripts without testing
        // them again.
        if (!ReadEncInt(p, end, &child) || child >= chunks) return damaged();
        children[c].push_back(static_cast<std::uint32_t>(child));
      }
    } else {
      return damaged();
    }
  }
  // The listing chain from its head: listing chunks only, each once.
  std::vector<bool> seen(chunks, false);
  const std::int32_t head = Chunk(d + 0x20);
  if (head < 0 || static_cast<std::uint32_t>(head) >= chunks) return damaged();
  // The link to the next chunk is read after the body has shown that `c` is in range and a listing
  // chunk. Each pass marks a new chunk, so the loop ends after at most `chunks` steps.
  for (std::int32_t c = head; c != -1; c = Chunk(page_of(static_cast<std::uint32_t>(c)) + 0x10)) {
    if (c < 0 || static_cast<std::uint32_t>(c) >= chunks) return damaged();
    const auto at = static_cast<std::uint32_t>(c);
    if (seen[at] || !is(at, "PMGL")) return damaged();
    seen[at] = true;
  }
  // The index tree from its root (none: the listing head): every path ends at a listing
  // chunk, no index chunk being met twice on one path.
  std::int32_t root = Chunk(d + 0x1c);
  if (root <= -1) root = head;
  if (static_cast<std::uint32_t>(root) >= chunks) return damaged();
  // A chunk on the current path that is met again means a cycle. A finished chunk may be reached
  // from a second parent and is not walked again, so the work stays in proportion to the number of
  // entries.
  enum : char { kNew, kOnPath, kDone };
  std::vector<char> state(chunks, kNew);
  // An explicit stack of chunk and next child position, so a deep tree in the file cannot exhaust
  // the call stack.
  std::vector<std::pair<std::uint32_t, std::size_t>> walk{{static_cast<std::uint32_t>(root), 0}};
  state[static_cast<std::uint32_t>(root)] = kOnPath;
  while (!walk.empty()) {
    auto& [c, next] = walk.back();
    // Listing chunks have no children recorded and are finished as soon as they come up.
    if (next == children[c].size()) {
      state[c] = kDone;
      walk.pop_back();
      continue;
    }
    // `c` and `next` refer into the back of `walk`. The position is advanced before emplace_back,
    // which may move the elements, and neither reference is used after it.
    const std::uint32_t child = children[c][next++];
    if (state[child] == kOnPath) return damaged();
    if (state[child] == kNew) {
      state[child] = kOnPath;
      walk.emplace_back(child, 0);
    }
  }
  return true;
}

// Changes ASCII letters alone and keeps the length, so a position found in the result is valid in
// the original too. Attribute and VisibleText rely on that.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// `tail` must already be in lower case.
bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

// Decides between UTF-8 and code page 1252 by checking lead bytes and the continuation bytes they
// call for. Plain ASCII passes.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    if (c >= 0x80) {
      if ((c >> 5) == 6) n = 1;
      else if ((c >> 4) == 14) n = 2;
      else if ((c >> 3) == 30) n = 3;
      else return false;
    }
    // The sequence must end inside the text. "caf" followed by a lone 0xe9 fails here: the byte
    // announces two more, and 3 + 2 is past the size of 4.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

// Gives UTF-8. A reference that is unknown, malformed or not a valid character stays in the text
// as written: its '&' is copied and the scan goes on with the next byte.
std::string DecodeEntities(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    // The limit keeps a stray '&' from pairing with a distant semicolon. "&#x1F600;" has its
    // semicolon exactly 8 places on and still fits.
    if (semi == std::string_view::npos || semi - i > 8) {
      out += '&';
      continue;
    }
    const std::string name(s.substr(i + 1, semi - i - 1));
    std::uint32_t cp = 0;
    if (name == "amp") cp = '&';
    else if (name == "lt") cp = '<';
    else if (name == "gt") cp = '>';
    else if (name == "quot") cp = '"';
    else if (name == "apos") cp = '\'';
    else if (name == "nbsp") cp = 0xa0;
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      // stoul throws on no digits or on overflow; one to six checked digits rule out both.
      if (!digits.empty() && digits.size() <= 6 &&
          digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") ==
              std::string::npos) {
        cp = static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
      }
    }
    // Zero also stands for a name that was not recognised. Surrogates and values above 0x10ffff
    // have no UTF-8 form.
    if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) {
      out += '&';
      continue;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // For a non-breaking space, 0xa0, this gives 0xc2 and then 0xa0.
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
    // The loop's own increment then steps past the semicolon.
    i = semi;
  }
  return out;
}

// The value of attribute `name` inside one tag's text, "" when absent.
std::string Attribute(std::string_view tag, std::string_view name) {
  // Names are matched in this copy, so `name` must be given in lower case; the value is cut from
  // `tag`, which keeps its case.
  const std::string lower = Lower(tag);
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::string::npos) {
    // White space must come before the name, so that looking for "name" does not stop at
    // "data-name".
    const bool starts = at > 0 && (lower[at - 1] == ' ' || lower[at - 1] == '\t' ||
                                   lower[at - 1] == '\n' || lower[at - 1] == '\r');
    size_t p = at + name.size();
    while (p < lower.size() && lower[p] == ' ') ++p;
    if (!starts || p >= lower.size() || lower[p] != '=') {
      at += name.size();
      continue;
    }
    ++p;
    while (p < lower.size() && lower[p] == ' ') ++p;
    if (p >= tag.size()) return {};
    // A value whose closing quote is missing runs to the end of the tag.
    if (tag[p] == '"' || tag[p] == '\'') {
      const size_t close = tag.find(tag[p], p + 1);
      return DecodeEntities(tag.substr(p + 1, (close == std::string_view::npos ? tag.size() : close) - p - 1));
    }
    const size_t close = tag.find_first_of(" \t\r\n>", p);
    return DecodeEntities(tag.substr(p, (close == std::string_view::npos ? tag.size() : close) - p));
  }
  return {};
}

// Visible text of an HTML page: tags, scripts and styles dropped, entities decoded.
std::string VisibleText(std::string_view html, std::string* title) {
  std::string out;
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      const size_t next = html.find('<', i);
      out += DecodeEntities(html.substr(i, (next == std::string_view::npos ? html.size() : next) - i));
      i = next == std::string_view::npos ? html.size() : next;
      continue;
    }
    const size_t close = html.find('>', i);
    if (close == std::string_view::npos) break;
    const std::string tag = Lower(html.substr(i + 1, close - i - 1));
    i = close + 1;
    for (const char* skip : {"script", "style", "title"}) {
      if (tag.rfind(skip, 0) == 0) {
        const std::string end = std::string("</") + skip;
        // `i` ends up on the closing tag itself, which the next pass drops like any other tag.
        // Without a closing tag the rest of the page is skipped.
        const size_t stop = Lower(html.substr(i)).find(end);
        const size_t stop_at = stop == std::string::npos ? html.size() : i + stop;
        // The title is handed back apart from the text, and the first one that is not empty is
        // kept.
        if (std::string_view(skip) == "title" && title != nullptr && title->empty()) {
          *title = DecodeEntities(html.substr(i, stop_at - i));
        }
        i = stop_at;
        break;
      }
    }
    // A tag becomes a space, so "one<br>two" gives two words instead of "onetwo".
    out += ' ';
  }
  return out;
}

// Words of a text folded to lower case: runs of letters and digits (any byte of a
// multi-byte character counts as a letter).
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string cur;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The unsigned value matters: isalnum is undefined for negative ones. "Re-open 2nd" yields
    // "re", "open" and "2nd".
    if (std::isalnum(c) != 0 || c >= 0x80) {
      cur += ch;
    } else if (!cur.empty()) {
      words.push_back(base::FoldCase(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) words.push_back(base::FoldCase(cur));
  return words;
}

}  // namespace

// Owns the chmlib handle. The null test also keeps chm_close from being called when it was not
// linked in, as no handle exists then.
struct HelpFile::Chm {
  chmFile* handle = nullptr;
  ~Chm() {
    if (handle != nullptr) chm_close(handle);
  }
};

// What Search looks through. The inner map is ordered by word, which puts the words sharing a
// prefix next to each other.
struct HelpFile::SearchIndex {
  // topic → (word → count), and the titles.
  std::vector<std::pair<std::string, std::map<std::string, int>>> topics;
  // BuildSearchIndex enters a title for each topic it adds, so the lookup with at() in Search
  // finds one.
  std::map<std::string, std::string> titles;
};

// Defined here because destroying the held Chm needs its complete type.
HelpFile::~HelpFile() = default;

// The one form in which topics are stored and compared: a leading "::" and any "#" part removed,
// forward slashes, one slash put in front if there is none. "::html\a.htm#top" becomes
// "/html/a.htm", and an empty topic becomes "/".
std::string HelpFile::NormalTopic(const std::string& topic) {
  std::string t = topic;
  if (t.rfind("::", 0) == 0) t = t.substr(2);
  const size_t hash = t.find('#');
  if (hash != std::string::npos) t.resize(hash);
  for (char& c : t) {
    if (c == '\\') c = '/';
  }
  if (t.empty() || t[0] != '/') t = "/" + t;
  return t;
}

std::unique_ptr<HelpFile> HelpFile::Open(const std::string& path, std::string* problem) {
  std::string why;
  std::unique_ptr<HelpFile> file(new HelpFile());
  file->path_ = path;
  // The order matters: chmlib may touch the file just after the layout check has passed, and that
  // check also supplies `file_size_` for the reads Load makes.
  if (!CheckLayout(path, &file->file_size_, &why) || !file->Load(&why)) {
    if (problem != nullptr) *problem = why;
    return nullptr;
  }
  return file;
}

// The system block comes before the sitemaps because it names them, and the default topic comes
// last because it may fall back on contents or topics. Missing internal objects are no error;
// their fields simply stay unset.
bool HelpFile::Load(std::string* problem) {
  // A weak symbol that was not linked has a null address.
  if (chm_open == nullptr) {
    *problem = "help files cannot be read: the program was linked without chmlib";
    return false;
  }
  chm_ = std::make_unique<Chm>();
  chm_->handle = chm_open(path_.c_str());
  if (chm_->handle == nullptr) {
    *problem = "not a compiled help file";
    return false;
  }
  std::string system;
  if (Read("/#SYSTEM", &system) && system.size() >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(system.data());
    // Records start after a 4-byte field; each has a 16-bit code, a 16-bit length and then its
    // data.
    size_t at = 4;
    while (at + 4 <= system.size()) {
      const unsigned code = p[at] | (p[at + 1] << 8);
      const size_t len = p[at + 2] | (p[at + 3] << 8);
      at += 4;
      // A record that claims more than is left ends the loop, and the values read so far are kept.
      if (len > system.size() - at) break;
      std::string text(system.data() + at, len);
      // Cuts the text at its first NUL. Code 4 holds binary data and is therefore read from `p`
      // instead.
      text.resize(std::strlen(text.c_str()));
      switch (code) {
        case 0: contents_file_ = NormalTopic(text); break;
        case 1: index_file_ = NormalTopic(text); break;
        case 2: default_topic_ = NormalTopic(text); break;
        case 3: title_ = ValidUtf8(text) ? text : base::Cp1252ToUtf8(text); break;
        case 4:
          if (len >= 4) lcid_ = LoadU32(p + at);
          break;
        default: break;
      }
      at += len;
    }
  }
  std::string ivb, strings;
  if (Read("/#IVB", &ivb) && Read("/#STRINGS", &strings) && ivb.size() >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(ivb.data());
    // The table's own length field is honoured as far as the bytes really go. Each entry is 8
    // bytes: the context number, then the topic's offset in the strings.
    const size_t end = std::min<size_t>(ivb.size(), 4 + LoadU32(p));
    for (size_t at = 4; at + 8 <= end; at += 8) {
      const std::uint32_t offset = LoadU32(p + at + 4);
      if (offset >= strings.size()) continue;
      // Reads up to the next NUL; the string's own terminator stops it if the last entry lacks
      // one.
      const std::string topic(strings.c_str() + offset);
      if (!topic.empty()) {
        contexts_.emplace_back(static_cast<std::int32_t>(LoadU32(p + at)), NormalTopic(topic));
      }
    }
  }
  // chmlib takes a plain function pointer, so the lambda captures nothing and gets `topics_`
  // through the context argument.
  chm_enumerate(
      chm_->handle, CHM_ENUMERATE_ALL,
      [](chmFile*, chmUnitInfo* ui, void* ctx) {
        const std::string name(ui->path);
        if (EndsWithNoCase(name, ".htm") || EndsWithNoCase(name, ".html")) {
          static_cast<std::vector<std::string>*>(ctx)->push_back(name);
        }
        return CHM_ENUMERATOR_CONTINUE;
      },
      &topics_);
  // Gives the fallback default topic and equal search hits a fixed order, whatever order the file
  // lists its objects in.
  std::sort(topics_.begin(), topics_.end());
  if (!contents_file_.empty()) contents_ = ReadSitemap(contents_file_);
  if (!index_file_.empty()) index_ = ReadSitemap(index_file_);
  // Files without a system block still show: their first page or contents entry.
  if (default_topic_.empty()) {
    // The first contents entry may be a heading with no page; then the first topic is used.
    if (!contents_.empty() && !contents_[0].locals.empty()) {
      default_topic_ = contents_[0].locals[0];
    } else if (!topics_.empty()) {
      default_topic_ = topics_[0];
    }
  }
  return true;
}

bool HelpFile::Has(const std::string& object) const {
  chmUnitInfo ui{};
  return chm_resolve_object(chm_->handle, NormalTopic(object).c_str(), &ui) ==
         CHM_RESOLVE_SUCCESS;
}

bool HelpFile::Read(const std::string& object, std::string* bytes) const {
  chmUnitInfo ui{};
  // Internal names keep their '#', which NormalTopic would take for the start of a fragment,
  // turning "/#SYSTEM" into "/".
  const std::string name = object.rfind("/#", 0) == 0 ? object : NormalTopic(object);
  if (chm_resolve_object(chm_->handle, name.c_str(), &ui) != CHM_RESOLVE_SUCCESS) return false;
  // The length comes from the file, so it is limited before memory is set aside for it. A
  // compressed object may rightly be longer than the file.
  if (ui.length > kMaxObject || (ui.space == CHM_UNCOMPRESSED && ui.length > file_size_)) {
    return false;
  }
  bytes->assign(ui.length, '\0');
  if (ui.length == 0) return true;
  const LONGINT64 got = chm_retrieve_object(
      chm_->handle, &ui, reinterpret_cast<unsigned char*>(bytes->data()), 0,
      static_cast<LONGINT64>(ui.length));
  // A short read counts as failure, and no partial bytes are left for the caller.
  if (got != static_cast<LONGINT64>(ui.length)) {
    bytes->clear();
    return false;
  }
  return true;
}

// An absent topic and an empty one both give "".
std::string HelpFile::TopicText(const std::string& topic) const {
  std::string bytes;
  if (!Read(topic, &bytes)) return {};
  return ValidUtf8(bytes) ? bytes : base::Cp1252ToUtf8(bytes);
}

// The first entry wins if a number is listed twice; "" means that none matches.
std::string HelpFile::ContextTopic(std::int32_t context) const {
  for (const auto& [number, topic] : contexts_) {
    if (number == context) return topic;
  }
  return {};
}

std::vector<HelpEntry> HelpFile::ReadSitemap(const std::string& object) const {
  std::string bytes;
  if (!Read(object, &bytes)) return {};
  std::vector<HelpEntry> entries =
      ParseSitemap(ValidUtf8(bytes) ? bytes : base::Cp1252ToUtf8(bytes));
  for (HelpEntry& e : entries) {
    // Puts the links in the same form as `topics_`, so the two can be compared directly.
    for (std::string& local : e.locals) local = NormalTopic(local);
  }
  return entries;
}

void HelpFile::BuildSearchIndex() const {
  auto index = std::make_shared<SearchIndex>();
  for (const std::string& topic : topics_) {
    std::string title;
    const std::string text = VisibleText(TopicText(topic), &title);
    std::map<std::string, int> counts;
    // VisibleText leaves the title out of the text, so it is added here to make its words
    // searchable.
    for (const std::string& w : Words(text + " " + title)) ++counts[w];
    index->titles[topic] = title.empty() ? topic : title;
    index->topics.emplace_back(topic, std::move(counts));
  }
  search_ = std::move(index);
}

// A topic must contain each word of the query, at least as the beginning of one of its own words.
// The score adds up the matches: "print" against print 2 times and printer 3 times gives 5.
std::vector<HelpSearchHit> HelpFile::Search(const std::string& query) const {
  const std::vector<std::string> wanted = Words(query);
  if (wanted.empty()) return {};
  if (!search_) BuildSearchIndex();
  std::vector<HelpSearchHit> hits;
  for (const auto& [topic, counts] : search_->topics) {
    int score = 0;
    bool all = true;
    for (const std::string& w : wanted) {
      int found = 0;
      // lower_bound lands on the first word not before `w`, and words starting with `w` follow it
      // without a gap, so the loop can stop at the first that does not.
      for (auto it = counts.lower_bound(w); it != counts.end() && it->first.rfind(w, 0) == 0;
           ++it) {
        found += it->second;
      }
      if (found == 0) {
        all = false;
        break;
      }
      score += found;
    }
    if (all) hits.push_back({topic, search_->titles.at(topic), score});
  }
  // Stable, so that hits with equal scores stay in topic order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const HelpSearchHit& a, const HelpSearchHit& b) { return a.score > b.score; });
  return hits;
}

// Makes one flat list from nested lists of sitemap objects; the nesting survives as each entry's
// depth. An entry is gathered from the param tags between an object tag and its end tag.
std::vector<HelpEntry> ParseSitemap(const std::string& text) {
  std::vector<HelpEntry> entries;
  int depth = -1;  // the outer <UL> makes the top level 0
  bool in_object = false;
  HelpEntry cur;
  size_t i = 0;
  while ((i = text.find('<', i)) != std::string::npos) {
    const size_t close = text.find('>', i);
    if (close == std::string::npos) break;
    const std::string_view tag(text.data() + i + 1, close - i - 1);
    // Seven characters are enough for the longest tag compared, "/object".
    const std::string lower = Lower(tag.substr(0, std::min<size_t>(tag.size(), 7)));
    i = close + 1;
    if (lower.rfind("ul", 0) == 0 && (lower.size() == 2 || lower[2] == ' ')) {
      ++depth;
    } else if (lower.rfind("/ul", 0) == 0) {
      // Surplus end tags stop at -1, so a following list is still level 0.
      depth = std::max(-1, depth - 1);
    } else if (lower.rfind("object", 0) == 0) {
      in_object = base::EqualsNoCase(Attribute(tag, "type"), "text/sitemap");
      cur = HelpEntry{};
      cur.depth = std::max(0, depth);
    } else if (lower.rfind("/object", 0) == 0) {
      // An object without a name is dropped, as is one of another type.
      if (in_object && !cur.name.empty()) entries.push_back(cur);
      in_object = false;
    } else if (in_object && lower.rfind("param", 0) == 0) {
      const std::string name = Lower(Attribute(tag, "name"));
      const std::string value = Attribute(tag, "value");
      // The first name is the entry's own; later ones in the same object are ignored, while each
      // local link is collected.
      if (name == "name" && cur.name.empty()) cur.name = value;
      if (name == "local") cur.locals.push_back(value);
    }
  }
  return entries;
}

// Writing ------------------------------------------------------------------------------

namespace {

void PutU64(std::string& s, std::uint64_t v) {
  PutU32(s, static_cast<std::uint32_t>(v));
  PutU32(s, static_cast<std::uint32_t>(v >> 32));
}
// The counterpart of ReadEncInt. Groups are split off lowest first and written highest first: 300
// is 2 * 128 + 44 and becomes 0x82 0x2c. Zero still writes one byte, which is why the loop tests
// at its end.
void PutEncInt(std::string& s, std::uint64_t v) {
  char buf[10];
  int n = 0;
  do {
    buf[n++] = static_cast<char>(v & 0x7f);
    v >>= 7;
  } while (v != 0);
  while (n > 1) s += static_cast<char>(buf[--n] | 0x80);
  s += buf[0];
}
void PutGuid(std::string& s, const unsigned char (&g)[16]) {
  s.append(reinterpret_cast<const char*>(g), 16);
}

constexpr unsigned char kGuidItsf1[16] = {0x10, 0xfd, 0x01, 0x7c, 0xaa, 0x7b, 0xd0, 0x11,
                                          0x9e, 0x0c, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec};
constexpr unsigned char kGuidItsf2[16] = {0x11, 0xfd, 0x01, 0x7c, 0xaa, 0x7b, 0xd0, 0x11,
                                          0x9e, 0x0c, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec};
constexpr unsigned char kGuidItsp[16] = {0x6a, 0x92, 0x02, 0x5d, 0x2e, 0x21, 0xd0, 0x11,
                                         0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec};

// Writes the record form Load reads. `data` may be at most 65535 bytes, since the length has 16
// bits.
void SystemRecord(std::string& s, unsigned code, const std::string& data) {
  s += static_cast<char>(code & 0xff);
  s += static_cast<char>(code >> 8);
  s += static_cast<char>(data.size() & 0xff);
  s += static_cast<char>(data.size() >> 8);
  s += data;
}

// Topics are stored without their leading slash; NormalTopic puts it back on reading.
std::string Bare(const std::string& topic) {
  return topic.rfind('/', 0) == 0 ? topic.substr(1) : topic;
}

}  // namespace

// The fields in the order CheckLayout reads them. `start` counts from the beginning of the
// section's content, not of the file.
void AppendHelpDirectoryEntry(std::string& listing, const std::string& name, int section,
                              std::uint64_t start, std::uint64_t length) {
  PutEncInt(listing, name.size());
  listing += name;
  PutEncInt(listing, static_cast<std::uint64_t>(section));
  PutEncInt(listing, start);
  PutEncInt(listing, length);
}

// One listing chunk holds everything; it grows for large sets rather than needing an
// index tree. Two bytes at its end count the entries.
std::string HelpListingChunk(const std::string& listing, std::size_t count) {
  // For a listing of 5000 bytes, 20 + 5000 + 2 exceeds 4096, so the chunk becomes 8192.
  std::uint32_t chunk = 0x1000;
  while (chunk < 0x14 + listing.size() + 2) chunk *= 2;
  std::string pmgl = "PMGL";
  // Everything behind the entries counts as free, the closing entry count included; otherwise a
  // reader would take the padding for entries. In the 8192-byte case this is 3172.
  PutU32(pmgl, static_cast<std::uint32_t>(chunk - 0x14 - listing.size()));
  PutU32(pmgl, 0);
  // These are the links to the previous and next chunk; all ones reads back as -1, which ends the
  // chain.
  PutU32(pmgl, 0xffffffffu);
  PutU32(pmgl, 0xffffffffu);
  pmgl += listing;
  pmgl.resize(chunk, '\0');
  pmgl[chunk - 2] = static_cast<char>(count & 0xff);
  pmgl[chunk - 1] = static_cast<char>((count >> 8) & 0xff);
  return pmgl;
}

bool WriteHelpFile(const std::string& path, const HelpFileSource& source, std::string* problem) {
  // Keeps the directory sorted without regard to case. Two source files whose names differ in case
  // alone share one entry, and the later one's bytes are used.
  std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> objects(
      [](const std::string& a, const std::string& b) { return base::CompareNoCase(a, b) < 0; });
  for (const auto& [name, bytes] : source.files) objects[HelpFile::NormalTopic(name)] = bytes;

  std::string system;
  PutU32(system, 3);
  if (!source.contents_file.empty()) SystemRecord(system, 0, Bare(source.contents_file) + '\0');
  if (!source.index_file.empty()) SystemRecord(system, 1, Bare(source.index_file) + '\0');
  if (!source.default_topic.empty()) SystemRecord(system, 2, Bare(source.default_topic) + '\0');
  SystemRecord(system, 3, source.title + '\0');
  std::string lcid;
  PutU32(lcid, source.lcid);
  // Load takes the language from the first four bytes of this record and passes over the padding.
  lcid.append(32, '\0');
  SystemRecord(system, 4, lcid);
  // Stored under its literal name, because NormalTopic would cut it at the '#'.
  objects["/#SYSTEM"] = system;

  if (!source.contexts.empty()) {
    // The leading NUL keeps offset 0 for the empty string, which Load treats as no topic.
    std::string strings(1, '\0'), ivb;
    PutU32(ivb, static_cast<std::uint32_t>(source.contexts.size() * 8));
    for (const auto& [number, topic] : source.contexts) {
      PutU32(ivb, static_cast<std::uint32_t>(number));
      // The offset is taken before the topic is appended. With "a.htm" and "b.htm" the offsets are
      // 1 and 7.
      PutU32(ivb, static_cast<std::uint32_t>(strings.size()));
      strings += Bare(HelpFile::NormalTopic(topic)) + '\0';
    }
    objects["/#IVB"] = ivb;
    objects["/#STRINGS"] = strings;
  }

  // Content section 0: the objects one after the other; the directory lists them.
  std::string content, listing;
  AppendHelpDirectoryEntry(listing, "/", 0, 0, 0);
  for (const auto& [name, bytes] : objects) {
    // The content size before appending is the object's start, so the entry must be written first.
    AppendHelpDirectoryEntry(listing, name, 0, content.size(), bytes.size());
    content += bytes;
  }
  // The extra one is the "/" entry, which is not in `objects`.
  const std::string pmgl = HelpListingChunk(listing, objects.size() + 1);
  const auto chunk = static_cast<std::uint32_t>(pmgl.size());

  // The fields up to the chunk must add up to exactly 0x54 bytes, the length given in the header
  // and the place where CheckLayout looks for the first chunk.
  std::string dir = "ITSP";
  PutU32(dir, 1);
  PutU32(dir, 0x54);
  PutU32(dir, 0x0a);
  PutU32(dir, chunk);
  PutU32(dir, 2);
  PutU32(dir, 1);            // depth: listing chunks only
  PutU32(dir, 0xffffffffu);  // no index chunk
  PutU32(dir, 0);            // first listing chunk
  PutU32(dir, 0);            // last listing chunk
  PutU32(dir, 0xffffffffu);
  PutU32(dir, 1);  // chunks
  PutU32(dir, source.lcid);
  PutGuid(dir, kGuidItsp);
  PutU32(dir, 0x54);
  PutU32(dir, 0xffffffffu);
  PutU32(dir, 0xffffffffu);
  PutU32(dir, 0xffffffffu);
  dir += pmgl;

  // The header takes 0x60 bytes and the block after it 0x18, so the directory starts at 0x78. With
  // one 4096-byte chunk it is 0x1054 long, and the content starts at 0x10cc.
  const std::uint64_t section0 = 0x60, section0_len = 0x18;
  const std::uint64_t dir_offset = section0 + section0_len;
  const std::uint64_t data_offset = dir_offset + dir.size();
  const std::uint64_t total = data_offset + content.size();
  std::string out = "ITSF";
  PutU32(out, 3);
  PutU32(out, 0x60);
  PutU32(out, 1);
  PutU32(out, 0);  // timestamp: none, so builds are reproducible
  PutU32(out, source.lcid);
  PutGuid(out, kGuidItsf1);
  PutGuid(out, kGuidItsf2);
  PutU64(out, section0);
  PutU64(out, section0_len);
  PutU64(out, dir_offset);
  PutU64(out, dir.size());
  PutU64(out, data_offset);
  // Starts the 0x18-byte block announced by `section0_len`; it carries the size of the whole file.
  PutU32(out, 0x01fe);
  PutU32(out, 0);
  PutU64(out, total);
  PutU32(out, 0);
  PutU32(out, 0);
  out += dir;
  out += content;
  // A base::Error from writing becomes a false return with its message; other exceptions pass
  // through to the caller.
  try {
    base::WriteFileAtomic(path, out);
  } catch (const base::Error& e) {
    if (problem != nullptr) *problem = e.what();
    return false;
  }
  return true;
}

}  // namespace mdv::platform
