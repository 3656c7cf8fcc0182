/*
 * Reads text X files into a tree of XData objects. Parser checks the header and moves one cursor
 * through the text: the members of a known object, laid out by the template table, are packed into
 * a byte buffer and a string list, while nested objects and references in braces become its
 * children. Objects of types outside the table are skipped whole. References are linked by name
 * once the whole text is parsed. XData and DataCursor then give the packed bytes back with bounds
 * checks; syntax faults are error 5 with a line number, reads past the data error 9.
 */
#include <charconv>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "base/atomic_file.h"
#include "base/error.h"
#include "scene3d/xfile/xfile.h"

namespace mdv::scene3d::xfile {

namespace {

// In the packed data a word takes 2 bytes, a dword or float 4; strings go to a list of their own,
// and a template is expanded in place.
enum class Kind : std::uint8_t { kWord, kDword, kFloat, kString, kTemplate };

// With neither dim nor fixed set the member is a single value; Members looks at dim first. A
// nested type must name an entry of Templates(), because the lookups use the result without a null
// test.
struct Member {
  Kind kind;
  const char* type = nullptr;  // the nested template of kTemplate
  int dim = -1;                // array sized by the DWORD member at this index
  int fixed = 0;               // array of a fixed size (0: a single value)
};

struct Template {
  const char* name;
  std::vector<Member> members;
};

// The standard templates whose objects the scene engine reads, with their layouts.
const std::vector<Template>& Templates() {
  // Member order is also the order of the packed bytes, so readers of the data depend on it. A dim
  // counts from 0 within its own template: in Mesh, member 0 sizes the vectors and member 2 the
  // faces. The sizing DWORD must be a single value, stand before its array and be among the first
  // eight members. Entries without members, such as Frame, hold children only.
  static const std::vector<Template> t = {
      {"Header", {{Kind::kWord}, {Kind::kWord}, {Kind::kDword}}},
      {"Vector", {{Kind::kFloat}, {Kind::kFloat}, {Kind::kFloat}}},
      {"Coords2d", {{Kind::kFloat}, {Kind::kFloat}}},
      {"Matrix4x4", {{Kind::kFloat, nullptr, -1, 16}}},
      {"ColorRGBA", {{Kind::kFloat}, {Kind::kFloat}, {Kind::kFloat}, {Kind::kFloat}}},
      {"ColorRGB", {{Kind::kFloat}, {Kind::kFloat}, {Kind::kFloat}}},
      {"IndexedColor", {{Kind::kDword}, {Kind::kTemplate, "ColorRGBA"}}},
      {"Material",
       {{Kind::kTemplate, "ColorRGBA"}, {Kind::kFloat}, {Kind::kTemplate, "ColorRGB"},
        {Kind::kTemplate, "ColorRGB"}}},
      {"TextureFilename", {{Kind::kString}}},
      {"MeshFace", {{Kind::kDword}, {Kind::kDword, nullptr, 0}}},
      {"MeshTextureCoords", {{Kind::kDword}, {Kind::kTemplate, "Coords2d", 0}}},
      {"MeshMaterialList", {{Kind::kDword}, {Kind::kDword}, {Kind::kDword, nullptr, 1}}},
      {"MeshNormals",
       {{Kind::kDword}, {Kind::kTemplate, "Vector", 0}, {Kind::kDword},
        {Kind::kTemplate, "MeshFace", 2}}},
      {"MeshVertexColors", {{Kind::kDword}, {Kind::kTemplate, "IndexedColor", 0}}},
      {"Mesh",
       {{Kind::kDword}, {Kind::kTemplate, "Vector", 0}, {Kind::kDword},
        {Kind::kTemplate, "MeshFace", 2}}},
      {"FrameTransformMatrix", {{Kind::kTemplate, "Matrix4x4"}}},
      {"Frame", {}},
      {"FloatKeys", {{Kind::kDword}, {Kind::kFloat, nullptr, 0}}},
      {"TimedFloatKeys", {{Kind::kDword}, {Kind::kTemplate, "FloatKeys"}}},
      {"AnimationKey", {{Kind::kDword}, {Kind::kDword}, {Kind::kTemplate, "TimedFloatKeys", 1}}},
      {"AnimationOptions", {{Kind::kDword}, {Kind::kDword}}},
      {"Animation", {}},
      {"AnimationSet", {}},
      {"MaterialSet", {}},
  };
  return t;
}

// Exact, case-sensitive match. Null makes Object skip the block, so a new type becomes readable by
// adding its entry to the table.
const Template* FindTemplate(std::string_view name) {
  for (const Template& t : Templates())
    if (name == t.name) return &t;
  return nullptr;
}

// The fewest characters one value of a member can take in the text: a count's bound.
std::size_t MinChars(const Member& m) {
  // A string needs at least its two quotes, a number one digit.
  if (m.kind != Kind::kTemplate) return m.kind == Kind::kString ? 2 : 1;
  std::size_t n = 0;
  // Counted arrays add nothing, since their count may be 0: Vector gives 3, but MeshFace only 1.
  for (const Member& k : FindTemplate(m.type)->members)
    if (k.dim < 0) n += MinChars(k) * static_cast<std::size_t>(k.fixed ? k.fixed : 1);
  // At least 1, because Members divides by this.
  return n ? n : 1;
}

// The bytes of one value of a member of a fixed size; 0 for strings and arrays.
std::size_t FixedBytes(const Member& m) {
  switch (m.kind) {
    case Kind::kWord:
      return 2;
    case Kind::kDword:
    case Kind::kFloat:
      return 4;
    case Kind::kString:
      return 0;
    case Kind::kTemplate:
      break;
  }
  // Vector gives 12 and IndexedColor 4 + 16 = 20; MeshFace gives 0, as its length varies. Members
  // uses the result only to reserve memory, so 0 just means no reservation.
  std::size_t n = 0;
  for (const Member& k : FindTemplate(m.type)->members) {
    const std::size_t b = k.dim < 0 ? FixedBytes(k) : 0;
    if (!b) return 0;
    n += b * static_cast<std::size_t>(k.fixed ? k.fixed : 1);
  }
  return n;
}

// The number of floats of one value made of floats alone; 0 when anything else is in it.
std::size_t FloatsOnly(const Member& m) {
  // Vector gives 3 and Coords2d 2, which puts their counted arrays on the quick path in Members. A
  // counted array of bare floats, as in FloatKeys, gives 0 and is read value by value.
  if (m.kind == Kind::kFloat) return m.dim < 0 ? static_cast<std::size_t>(m.fixed ? m.fixed : 1) : 0;
  if (m.kind != Kind::kTemplate) return 0;
  std::size_t n = 0;
  for (const Member& k : FindTemplate(m.type)->members) {
    if (k.kind != Kind::kFloat || k.dim >= 0) return 0;
    n += static_cast<std::size_t>(k.fixed ? k.fixed : 1);
  }
  return n;
}

// Everything not listed belongs to a name, "/" and "#" included, so a comment right after a name
// needs a blank before it.
bool NameChar(char c) {
  return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == ';' ||
           c == ',' || c == '"' || c == '<' || c == '>' || c == '\0');
}

}  // namespace

