#pragma once
// A small help file for tests: three topics, contents, an index with one keyword on
// two topics, context numbers 10 and 20, and a popup text file.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "platform/help_file.h"

namespace mdv::platform::testing {

inline HelpFileSource SampleHelpSource() {
  HelpFileSource s;
  s.title = "Guida di prova";
  s.default_topic = "/index.htm";
  s.contents_file = "/toc.hhc";
  s.index_file = "/index.hhk";
  s.files = {
      {"/index.htm", "<html><head><title>Start</title></head><body>Welcome to the "
                     "terrain models.</body></html>"},
      {"/contours.htm", "<html><head><title>Contour lines</title></head><body>Contours "
                        "join points of equal elevation. Contour &amp; grid.</body></html>"},
      {"/sub/tin.htm", "<html><head><title>Triangulation</title></head><body>The TIN "
                       "joins points; contours follow its triangles. Citt\xc3\xa0</body></html>"},
      {"/toc.hhc",
       "<html><body><UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
       "value=\"Start\"><param name=\"Local\" value=\"index.htm\"></OBJECT><UL><LI><OBJECT "
       "type=\"text/sitemap\"><param name=\"Name\" value=\"Contours &amp; TIN\"><param "
       "name=\"Local\" value=\"contours.htm\"></OBJECT></UL><LI><OBJECT "
       "type=\"text/sitemap\"><param name=\"Name\" value=\"TIN\"><param name=\"Local\" "
       "value=\"sub/tin.htm\"></OBJECT></UL></body></html>"},
      {"/index.hhk",
       "<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"contour\">"
       "<param name=\"Name\" value=\"Contour lines\"><param name=\"Local\" "
       "value=\"contours.htm\"><param name=\"Name\" value=\"TIN\"><param name=\"Local\" "
       "value=\"sub/tin.htm\"></OBJECT><LI><OBJECT type=\"text/sitemap\"><param "
       "name=\"Name\" value=\"triangle\"><param name=\"Local\" value=\"sub/tin.htm\">"
       "</OBJECT></UL>"},
      {"/cshelp.txt", ".topic 5\r\nFirst popup.\r\n.topic 6\r\nSecond popup\r\non two lines.\r\n"},
  };
  s.contexts = {{10, "/contours.htm"}, {20, "sub/tin.htm"}};
  return s;
}

// A file in the temporary folder named after the test and the process, removed at the end.
class TempHelpFile {
 public:
  explicit TempHelpFile(const std::string& name, const HelpFileSource& source = SampleHelpSource())
      : path_(std::string(::testing::TempDir()) + name + "-" + std::to_string(::getpid()) +
              ".chm") {
    std::string problem;
    if (!WriteHelpFile(path_, source, &problem)) ADD_FAILURE() << problem;
  }
  ~TempHelpFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

namespace lzx_detail {

inline std::uint32_t U32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
inline std::uint64_t U64(const std::string& b, std::size_t at) {
  return U32(b, at) | (std::uint64_t{U32(b, at + 4)} << 32);
}
inline void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
inline void Put64(std::string& s, std::uint64_t v) {
  Put32(s, static_cast<std::uint32_t>(v));
  Put32(s, static_cast<std::uint32_t>(v >> 32));
}
inline std::uint64_t GetEnc(const std::string& b, std::size_t& at) {
  std::uint64_t v = 0;
  unsigned char c = 0;
  do {
    c = static_cast<unsigned char>(b[at++]);
    v = (v << 7) | (c & 0x7f);
  } while (c & 0x80);
  return v;
}

}  // namespace lzx_detail

// The bytes of a help file as compilers elsewhere lay it out: every object of `source`
// (system block included) in the LZX-compressed section, the section's control data,
// reset table and content in the uncompressed one. The LZX stream is one stored
// (uncompressed-type) block, which every LZX decoder takes; the content must stay within
// one 32 KB frame. Empty when our writer fails.
inline std::string CompressedHelpFileBytes(const HelpFileSource& source = SampleHelpSource()) {
  using namespace lzx_detail;
  const std::string plain_path = std::string(::testing::TempDir()) + "lzx-plain-" +
                                 std::to_string(::getpid()) + ".chm";
  if (!WriteHelpFile(plain_path, source)) return {};
  std::string plain;
  {
    std::ifstream in(plain_path, std::ios::binary);
    plain.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::remove(plain_path.c_str());
  // Our writer: one listing chunk, every object in section 0.
  const std::uint64_t dir = U64(plain, 0x48), data = U64(plain, 0x58);
  const std::uint32_t chunk = U32(plain, dir + 0x10);
  const std::size_t page = dir + 0x54;
  const std::size_t end = page + chunk - U32(plain, page + 4);
  std::vector<std::pair<std::string, std::string>> objects;  // name, bytes
  for (std::size_t at = page + 0x14; at < end;) {
    const std::uint64_t len = GetEnc(plain, at);
    std::string name = plain.substr(at, len);
    at += len;
    GetEnc(plain, at);  // section 0
    const std::uint64_t start = GetEnc(plain, at), length = GetEnc(plain, at);
    if (name != "/") objects.emplace_back(name, plain.substr(data + start, length));
  }
  constexpr std::uint32_t kFrame = 0x8000;
  std::string stream;  // section 1 before compression
  std::vector<std::tuple<std::string, int, std::uint64_t, std::uint64_t>> entries;
  entries.emplace_back("/", 0, 0, 0);
  for (const auto& [name, bytes] : objects) {
    entries.emplace_back(name, 1, stream.size(), bytes.size());
    stream += bytes;
  }
  if (stream.size() > kFrame) return {};
  stream.resize(kFrame, '\0');
  // Header bit 0 (no E8 translation), block type 3 (stored), length 0x008000, pad to the
  // word; R0 = R1 = R2 = 1; the bytes.
  std::string content("\x08\x30\x00\x00", 4);
  for (int i = 0; i < 3; ++i) Put32(content, 1);
  content += stream;
  std::string control;
  Put32(control, 6);
  control += "LZXC";
  for (const std::uint32_t v : {2u, 2u, 2u, 1u, 0u}) Put32(control, v);  // version, reset, window, windows per reset
  std::string reset;
  Put32(reset, 2);
  Put32(reset, 1);  // blocks
  Put32(reset, 8);
  Put32(reset, 0x28);
  Put64(reset, kFrame);
  Put64(reset, content.size());
  Put64(reset, kFrame);
  Put64(reset, 0);
  std::string names;
  for (const std::uint16_t v : {0x1e, 2, 12}) names.append({static_cast<char>(v), 0});
  for (const char c : std::string("Uncompressed")) names.append({c, 0});
  names.append({0, 0, 12, 0});
  for (const char c : std::string("MSCompressed")) names.append({c, 0});
  names.append({0, 0});
  std::string section0;
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"::DataSpace/NameList", names},
        {"::DataSpace/Storage/MSCompressed/ControlData", control},
        {"::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
         "InstanceData/ResetTable",
         reset},
        {"::DataSpace/Storage/MSCompressed/Content", content}}) {
    entries.emplace_back(name, 0, section0.size(), bytes.size());
    section0 += bytes;
  }
  std::sort(entries.begin(), entries.end());
  std::string listing;
  for (const auto& [name, space, start, length] : entries)
    AppendHelpDirectoryEntry(listing, name, space, start, length);
  const std::string pmgl = HelpListingChunk(listing, entries.size());
  const auto size = static_cast<std::uint32_t>(pmgl.size());
  // The directory header of our writer with the new chunk size, then the chunk.
  std::string out = plain.substr(0, dir + 0x54);
  std::string length_field;
  Put32(length_field, size);
  out.replace(dir + 0x10, 4, length_field);
  out += pmgl;
  std::string field;
  Put64(field, out.size() - dir);
  out.replace(0x50, 8, field);
  field.clear();
  Put64(field, out.size());
  out.replace(0x58, 8, field);
  out += section0;
  field.clear();
  Put64(field, out.size());
  out.replace(0x68, 8, field);  // the file's length in the header's section table
  return out;
}

}  // namespace mdv::platform::testing
