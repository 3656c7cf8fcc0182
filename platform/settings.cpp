/*
 * Stores text values by application, section and key, in memory or in one text file per
 * application. Both stores keep their data in AppTree, which finds names by folded key and lists
 * them in the order of their first save. In the file store a read or change first goes through
 * Sync, which compares the file with what was last seen and reads it again if it differs. A change
 * then updates the tree, and Write replaces the whole file with it. File trouble is turned into
 * text for LastProblem while the tree goes on serving values, and a damaged file is kept under a
 * second name before it is replaced or removed.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <unordered_map>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/text_case.h"

namespace mdv::platform {

namespace {

// ---- UTF-8 and names ---------------------------------------------------------

// Length of the well-formed UTF-8 sequence at s[i] (no overlong forms, no surrogates,
// nothing past U+10FFFF), or 0 when the byte there does not start one.
std::size_t Utf8Length(std::string_view s, std::size_t i, char32_t* cp) {
  // Reads bytes as unsigned so the range tests below work where char is signed. The caller must
  // pass an `i` inside the text.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  std::size_t n = 0;
  char32_t v = 0;
  char32_t min = 0;
  // The lead byte fixes the length, its own payload bits and the smallest code point that needs
  // this length. C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF.
  // For C3 A9, v starts at 3 and becomes (3 << 6) | 0x29 = 0xE9, so the length is 2.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, v = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, v = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, v = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before the loop would read past it.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(k) & 0x3F);
  }
  // `min` catches overlong forms that the lead byte lets through: E0 80 80 gives 0, which is below
  // 0x800. `*cp` is written only on success.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

// The comparison key of a name: the project's one case rule, so settings match names
// the way collections and member lookups do. Its ASCII part also names the settings
// files, so that part must never change.
std::string Fold(std::string_view s) { return base::FoldCase(s); }

// ---- The settings of one application ------------------------------------------------

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

// Named, not anonymous: the stores' Impls hold it.
namespace detail {

// The settings of one application. The hash maps give lookup by folded name but no order, so
// sections and values also carry a number from one shared counter, and listings sort by it.
class AppTree {
 public:
  // The pointer leads into the tree and is good until that value is erased or the tree is cleared
  // or replaced. Null means the section or key is missing; a stored empty value is found like any
  // other.
  const std::string* Find(std::string_view section, std::string_view key) const {
    const auto s = sections_.find(Fold(section));
    if (s == sections_.end()) return nullptr;
    const auto v = s->second.values.find(Fold(key));
    return v == s->second.values.end() ? nullptr : &v->second.value;
  }

  // Lets a section without values exist, so an empty section read from a file is still there after
  // the next write.
  void AddSection(std::string_view section) { SectionFor(section); }

  // True when something changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = SectionFor(section);
    auto [it, added] = s.values.try_emplace(Fold(key));
    // Compared byte for byte; false lets the file store skip a write. A new key counts as a change
    // even when its value is empty.
    if (!added && it->second.value == value) return false;
    if (added) {
      // Set once only: saving "Width" and then "WIDTH" keeps the name "Width" and its place, and
      // changes just the value.
      it->second.name = key;
      it->second.order = next_order_++;
    }
    it->second.value = value;
    return true;
  }

  // The section stays even when its last key goes. A key saved again later counts as new, with a
  // new spelling and a place at the end.
  bool EraseKey(std::string_view section, std::string_view key) {
    const auto s = sections_.find(Fold(section));
    return s != sections_.end() && s->second.values.erase(Fold(key)) > 0;
  }

  bool EraseSection(std::string_view section) { return sections_.erase(Fold(section)) > 0; }

  bool Clear() {
    const bool had = !sections_.empty();
    // The order counter is not reset; only the relation between numbers matters, not where they
    // start.
    sections_.clear();
    return had;
  }

  Pairs List(std::string_view section) const {
    Pairs out;
    const auto s = sections_.find(Fold(section));
    if (s == sections_.end()) return out;
    for (const Value* v : Ordered(s->second.values)) out.emplace_back(v->name, v->value);
    return out;
  }

  // Visits sections and their values in the order they were first saved.
  template <class SectionFn, class ValueFn>
  void Visit(SectionFn on_section, ValueFn on_value) const {
    // Sorts pointers rather than copies, so the callbacks must not change the tree while they are
    // being called.
    std::vector<const Section*> sections;
    for (const auto& entry : sections_) sections.push_back(&entry.second);
    std::sort(sections.begin(), sections.end(),
              [](const Section* a, const Section* b) { return a->order < b->order; });
    for (const Section* s : sections) {
      on_section(s->name);
      for (const Value* v : Ordered(s->values)) on_value(v->name, v->value);
    }
  }

 private:
  struct Value {
    std::string name;  // spelling of the first save
    std::string value;
    std::uint64_t order = 0;
  };
  struct Section {
    std::string name;
    std::uint64_t order = 0;
    std::unordered_map<std::string, Value> values;  // by folded name
  };

  static std::vector<const Value*> Ordered(const std::unordered_map<std::string, Value>& m) {
    std::vector<const Value*> out;
    out.reserve(m.size());
    for (const auto& entry : m) out.push_back(&entry.second);
    std::sort(out.begin(), out.end(),
              [](const Value* a, const Value* b) { return a->order < b->order; });
    return out;
  }

  // Finds or creates the section; the first caller's spelling becomes its name. The reference
  // survives later insertions, as unordered_map does not move its elements.
  Section& SectionFor(std::string_view section) {
    auto [it, added] = sections_.try_emplace(Fold(section));
    if (added) {
      it->second.name = section;
      it->second.order = next_order_++;
    }
    return it->second;
  }

  std::unordered_map<std::string, Section> sections_;  // by folded name
  std::uint64_t next_order_ = 0;
};

}  // namespace detail

namespace {

using detail::AppTree;

// ---- File format ----------------------------------------------------------------------

void AppendHex(unsigned char c, std::string& out) {
  // Two capital digits, high half first: 0x3D becomes \x3D.
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Escapes what would break the line structure, and bytes that are not UTF-8 so the file
// stays valid UTF-8 text. Names also escape the characters that delimit them.
std::string Escape(std::string_view s, bool name) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    const std::size_t n = Utf8Length(s, i, &cp);
    // One bad byte is escaped by itself and the scan resumes at the next, so valid text after it
    // is still recognised.
    if (n == 0) {
      AppendHex(c, out);
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // In a name, '=' would end the key early, brackets would look like a section header, and a
        // leading ';' or '#' would turn the line into a comment. The key a=b is written a\x3Db; a
        // value keeps its '=' because Parse splits at the first one.
        if (c < 0x20 || c == 0x7F ||
            (name && (c == '=' || c == '[' || c == ']' || (i == 0 && (c == ';' || c == '#'))))) {
          AppendHex(c, out);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out;
}

// Accepts small letters too, although AppendHex writes capitals; -1 marks anything else.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes Escape. When it returns false, `out` holds the part decoded so far and is not to be used.
bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    // Steps onto the character after the backslash; a backslash at the very end has none and is an
    // error.
    if (++i == s.size()) return false;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // `i` stands on the 'x' and both digits must lie inside the text: in \x3D, of size 4, i is
        // 1 and i + 2 is 3, the last valid index.
        if (i + 2 >= s.size()) return false;
        const int hi = HexDigit(s[i + 1]);
        const int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        // Yields one raw byte, which need not be UTF-8; this is how bytes that Escape could not
        // write as text come back.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// The first line names the application in a comment, which Parse skips. Sections and keys go out
// in first-save order and Parse adds them in file order, so the order survives a reload.
std::string Serialize(const AppTree& tree, std::string_view app) {
  std::string out = "; " + Escape(app, true) + "\n";
  tree.Visit(
      [&](const std::string& section) { out += "\n[" + Escape(section, true) + "]\n"; },
      [&](const std::string& key, const std::string& value) {
        out += Escape(key, true);
        out += '=';
        out += Escape(value, false);
        out += '\n';
      });
  return out;
}

// Reads a settings file. On failure `why` tells what is wrong and where, and `tree` is
// not to be used.
bool Parse(std::string_view bytes, AppTree& tree, std::string& why) {
  // Skips a UTF-8 byte order mark, which would otherwise hide the first character of the first
  // line.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Every line is written with its newline: a file without one at the end was cut.
  if (!bytes.empty() && bytes.back() != '\n') {
    why = "the file ends in the middle of a line";
    return false;
  }
  // A flag rather than a test for an empty name, because "[]" is a valid header for the section
  // with the empty name.
  bool in_section = false;
  std::string section;
  std::string key;
  std::string value;
  std::size_t line_no = 0;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    const std::string where = "line " + std::to_string(line_no) + ": ";
    // Accepts CRLF line ends. No data is lost, since Escape writes a carriage return in a value as
    // \r.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Checks the raw line, comments included, before escapes are decoded, so escaped control
    // characters pass while literal ones other than tab do not.
    for (std::size_t i = 0; i < line.size();) {
      char32_t cp = 0;
      const std::size_t n = Utf8Length(line, i, &cp);
      if (n == 0) {
        why = where + "not UTF-8 text";
        return false;
      }
      if ((cp < 0x20 && cp != '\t') || cp == 0x7F) {
        why = where + "control character in the text";
        return false;
      }
      i += n;
    }
    // Comments and blank lines do not enter the tree, so they are gone after the next write.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // Nothing is trimmed: a space after the ']' makes the line an error.
      if (line.size() < 2 || line.back() != ']') {
        why = where + "section name without ']'";
        return false;
      }
      if (!Unescape(line.substr(1, line.size() - 2), section)) {
        why = where + "bad escape sequence";
        return false;
      }
      // A header that appears twice, even in another case, continues the same section.
      tree.AddSection(section);
      in_section = true;
      continue;
    }
    if (!in_section) {
      why = where + "value before the first section";
      return false;
    }
    // The first '=' splits the line: a=b=c gives key a and value b=c. Spaces around it belong to
    // the key and the value.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      why = where + "no '=' in the line";
      return false;
    }
    if (!Unescape(line.substr(0, eq), key) || !Unescape(line.substr(eq + 1), value)) {
      why = where + "bad escape sequence";
      return false;
    }
    // If a key is repeated in its section, the last value wins but the first spelling and place
    // stay.
    tree.Set(section, key, value);
  }
  return true;
}

// ---- File helpers -----------------------------------------------------------------------

std::string ErrnoText(int err) { return std::strerror(err); }

// "a%2Fb" for "a/b": names become safe, unique file names.
std::string FileNameFor(std::string_view folded_app) {
  if (folded_app.empty()) return "%";  // never produced otherwise: '%' is always escaped
  std::string out;
  for (std::size_t i = 0; i < folded_app.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(folded_app[i]);
    // Escaping '%' itself keeps the mapping unique: "a%2Fb" becomes a%252Fb and cannot meet the
    // name made for "a/b". Escaping a leading dot avoids hidden files and turns ".." into "%2E.".
    if (c == '/' || c == '%' || c == '\\' || c < 0x20 || c == 0x7F || (i == 0 && c == '.')) {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// mkdir -p, new folders private to the user.
bool MakeFolders(const std::string& folder, std::string& why) {
  // Starts at 1 to step over the root slash. For "/a/b/" it tries "/a", "/a/b" and then the whole
  // string, where EEXIST is expected.
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos < folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      why = "cannot create " + part + ": " + ErrnoText(errno);
      return false;
    }
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the result is checked once
  // at the end. stat follows links, so a link to a folder is accepted.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = folder + " is not a folder";
    return false;
  }
  return true;
}

bool ReadAll(const std::string& path, std::string& bytes, std::string& why) {
  return base::ReadRegularFile(path, bytes, why) == 0;
}

}  // namespace

namespace detail {

// Tells whether a file is still the one last seen: device and inode change when another file takes
// its place, size and time when it is edited in place.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileId&) const = default;
};

}  // namespace detail

namespace {

using detail::FileId;

FileId IdOf(const struct stat& st) {
  return FileId{st.st_dev, st.st_ino, st.st_size,
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Puts a second name on a damaged file, "<file>.corrupt" or the first free
// "<file>.corrupt.N", so it survives being replaced. A hard link needs no read access;
// where links are refused, the bytes read earlier are copied instead.
bool KeepDamaged(const std::string& path, const std::string& raw, std::string& kept,
                 std::string& why) {
  // Tries ".corrupt", then ".corrupt.2" and so on up to ".corrupt.100".
  for (int n = 1; n <= 100; ++n) {
    const std::string name = path + ".corrupt" + (n > 1 ? "." + std::to_string(n) : "");
    // link fails with EEXIST rather than replacing a file, so earlier copies are never
    // overwritten.
    if (::link(path.c_str(), name.c_str()) == 0) {
      kept = name;
      return true;
    }
    if (errno == EEXIST) continue;
    why = ErrnoText(errno);
    // Without bytes there is nothing to copy, as when the file could not be read; `why` keeps the
    // reason the link failed.
    if (raw.empty()) return false;
    // O_EXCL gives the same promise as link: if the name was taken in the meantime, the loop moves
    // on to the next number.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      why = ErrnoText(errno);
      return false;
    }
    const bool ok = ::write(fd, raw.data(), raw.size()) == static_cast<ssize_t>(raw.size());
    why = ok ? "" : ErrnoText(errno);
    // close can report a write error that came late, so it counts as well. An incomplete copy is
    // removed, and the false result makes the callers leave the original in place.
    if (::close(fd) != 0 || !ok) {
      ::unlink(name.c_str());
      return false;
    }
    kept = name;
    return true;
  }
  why = "too many earlier copies";
  return false;
}

}  // namespace

// ---- MemorySettingsStore ---------------------------------------------------------------

struct MemorySettingsStore::Impl {
  std::unordered_map<std::string, AppTree> apps;  // by folded name

  // Looks up without creating, so reading from an unknown application adds no entry.
  const AppTree* Find(const std::string& app) const {
    const auto it = apps.find(Fold(app));
    return it == apps.end() ? nullptr : &it->second;
  }
};

MemorySettingsStore::MemorySettingsStore() : impl_(std::make_unique<Impl>()) {}
MemorySettingsStore::~MemorySettingsStore() = default;

std::string MemorySettingsStore::Get(const std::string& app, const std::string& section,
                                     const std::string& key,
                                     const std::string& default_value) {
  const AppTree* tree = impl_->Find(app);
  const std::string* value = tree != nullptr ? tree->Find(section, key) : nullptr;
  return value != nullptr ? *value : default_value;
}

void MemorySettingsStore::Save(const std::string& app, const std::string& section,
                               const std::string& key, const std::string& value) {
  // The first save for an application creates its tree here.
  impl_->apps[Fold(app)].Set(section, key, value);
}

void MemorySettingsStore::DeleteKey(const std::string& app, const std::string& section,
                                    const std::string& key) {
  const auto it = impl_->apps.find(Fold(app));
  if (it != impl_->apps.end()) it->second.EraseKey(section, key);
}

void MemorySettingsStore::DeleteSection(const std::string& app, const std::string& section) {
  const auto it = impl_->apps.find(Fold(app));
  if (it != impl_->apps.end()) it->second.EraseSection(section);
}

void MemorySettingsStore::DeleteApplication(const std::string& app) {
  impl_->apps.erase(Fold(app));
}

Pairs MemorySettingsStore::GetAllSettings(const std::string& app, const std::string& section) {
  const AppTree* tree = impl_->Find(app);
  return tree != nullptr ? tree->List(section) : Pairs{};
}

// ---- FileSettingsStore -------------------------------------------------------------------

struct FileSettingsStore::Impl {
  // What is remembered of one application between calls: its values, the file they were last
  // matched with, and whether that file was unusable or is behind the tree.
  struct AppState {
    AppTree tree;
    bool loaded = false;
    bool exists = false;   // the file was there when last read or written
    FileId id;             // ... and looked like this
    bool damaged = false;  // the file there could not be used; keep it before replacing
    std::string damage;    // why
    std::string raw;       // its bytes, when they could be read
    bool dirty = false;    // the tree holds changes the file lacks
  };

  // Empty, or ending in '/', which the constructor sees to and PathOf relies on.
  std::string folder;
  std::unordered_map<std::string, AppState> apps;  // by folded name
  std::string last_problem;

  // Folded first, so spellings of a name that differ only in case share one file.
  std::string PathOf(const std::string& app) const {
    return folder + FileNameFor(Fold(app)) + ".ini";
  }

  // Brings the state of `app` up to date with its file and starts a call's report.
  AppState& Sync(const std::string& app) {
    last_problem.clear();
    AppState& st = apps[Fold(app)];
    // Without a folder the tree is never dropped, so the store goes on as if it were in memory and
    // reports that on each call.
    if (folder.empty()) {
      last_problem = "No folder for the settings could be found; they are kept in memory";
      st.loaded = true;
      return st;
    }
    const std::string path = PathOf(app);
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0) {
      const int err = errno;
      // ENOENT and ENOTDIR mean there is no file. Any other error says nothing about its contents,
      // so the values already held stay in use.
      if (err != ENOENT && err != ENOTDIR) {
        last_problem = "Cannot read the settings file " + path + ": " + ErrnoText(err);
        st.loaded = true;
        return st;
      }
      // Removed by someone else since we read it: what it held is gone.
      if (st.exists) st = AppState{};
      // If no file had been seen before, the tree is kept, and with it any changes that could not
      // be written yet.
      st.loaded = true;
      return st;
    }
    const FileId id = IdOf(sb);
    if (st.loaded && st.exists && st.id == id) {
      // The report was cleared above, so known damage is told again on each call, not just on the
      // one that read the file.
      if (st.damaged) last_problem = st.damage;
      return st;
    }
    // The file is new to us or has changed: its contents win, and what the tree held, unsaved
    // changes included, is dropped.
    st = AppState{};
    st.loaded = true;
    st.exists = true;
    // Taken from the stat made before the read, so a change during the read shows as a difference
    // next time.
    st.id = id;
    std::string bytes;
    std::string why;
    if (!ReadAll(path, bytes, why)) {
      // `raw` stays empty here, so KeepDamaged can only set this file aside by a link.
      st.damaged = true;
      st.damage = "Cannot read the settings file " + path + " (" + why + "); defaults are used";
    } else if (!Parse(bytes, st.tree, why)) {
      // Parse may have stored some values before it met the error; they are dropped so that
      // defaults apply throughout.
      st.tree = AppTree{};
      st.damaged = true;
      st.damage = "The settings file " + path + " is damaged (" + why + "); defaults are used";
      st.raw = std::move(bytes);
    }
    last_problem = st.damage;
    return st;
  }

  // Sets the failure of a write; the tree keeps the change for this run.
  void Unsaved(AppState& st, const std::string& why) {
    // Marks the tree as ahead of the file, so the next save or delete of a key or section tries
    // the write again even if it changes nothing.
    st.dirty = true;
    last_problem = why + "; the change is kept only until the program ends";
  }

  // Replaces the application's file with the tree.
  void Write(const std::string& app, AppState& st) {
    if (folder.empty()) return Unsaved(st, "No folder for the settings could be found");
    const std::string path = PathOf(app);
    std::string why;
    if (!MakeFolders(folder, why)) return Unsaved(st, "Cannot save the settings: " + why);
    std::string note;
    // A damaged file must have its second name before anything replaces it. If that fails, the
    // file stays untouched and the change lives in the tree alone.
    if (st.damaged && st.exists) {
      std::string kept;
      if (!KeepDamaged(path, st.raw, kept, why)) {
        return Unsaved(st, st.damage + ", and it could not be kept aside (" + why +
                               "), so it was not replaced");
      }
      note = st.damage + "; it has been kept as " + kept + " and replaced";
      // Kept under the other name: the new file starts afresh rather than taking over
      // the damaged one's permissions (an unreadable file is refused as read-only).
      ::unlink(path.c_str());
      st.exists = false;  // a failed write below keeps the change for the next save
      // Cleared so that a retry after a failed write does not try to set aside a file that has
      // already been moved.
      st.damaged = false;
      st.raw.clear();
    }
    // The writer's exceptions end here and become a report, so a failed save does not throw them
    // at the caller.
    try {
      base::WriteFileAtomic(path, Serialize(st.tree, app));
    } catch (const std::exception& e) {
      return Unsaved(st, std::string("Cannot save the settings: ") + e.what());
    }
    st.dirty = false;
    struct stat sb {};
    // Records the identity of the file just written, so the next Sync does not take our own write
    // for a change from outside.
    st.exists = ::stat(path.c_str(), &sb) == 0;
    if (st.exists) {
      st.id = IdOf(sb);
    } else {
      st.loaded = false;  // gone already: read again next time
    }
    // Replaces the damage text left by Sync: empty after a plain save, or the note on where the
    // damaged file went.
    last_problem = note;
  }
};

FileSettingsStore::FileSettingsStore(std::string folder) : impl_(std::make_unique<Impl>()) {
  // The default may be empty too; the store then works without files. The slash is added only to a
  // non-empty path, since "/" alone would mean the root folder.
  if (folder.empty()) folder = DefaultSettingsFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  impl_->folder = std::move(folder);
}

FileSettingsStore::~FileSettingsStore() = default;

const std::string& FileSettingsStore::folder() const { return impl_->folder; }

std::string FileSettingsStore::FilePath(const std::string& app) const {
  return impl_->PathOf(app);
}

std::string FileSettingsStore::Get(const std::string& app, const std::string& section,
                                   const std::string& key, const std::string& default_value) {
  // Sync runs even for a read, so edits by other programs are seen without a restart, at the cost
  // of a stat per call.
  const std::string* value = impl_->Sync(app).tree.Find(section, key);
  return value != nullptr ? *value : default_value;
}

void FileSettingsStore::Save(const std::string& app, const std::string& section,
                             const std::string& key, const std::string& value) {
  Impl::AppState& st = impl_->Sync(app);
  // Set must stand before `dirty`: the other way round, short-circuiting would skip the change
  // whenever an earlier write was still owed.
  if (st.tree.Set(section, key, value) || st.dirty) impl_->Write(app, st);
}

void FileSettingsStore::DeleteKey(const std::string& app, const std::string& section,
                                  const std::string& key) {
  Impl::AppState& st = impl_->Sync(app);
  if (st.tree.EraseKey(section, key) || st.dirty) impl_->Write(app, st);
}

void FileSettingsStore::DeleteSection(const std::string& app, const std::string& section) {
  Impl::AppState& st = impl_->Sync(app);
  if (st.tree.EraseSection(section) || st.dirty) impl_->Write(app, st);
}

void FileSettingsStore::DeleteApplication(const std::string& app) {
  Impl::AppState& st = impl_->Sync(app);
  st.tree.Clear();
  st.dirty = false;
  // With no file there is nothing to remove; clearing the tree was enough.
  if (!st.exists) return;
  const std::string path = impl_->PathOf(app);
  std::string why;
  if (st.damaged) {
    std::string kept;
    // As in Write, the damaged file is removed only once it has a second name.
    if (!KeepDamaged(path, st.raw, kept, why)) {
      impl_->last_problem = st.damage + ", and it could not be kept aside (" + why +
                            "), so it was not removed";
      return;
    }
    impl_->last_problem = st.damage + "; it has been kept as " + kept + " and removed";
  }
  // ENOENT means that someone else removed the file first, which is the result wanted.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    impl_->last_problem = "Cannot remove the settings file " + path + ": " + ErrnoText(errno);
    return;
  }
  // Forgets the old file, so the next Sync does not look for it and a later save starts a new one.
  st = Impl::AppState{};
  st.loaded = true;
}

Pairs FileSettingsStore::GetAllSettings(const std::string& app, const std::string& section) {
  return impl_->Sync(app).tree.List(section);
}

// Tells about the latest call that went through Sync, which clears it at the start; empty means
// there was nothing to report.
std::string FileSettingsStore::LastProblem() const { return impl_->last_problem; }

// ---- Locations and the current store ----------------------------------------------------

std::string DefaultSettingsFolder() {
  // Relative paths count as unset, since they would make the location depend on the current
  // folder. The order is XDG_CONFIG_HOME, then HOME, then the home folder in the user database; a
  // HOME of /home/u/ gives /home/u/.config as the base.
  const auto absolute = [](const char* s) { return s != nullptr && s[0] == '/'; };
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); absolute(xdg)) {
    base = xdg;
  } else {
    std::string home;
    if (const char* env = std::getenv("HOME"); absolute(env)) {
      home = env;
    } else if (const struct passwd* pw = ::getpwuid(::geteuid()); pw != nullptr &&
                                                                  absolute(pw->pw_dir)) {
      home = pw->pw_dir;
    }
    // No usable home: the empty result makes FileSettingsStore keep its values in memory.
    if (home.empty()) return {};
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home of "/" is replaced by nothing, giving "/.config" rather than "//.config".
    base = (home == "/" ? "" : home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? "" : base) + "/mendrova/";
}

namespace {

// Not owned; null means that the built-in memory store is in use.
SettingsStore* g_settings = nullptr;

// Built on first use and kept until the program ends, so settings work before any store is
// installed.
MemorySettingsStore& DefaultSettings() {
  static MemorySettingsStore store;
  return store;
}

}  // namespace

SettingsStore& Settings() { return g_settings != nullptr ? *g_settings : DefaultSettings(); }

void SetSettings(SettingsStore* store) { g_settings = store; }

// `previous_` is read before the new store goes in. The guard does not own `store`, which must
// outlive it, and nested guards must end in reverse order.
ScopedSettings::ScopedSettings(SettingsStore& store) : previous_(&Settings()) {
  SetSettings(&store);
}

ScopedSettings::~ScopedSettings() { SetSettings(previous_); }

}  // namespace mdv::platform