// Works once over one text. The text must outlive the parser, since names are passed around as
// views into it; Object copies those it keeps.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  XFile Run() {
    Header();
    XFile file;
    for (;;) {
      SkipSpace();
      if (AtEnd()) break;
      if (Peek() == '}' || Peek() == '{') Fail("unexpected \"" + std::string(1, Peek()) + "\"");
      std::string_view word = Name();
      // Template definitions in the file are read past: layouts come from Templates() alone.
      if (word == "template") {
        Name();
        SkipBlock();
        continue;
      }
      XDataPtr obj = Object(word, 1);
      if (obj) file.objects.push_back(std::move(obj));
    }
    // Last, because a reference may name an object that comes later in the file.
    Resolve(file);
    return file;
  }

 private:
  // Float ends in this call without returning a value, which [[noreturn]] permits.
  [[noreturn]] void Fail(const std::string& what) const {
    throw base::Error(5, "X file, line " + std::to_string(line_) + ": " + what);
  }

  bool AtEnd() const { return p_ >= s_.size(); }
  // Gives '\0' at the end, so callers can compare without a bounds test of their own.
  char Peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }

  void Header() {
    // The header is 16 bytes from the very start of the text: magic, version, format and float
    // size, 4 each. The version is not checked.
    if (s_.size() < 16 || s_.substr(0, 4) != "xof ") Fail("not an X file (no \"xof\" header)");
    const std::string_view format = s_.substr(8, 4);
    if (format == "bin ") Fail("binary X files (\"bin\") are not read, only text");
    if (format == "tzip" || format == "bzip")
      Fail("compressed X files (\"" + std::string(format) + "\") are not read, only text");
    if (format != "txt ") Fail("unknown X file format \"" + std::string(format) + "\"");
    const std::string_view fsize = s_.substr(12, 4);
    // Both sizes are accepted because the numbers are text here and are stored in single precision
    // either way.
    if (fsize != "0032" && fsize != "0064") Fail("unknown float size \"" + std::string(fsize) + "\"");
    p_ = 16;
  }

  // The comment branch stops at the newline without taking it, so the next turn counts the line. A
  // lone "/" is left to the caller.
  void SkipSpace() {
    while (p_ < s_.size()) {
      const char c = s_[p_];
      if (c == '\n') {
        ++line_;
        ++p_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++p_;
      } else if (c == '#' || (c == '/' && p_ + 1 < s_.size() && s_[p_ + 1] == '/')) {
        while (p_ < s_.size() && s_[p_] != '\n') ++p_;
      } else {
        break;
      }
    }
  }

  // Blanks, comments and the separators ";" and "," that exporters place freely.
  void SkipSeparators() {
    // Takes runs of any length, so endings like ";;," after nested values need no matching against
    // the layout.
    for (;;) {
      SkipSpace();
      if (p_ < s_.size() && (s_[p_] == ';' || s_[p_] == ',')) {
        ++p_;
        continue;
      }
      return;
    }
  }

  std::string_view Name() {
    SkipSpace();
    const std::size_t a = p_;
    while (p_ < s_.size() && NameChar(s_[p_])) ++p_;
    // An empty name always fails, so the loops that call this cannot stand still on an unexpected
    // character.
    if (p_ == a) Fail(AtEnd() ? "unexpected end of file" : "a name expected");
    return s_.substr(a, p_ - a);
  }

  void Expect(char c) {
    SkipSpace();
    if (Peek() != c) Fail(std::string("\"") + c + "\" expected");
    ++p_;
  }

  // A GUID is optional and its content is not checked, but it must close on the line it opens on.
  void SkipGuid() {
    SkipSpace();
    if (Peek() != '<') return;
    while (p_ < s_.size() && s_[p_] != '>' && s_[p_] != '\n') ++p_;
    if (Peek() != '>') Fail("unclosed GUID");
    ++p_;
  }

  // From just before an opening brace to after its closing one, strings and comments
  // respected.
  void SkipBlock() {
    Expect('{');
    // Counted instead of recursive, so nesting inside skipped blocks is not held to kMaxDepth.
    int depth = 1;
    while (depth > 0) {
      SkipSpace();
      if (AtEnd()) Fail("unexpected end of file inside a block");
      const char c = s_[p_++];
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        --depth;
      } else if (c == '"') {
        while (p_ < s_.size() && s_[p_] != '"') {
          if (s_[p_] == '\n') ++line_;
          ++p_;
        }
        if (AtEnd()) Fail("unclosed string");
        ++p_;
      }
    }
  }

  // Entered with the cursor just after the type word, left with it after the closing brace. Null
  // means an unlisted type whose block has been consumed; parsing goes on behind it.
  XDataPtr Object(std::string_view type, int depth) {
    // Bounds the recursion: top-level objects have depth 1, and depth kMaxDepth is still accepted.
    if (depth > kMaxDepth) Fail("objects nested deeper than " + std::to_string(kMaxDepth));
    SkipSpace();
    std::string_view name;
    if (Peek() != '{') name = Name();
    const Template* t = FindTemplate(type);
    if (!t) {
      SkipBlock();
      return nullptr;
    }
    auto obj = std::make_shared<XData>();
    obj->template_ = std::string(type);
    obj->type_ = "TID_D3DRM" + obj->template_;
    obj->name_ = std::string(name);
    obj->line_ = line_;
    Expect('{');
    SkipGuid();
    // The members come first in the text, and the counts among them decide where the children
    // begin.
    Members(*t, *obj);
    // Children up to the closing brace.
    for (;;) {
      SkipSeparators();
      if (AtEnd()) Fail("unexpected end of file, \"}\" expected");
      const char c = Peek();
      if (c == '}') {
        ++p_;
        break;
      }
      if (c == '{') {
        ++p_;
        XChild ref;
        ref.reference = true;
        SkipSpace();
        // A reference by GUID alone keeps an empty name, which Resolve never finds.
        if (Peek() != '<' && Peek() != '}') ref.name = std::string(Name());
        SkipGuid();
        Expect('}');
        obj->children_.push_back(std::move(ref));
        continue;
      }
      const std::string_view child_type = Name();
      if (XDataPtr child = Object(child_type, depth + 1))
        obj->children_.push_back({std::move(child), false, {}});
    }
    return obj;
  }

  // Packs the values of one template in table order. A Mesh of 3 vertices and one triangle gives 4
  // bytes of count, 36 of vectors, 4 of face count and 16 for the face (its corner count and 3
  // indexes), 60 in all.
  void Members(const Template& t, XData& obj) {
    // Single DWORDs by member index, for the dim of later members. Each nested call has its own
    // set, so a face's corner count cannot overwrite the mesh's face count.
    std::uint32_t dwords[8] = {};
    for (std::size_t i = 0; i < t.members.size(); ++i) {
      const Member& m = t.members[i];
      std::size_t count = 1;
      if (m.dim >= 0) {
        // With 100 characters left, 33 vectors of at least 3 characters pass and 34 are refused;
        // dividing avoids a product that could overflow.
        count = dwords[m.dim];
        // Each value takes at least MinChars characters: a count beyond what is left is
        // refused before anything is reserved.
        if (count > (s_.size() - p_) / MinChars(m))
          Fail("count " + std::to_string(count) + " is larger than the data left");
        if (const std::size_t b = FixedBytes(m)) obj.data_.reserve(obj.data_.size() + count * b);
      } else if (m.fixed) {
        count = static_cast<std::size_t>(m.fixed);
      }
      // Arrays of plain floats (vectors, texture coordinates): one resize, no dispatch.
      if (const std::size_t per = m.dim >= 0 ? FloatsOnly(m) : 0) {
        const std::size_t n = count * per, at = obj.data_.size();
        // The count test above keeps n within the characters left, so this grows the data by at
        // most four times the remaining text.
        obj.data_.resize(at + 4 * n);
        std::byte* out = obj.data_.data() + at;
        for (std::size_t k = 0; k < n; ++k) {
          const float f = Float();
          std::memcpy(out + 4 * k, &f, 4);
        }
        continue;
      }
      const Template* sub = m.kind == Kind::kTemplate ? FindTemplate(m.type) : nullptr;
      for (std::size_t k = 0; k < count; ++k) {
        switch (m.kind) {
          case Kind::kWord: {
            const std::uint32_t v = Dword();
            // Read as 32 bits first, so 65536 is refused instead of wrapping to 0.
            if (v > 0xFFFF) Fail("value " + std::to_string(v) + " is too large for a WORD");
            const std::uint16_t w = static_cast<std::uint16_t>(v);
            Append(&w, 2, obj);
            break;
          }
          case Kind::kDword: {
            const std::uint32_t v = Dword();
            if (m.dim < 0 && !m.fixed && i < 8) dwords[i] = v;
            Append(&v, 4, obj);
            break;
          }
          case Kind::kFloat: {
            const float f = Float();
            Append(&f, 4, obj);
            break;
          }
          case Kind::kString:
            // Leaves no trace in the packed bytes, so offsets into them ignore strings.
            obj.strings_.push_back(String());
            break;
          case Kind::kTemplate:
            // This recursion follows the table and not the input, so it needs no depth limit.
            Members(*sub, obj);
            break;
        }
      }
    }
  }

  static void Append(const void* v, std::size_t n, XData& obj) {
    const std::size_t at = obj.data_.size();
    obj.data_.resize(at + n);
    std::memcpy(obj.data_.data() + at, v, n);
  }

  // Used for the text of error messages; it fails by itself when no number character is there.
  std::string_view NumberToken() {
    SkipSeparators();
    const std::size_t a = p_;
    while (p_ < s_.size()) {
      const char c = s_[p_];
      if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')
        ++p_;
      else
        break;
    }
    if (p_ == a) Fail(AtEnd() ? "unexpected end of file, a number expected" : "a number expected");
    return s_.substr(a, p_ - a);
  }

  std::uint32_t Dword() {
    SkipSeparators();
    // Looks ahead with q and moves p_ only on success, so that NumberToken can take the whole
    // token again for the message.
    std::size_t q = p_;
    if (q < s_.size() && s_[q] == '+') ++q;
    // 64 bits wide, and the loop stops once the value passes 32 bits: 4294967296 goes over at its
    // tenth digit, so a longer run of digits cannot wrap back into range.
    std::uint64_t v = 0;
    const std::size_t digits = q;
    while (q < s_.size() && s_[q] >= '0' && s_[q] <= '9' && v <= 0xFFFFFFFFu)
      v = v * 10 + static_cast<std::uint64_t>(s_[q++] - '0');
    // A whole number ends at a separator, a blank or a brace; anything else is refused.
    if (q == digits || v > 0xFFFFFFFFu || !Ends(q < s_.size() ? s_[q] : '\0')) {
      const std::string_view t = NumberToken();
      if (!t.empty() && t[0] == '-') Fail("negative value \"" + std::string(t) + "\"");
      Fail("\"" + std::string(t) + "\" is not a whole number of 32 bits");
    }
    p_ = q;
    return static_cast<std::uint32_t>(v);
  }

  // "/" and "#" are here because a comment may follow a number directly; '\0' stands for the end
  // of the text.
  static bool Ends(char c) {
    return c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '}' ||
           c == '{' || c == '/' || c == '#' || c == '\0';
  }

  float Float() {
    SkipSeparators();
    std::size_t q = p_;
    // from_chars does not take a leading plus, so it is stepped over here.
    if (q < s_.size() && s_[q] == '+') ++q;
    // Only digits, a point or a minus may start a number: "nan" and "inf" are refused.
    const char c0 = q < s_.size() ? s_[q] : '\0';
    float v = 0;
    if ((c0 >= '0' && c0 <= '9') || c0 == '.' || c0 == '-') {
      // Parsed straight to single precision: one rounding, so shortest texts read back
      // to the same bits.
      const auto r = std::from_chars(s_.data() + q, s_.data() + s_.size(), v);
      // The text must end where the number does, so "1.5x" is refused; so is 1e50, for which
      // from_chars reports a range error.
      const std::size_t e = static_cast<std::size_t>(r.ptr - s_.data());
      if (r.ec == std::errc() && e > q && Ends(e < s_.size() ? s_[e] : '\0') &&
          (s_[e - 1] != 'n' && s_[e - 1] != 'f' && s_[e - 1] != 'N' && s_[e - 1] != 'F')) {
        p_ = e;
        return v;
      }
    }
    // For "nan" this call already throws "a number expected", as no number character starts it.
    const std::string_view t = NumberToken();
    Fail("\"" + std::string(t) + "\" is not a finite number");
  }

  // There are no escapes: a backslash is kept as an ordinary character, and a string may run over
  // several lines.
  std::string String() {
    SkipSeparators();
    if (Peek() != '"') Fail("a string expected");
    const std::size_t a = ++p_;
    while (p_ < s_.size() && s_[p_] != '"') {
      if (s_[p_] == '\n') ++line_;
      ++p_;
    }
    if (AtEnd()) Fail("unclosed string");
    // The length uses p_ at the closing quote; the increment then steps past it.
    return std::string(s_.substr(a, p_++ - a));
  }

  // Links references to objects by name. The links do not own their targets, so they hold only
  // while the file's tree is alive.
  static void Resolve(XFile& file) {
    std::unordered_map<std::string, XDataPtr> named;
    std::vector<XData*> stack;
    auto collect = [&](const XDataPtr& o) {
      // emplace keeps the first entry. Top-level objects are all entered before nested ones, so
      // they win a shared name, and among them the earliest in the file.
      if (!o->GetName().empty()) named.emplace(o->GetName(), o);
    };
    for (const XDataPtr& o : file.objects) {
      collect(o);
      stack.push_back(o.get());
    }
    std::vector<XData*> all;
    // An explicit stack that follows owned children only, so references that form a circle cannot
    // trap it.
    while (!stack.empty()) {
      XData* o = stack.back();
      stack.pop_back();
      all.push_back(o);
      for (const XChild& c : o->children_)
        if (!c.reference) {
          collect(c.object);
          stack.push_back(c.object.get());
        }
    }
    for (XData* o : all)
      for (XChild& c : o->children_)
        if (c.reference) {
          // An unknown name is no error: the child stays a reference with a null object, which
          // users of the tree must test for.
          auto it = named.find(c.name);
          // Not owning: a reference to an ancestor must not keep its tree alive.
          if (it != named.end()) c.object = XDataPtr(XDataPtr(), it->second.get());
        }
  }

  std::string_view s_;
  std::size_t p_ = 0;
  std::int32_t line_ = 1;
};

