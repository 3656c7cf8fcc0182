#include "program/workspace/project_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <ostream>

#include "base/binary_io.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/variant.h"

namespace mdv::workspace {

VolumeData VolumeRecord;

namespace {

constexpr std::int64_t kMaxLong = std::numeric_limits<std::int32_t>::max();

template <class T>
void Put(std::string& out, T v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

double* Fields(VolumeData& v, std::size_t i) {
  std::array<double*, 11> f = {&v.X1, &v.Y1, &v.Z1, &v.X2,     &v.Y2,    &v.Z2,
                               &v.X3, &v.Y3, &v.Z3, &v.VolPos, &v.VolNeg};
  return f[i];
}

}  // namespace

StringSink::int_type StringSink::overflow(int_type c) {
  if (c != traits_type::eof()) s_.push_back(static_cast<char>(c));
  return c;
}

std::streamsize StringSink::xsputn(const char* p, std::streamsize n) {
  s_.append(p, static_cast<std::size_t>(n));
  return n;
}

void WriteChunk(std::ostream& out, std::string_view tag, std::string_view payload,
                std::int64_t& file_length) {
  const std::string tag_bytes = base::Utf8ToCp1252(tag);
  const std::size_t nblocks = (payload.size() + kBlockBytes - 1) / kBlockBytes;
  if (payload.size() > static_cast<std::size_t>(kMaxLong) || file_length + 1 > kMaxLong ||
      tag_bytes.size() > 0xFFFF) {
    throw base::Error(base::kErrOverflow, "The chunk \"" + std::string(tag) +
                                              "\" passes the project file's 2 GB limit");
  }
  std::string head;
  Put<std::uint16_t>(head, static_cast<std::uint16_t>(tag_bytes.size()));
  head.append(tag_bytes);
  Put<std::int32_t>(head, static_cast<std::int32_t>(file_length + 1));
  Put<std::int32_t>(head, static_cast<std::int32_t>(payload.size()));
  Put<std::uint16_t>(head, 1);
  Put<std::int32_t>(head, static_cast<std::int32_t>(nblocks));
  Put<std::int32_t>(head, 1);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  static constexpr char kMark[2] = {static_cast<char>(kBlockBytes & 0xFF),
                                    static_cast<char>(kBlockBytes >> 8)};
  static constexpr char kZeros[kBlockBytes] = {};
  for (std::size_t k = 0; k < nblocks; ++k) {
    out.write(kMark, 2);
    const std::size_t from = k * kBlockBytes;
    const std::size_t n = std::min(kBlockBytes, payload.size() - from);
    out.write(payload.data() + from, static_cast<std::streamsize>(n));
    if (n < kBlockBytes)
      out.write(kZeros, static_cast<std::streamsize>(kBlockBytes - n));  // filler
  }
  std::string tail;
  Put<std::int32_t>(tail, static_cast<std::int32_t>(nblocks));
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  file_length += static_cast<std::int64_t>(head.size() + nblocks * (kBlockBytes + 2) + tail.size());
}

void WriteChunk(std::string& file, std::string_view tag, std::string_view payload) {
  StringSink sink(file);
  std::ostream out(&sink);
  std::int64_t length = static_cast<std::int64_t>(file.size());
  WriteChunk(out, tag, payload, length);
}

std::vector<ChunkRef> ListChunks(std::string_view file) {
  std::vector<ChunkRef> chunks;
  base::BinaryReader in(file);
  while (!in.AtEnd()) {
    const std::size_t at = in.Position();
    try {
      ChunkRef c;
      const std::uint16_t n = in.U16();
      c.tag = base::Cp1252ToUtf8(in.Bytes(n));
      in.I32();  // pos: readers pass it over
      c.len = in.I32();
      const std::uint16_t dims = in.U16();
      c.nblocks = in.I32();
      in.I32();  // lower bound
      if (c.len < 0 || c.nblocks < 0 || dims != 1 ||
          static_cast<std::int64_t>(c.len) > static_cast<std::int64_t>(c.nblocks) * 1024) {
        throw base::Error(base::kErrTypeMismatch, "not a chunk record");
      }
      in.CheckCount(c.nblocks, kBlockBytes + 2);
      c.blocks_at = in.Position();
      for (std::int32_t k = 0; k < c.nblocks; ++k) {
        if (in.U16() != kBlockBytes)
          throw base::Error(base::kErrTypeMismatch, "a block without its length");
        in.Skip(kBlockBytes);
      }
      in.I32();
      chunks.push_back(std::move(c));
    } catch (const base::Error& e) {
      throw base::Error(e.number(),
                        "Bad chunk record at byte " + std::to_string(at) + ": " + e.description());
    }
  }
  return chunks;
}

void ChunkPayload(std::string_view file, const ChunkRef& chunk, std::string& payload) {
  payload.resize(static_cast<std::size_t>(chunk.len));
  std::size_t done = 0;
  const char* block = file.data() + chunk.blocks_at + 2;
  while (done < payload.size()) {
    const std::size_t n = std::min(kBlockBytes, payload.size() - done);
    std::memcpy(payload.data() + done, block, n);
    done += n;
    block += kBlockBytes + 2;
  }
}

std::string_view JoinChunkPayload(std::span<char> file, const ChunkRef& chunk) {
  char* const to = file.data() + chunk.blocks_at;
  const auto len = static_cast<std::size_t>(chunk.len);
  std::size_t done = 0;
  const char* block = to + 2;
  while (done < len) {
    const std::size_t n = std::min(kBlockBytes, len - done);
    std::memmove(to + done, block, n);
    done += n;
    block += kBlockBytes + 2;
  }
  return {to, len};
}

void SaveVolumeRecord(base::BinaryWriter& out, const VolumeData& v) {
  VolumeData copy = v;
  for (std::size_t i = 0; i < 11; ++i) out.PropertyEntry({}, *Fields(copy, i));
}

void LoadVolumeRecord(std::string_view bytes, VolumeData& v) {
  base::BinaryReader in(bytes);
  VolumeData read;
  std::string key;
  base::Variant value;
  for (std::size_t i = 0; i < 11; ++i) {
    in.PropertyEntry(key, value);
    *Fields(read, i) = value.ToDouble();
  }
  v = read;
}

}  // namespace mdv::workspace