void XData::GetDataFromOffset(std::size_t offset, std::size_t size, void* out) const {
  // Subtracts only after the offset has passed, so a huge size cannot wrap the sum. Zero bytes at
  // the very end are allowed.
  if (offset > data_.size() || size > data_.size() - offset)
    throw base::Error(9, "X data of " + type_ + ": " + std::to_string(size) + " bytes from " +
                             std::to_string(offset) + " are past its " +
                             std::to_string(data_.size()));
  if (size) std::memcpy(out, data_.data() + offset, size);
}

// Values must be read in the order they were packed, since the bytes carry no type marks. A failed
// read leaves the position unchanged.
std::uint32_t DataCursor::Dword() {
  if (Left() < 4) throw base::Error(9, "X data ends early");
  std::uint32_t v;
  std::memcpy(&v, bytes_.data() + pos_, 4);
  pos_ += 4;
  return v;
}

float DataCursor::Float() {
  if (Left() < 4) throw base::Error(9, "X data ends early");
  float v;
  std::memcpy(&v, bytes_.data() + pos_, 4);
  pos_ += 4;
  return v;
}

XFile ParseXFile(std::string_view text) { return Parser(text).Run(); }

XFile ReadXFile(const std::string& path) {
  const std::string text = base::ReadFileBytes(path);  // regular files only
  // The text may go on return, because the result holds copies and no views into it.
  return ParseXFile(text);
}

}  // namespace mdv::scene3d::xfile
