/*
 * Writes and reads the chunk records of a project file, and the volume values stored in one of
 * them. On the way out, ChunkSink takes Begin, then exactly the promised bytes, then Finish, and
 * advances the caller's file length; WriteChunk wraps that sequence. On the way in,
 * ListWholeChunks walks the records and notes where the blocks lie, and a payload is then copied
 * out, joined in place or read through ProjectFileReader. That reader has one Source with one
 * window, switched between the whole file and a single payload, so only the latest reader it gave
 * is usable.
 */
#include "program/workspace/project_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

#include "base/binary_io.h"
#include "base/cp1252.h"
#include "base/error.h"
#include "base/file_buffer.h"
#include "base/variant.h"
#include "program/services/string_table.h"

namespace mdv::workspace {

VolumeData VolumeRecord;

namespace {

constexpr std::int64_t kMaxLong = std::numeric_limits<std::int32_t>::max();
// A variable so that the guard below can lower it. It must not pass kMaxLong, because Begin casts
// to an i32 whatever lies within it.
std::int64_t chunk_field_limit = kMaxLong;
// The len field of a record whose i64 length follows it.
constexpr std::int32_t kLongLength = -1;
// Blocks written between two reports of a chunk's writing: 16 MB.
constexpr std::size_t kReportBlocks = 16384;
// A block with its mark, and the blocks a chunk hands on at a time.
constexpr std::size_t kFramedBlockBytes = kBlockBytes + 2;
constexpr std::size_t kFrameBlocks = 256;

// Copies the value as it lies in memory, low byte first on a little-endian machine, like the block
// marks. Callers name T outright because it sets the width of the field in the file.
template <class T>
void Put(std::string& out, T v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.append(bytes, sizeof v);
}

// This order is the order in the file, where the keys are empty and position alone tells the
// values apart. The index must be below 11.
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
  // A table comes in one write (a survey's points are hundreds of MB): appended a
  // piece at a time, so that it is heard of as it goes.
  const std::size_t piece = grown_ ? kReportBlocks * kBlockBytes : static_cast<std::size_t>(n);
  // The room for the whole table at once, as one append takes it: grown piece by piece
  // it doubled, and held half as much again at its peak.
  if (static_cast<std::size_t>(n) > piece && s_.capacity() - s_.size() < static_cast<std::size_t>(n)) {
    s_.reserve(s_.size() + static_cast<std::size_t>(n));
  }
  for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
    const std::size_t k = std::min(piece, static_cast<std::size_t>(n) - at);
    s_.append(p + at, k);
    at += k;
    // Measured from the string's size, so single characters added by overflow are counted too. A
    // 40 MB table is told of at 16 and 32 MB; the last 8 wait for a later write to fill up the 16.
    if (grown_ && s_.size() - told_ >= kReportBlocks * kBlockBytes) {
      grown_(s_.size() - told_);
      told_ = s_.size();
    }
  }
  return n;
}

std::int64_t ChunkFieldLimit() { return chunk_field_limit; }

ChunkFieldLimitForTests::ChunkFieldLimitForTests(std::int64_t limit) : was_(chunk_field_limit) {
  // Capped so that a limit set too high cannot let a length through that an i32 does not hold.
  chunk_field_limit = std::min(limit, kMaxLong);
}

ChunkFieldLimitForTests::~ChunkFieldLimitForTests() { chunk_field_limit = was_; }

void ChunkSink::Begin(std::string_view tag, std::uint64_t size) {
  const std::string tag_bytes = base::Utf8ToCp1252(tag);
  // Rounded up: 0 bytes take no block, 1024 take one and 1025 take two.
  const std::uint64_t nblocks = (size + kBlockBytes - 1) / kBlockBytes;
  if (nblocks > static_cast<std::uint64_t>(kMaxLong) || tag_bytes.size() > 0xFFFF) {
    throw base::Error(base::kErrOverflow, program::GetLangString(12932, "The chunk") + " \"" + std::string(tag) +
                                              "\" " +
                                              program::GetLangString(12933, "passes the project file's limit"));
  }
  const bool long_length = static_cast<std::int64_t>(size) > chunk_field_limit;
  std::string head;
  Put<std::uint16_t>(head, static_cast<std::uint16_t>(tag_bytes.size()));
  head.append(tag_bytes);
  // The offset is 1-based, so a record at the very start of a file writes 1.
  Put<std::int32_t>(head, file_length_ + 1 > chunk_field_limit ? -1 : static_cast<std::int32_t>(file_length_ + 1));
  if (long_length) {
    Put<std::int32_t>(head, kLongLength);
    Put<std::int64_t>(head, static_cast<std::int64_t>(size));
  } else {
    Put<std::int32_t>(head, static_cast<std::int32_t>(size));
  }
  Put<std::uint16_t>(head, 1);
  Put<std::int32_t>(head, static_cast<std::int32_t>(nblocks));
  Put<std::int32_t>(head, 1);
  out_.write(head.data(), static_cast<std::streamsize>(head.size()));
  head_bytes_ = head.size();
  size_ = size;
  came_ = 0;
  blocks_ = 0;
  begun_ = true;
  const std::size_t frame_blocks = static_cast<std::size_t>(std::min<std::uint64_t>(nblocks, kFrameBlocks));
  // The frame is kept from chunk to chunk and only grows, in whole framed blocks, so a block begun
  // below its end fits entirely. An empty payload needs no frame.
  if (frame_bytes_ < frame_blocks * kFramedBlockBytes) {
    frame_bytes_ = frame_blocks * kFramedBlockBytes;
    frame_ = std::make_unique_for_overwrite<char[]>(frame_bytes_);
  }
  framed_ = 0;
  fill_ = 0;
}

void ChunkSink::BlockDone() {
  fill_ = 0;
  ++blocks_;
  // Counts blocks framed, some of which may still wait in the frame. A last stretch under 16 MB is
  // not reported.
  if (written_ && blocks_ % kReportBlocks == 0) written_(kReportBlocks * kBlockBytes);
}

void ChunkSink::Flush() {
  if (framed_ == 0) return;
  out_.write(frame_.get(), static_cast<std::streamsize>(framed_));
  framed_ = 0;
}

ChunkSink::int_type ChunkSink::overflow(int_type c) {
  if (c == traits_type::eof()) return c;
  const char byte = static_cast<char>(c);
  // The buffer has no put area, so single characters arrive here. Passing them to xsputn keeps the
  // byte count and the block marks in one place.
  xsputn(&byte, 1);
  return c;
}

std::streamsize ChunkSink::xsputn(const char* p, std::streamsize n) {
  // Tested before anything is copied, so a piece that is too long leaves the frame as it was. The
  // head with the size and block count has gone out by now and is not rewritten.
  if (!begun_ || came_ + static_cast<std::uint64_t>(n) > size_) {
    throw base::Error(base::kErrInvalidCall, "A chunk's payload passes the size it was begun with");
  }
  came_ += static_cast<std::uint64_t>(n);
  for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
    if (fill_ == 0) {
      // A block begins: its mark first.
      if (framed_ == frame_bytes_) Flush();
      frame_[framed_] = static_cast<char>(kBlockBytes & 0xFF);
      frame_[framed_ + 1] = static_cast<char>(kBlockBytes >> 8);
      framed_ += 2;
    }
    // A write may straddle blocks: with 1000 bytes in the block and 100 to come, 24 fill it, and
    // the other 76 go behind a new mark.
    const std::size_t k = std::min(left, kBlockBytes - fill_);
    std::memcpy(frame_.get() + framed_, p, k);
    framed_ += k;
    fill_ += k;
    p += k;
    left -= k;
    if (fill_ == kBlockBytes) BlockDone();
  }
  return n;
}

void ChunkSink::Finish() {
  if (!begun_ || came_ != size_) {
    throw base::Error(base::kErrInvalidCall, "A chunk's payload came short of the size it was begun with");
  }
  if (fill_ > 0) {
    // The frame is allocated without clearing and reused, so unpadded it would put leftover bytes
    // in the file. A payload of 1500 bytes has 476 in its second block and gets 548 zeros.
    std::memset(frame_.get() + framed_, 0, kBlockBytes - fill_);  // filler
    framed_ += kBlockBytes - fill_;
    BlockDone();
  }
  Flush();
  std::string tail;
  Put<std::int32_t>(tail, static_cast<std::int32_t>(blocks_));
  out_.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  // Kept by arithmetic rather than asked of the stream, since the next record's pos comes from it.
  // A 132-byte payload under a 6-byte tag adds 26 for the head, 1026 for its block and 4 for the
  // tail: 1056.
  file_length_ += static_cast<std::int64_t>(head_bytes_ + blocks_ * (kBlockBytes + 2) + tail.size());
  begun_ = false;
}

void WriteChunk(std::ostream& out, std::string_view tag, std::string_view payload,
                std::int64_t& file_length, const std::function<void(std::size_t)>& written) {
  ChunkSink sink(out, file_length, written);
  sink.Begin(tag, payload.size());
  // Called on the buffer itself: an std::ostream would by default turn an exception from xsputn
  // into its bad state instead of passing it on.
  sink.sputn(payload.data(), static_cast<std::streamsize>(payload.size()));
  sink.Finish();
}

void WriteChunk(std::string& file, std::string_view tag, std::string_view payload) {
  StringSink sink(file);
  std::ostream out(&sink);
  std::int64_t length = static_cast<std::int64_t>(file.size());
  WriteChunk(out, tag, payload, length);
}

std::vector<ChunkRef> ListChunks(std::string_view file) {
  base::BinaryReader in(file);
  return ListChunks(in);
}

std::vector<ChunkRef> ListChunks(base::BinaryReader& in) {
  ChunkListing listing = ListWholeChunks(in);
  if (listing.damage) throw *listing.damage;
  return std::move(listing.chunks);
}

ChunkListing ListWholeChunks(base::BinaryReader& in) {
  ChunkListing listing;
  while (!in.AtEnd()) {
    const std::size_t at = in.Position();
    try {
      ChunkRef c;
      c.at = at;
      const std::uint16_t n = in.U16();
      c.tag = base::Cp1252ToUtf8(in.Bytes(n));
      in.I32();  // pos: readers pass it over
      c.len = in.I32();
      if (c.len == kLongLength) c.len = in.I64();
      const std::uint16_t dims = in.U16();
      c.nblocks = in.I32();
      in.I32();  // lower bound
      // The product is taken in 64 bits, as a large block count times 1024 would overflow an i32.
      // A length of -1 was replaced by the i64 above, so a negative one here is junk.
      if (c.len < 0 || c.nblocks < 0 || dims != 1 || c.len > static_cast<std::int64_t>(c.nblocks) * 1024) {
        throw base::Error(base::kErrTypeMismatch, program::GetLangString(12930, "not a chunk record"));
      }
      in.CheckCount(c.nblocks, kBlockBytes + 2);
      c.blocks_at = in.Position();
      for (std::int32_t k = 0; k < c.nblocks; ++k) {
        if (in.U16() != kBlockBytes)
          throw base::Error(base::kErrTypeMismatch,
                            program::GetLangString(12931, "a block without its length"));
        in.Skip(kBlockBytes);
      }
      in.I32();
      // Added only after the closing count has been read, so a record cut anywhere inside is not
      // listed among the whole ones.
      listing.chunks.push_back(std::move(c));
    } catch (const base::Error& e) {
      // Nothing after a damaged record can be trusted to start where a record starts.
      listing.damage = base::Error(
          e.number(), program::GetLangString(12929, "Bad chunk record at byte") + " " + std::to_string(at) + ": " +
                          e.description());
      break;
    }
  }
  return listing;
}

// The file's bytes through a window of whole blocks, read by position: either the
// file as it stands or, from `blocks_at` on, one chunk's payload without its marks.
class ProjectFileReader::Source : public base::ByteSource {
 public:
  explicit Source(const std::string& path)
      : file_(path), window_(std::make_unique_for_overwrite<char[]>(kWindowBytes)) {}

  const base::FileReader& file() const { return file_; }
  void OnRead(std::function<void(std::uint64_t)> heard) { heard_ = std::move(heard); }

  // A reader's held piece counts from the payload it was given: another payload's
  // bytes lie elsewhere.
  void WholeFile() {
    blocks_at_ = kWhole;
    ++generation_;
  }
  // The window keeps its bytes, since it is indexed by file offset whichever payload is being
  // read. Only the meaning of a reader's positions changes, which the new generation marks.
  void Chunk(const ChunkRef& chunk) {
    blocks_at_ = chunk.blocks_at;
    len_ = chunk.len;
    ++generation_;
  }

  // The window from byte `at` on, up to its end or the end of the block.
  std::span<const char> Held(std::size_t at) override {
    std::uint64_t from = at;
    std::size_t most = kWindowBytes;
    if (blocks_at_ != kWhole) {
      const std::size_t block = at / kBlockBytes, in_block = at % kBlockBytes;
      // Each earlier block adds 1026 bytes and the block's own mark 2: payload byte 1500 is byte
      // 476 of block 1, at blocks_at_ + 1026 + 2 + 476. The piece then ends after 548 bytes at
      // most, so that no mark shows up in it.
      from = blocks_at_ + block * (kBlockBytes + 2) + 2 + in_block;
      most = kBlockBytes - in_block;
    }
    Window(from);
    const auto off = static_cast<std::size_t>(from - window_at_);
    return {window_.get() + off, std::min(most, window_len_ - off)};
  }

  void CopyOut(std::size_t at, void* out, std::size_t n) override {
    char* to = static_cast<char*>(out);
    if (blocks_at_ == kWhole) {
      FileBytes(at, to, n);
      return;
    }
    while (n > 0) {
      const std::size_t block = at / kBlockBytes, in_block = at % kBlockBytes;
      const std::size_t m = std::min(n, kBlockBytes - in_block);
      // One block's share at a time, to step over the marks; FileBytes moves the window as often
      // as the share needs.
      FileBytes(blocks_at_ + block * (kBlockBytes + 2) + 2 + in_block, to, m);
      at += m;
      to += m;
      n -= m;
    }
  }

  // A reader of a payload names its bytes as the file counts them, so that a message
  // and the reason inside it say the same byte.
  std::size_t FileByte(std::size_t at) const override {
    if (blocks_at_ == kWhole) return at;
    ChunkRef chunk;
    chunk.blocks_at = blocks_at_;
    chunk.len = len_;
    return PayloadFileByte(chunk, at);
  }

 private:
  static constexpr std::size_t kWhole = ~std::size_t{0};
  // 256 blocks with their marks: small enough to stay in the cache, large enough that
  // the reads cost little.
  static constexpr std::size_t kWindowBytes = 256 * (kBlockBytes + 2);

  // The window made to hold byte `at` of the file, read from there when it does not.
  void Window(std::uint64_t at) {
    if (at >= window_at_ && at < window_at_ + window_len_) return;
    // The read below overwrites the window, so pieces handed out before no longer hold their
    // bytes. The length is zeroed ahead of the read: should it throw, the window claims nothing.
    ++generation_;
    window_at_ = at;
    window_len_ = 0;
    if (at < file_.size()) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, file_.size() - at));
      window_len_ = file_.ReadAt(at, window_.get(), want);
    }
    // The file was cut short since it was opened.
    if (window_len_ == 0) throw base::Error(base::kErrInputPastEnd);
    // Called once the window is in order, so an exception from the listener leaves it usable. The
    // offset can go down as well as up, since payloads may be read in any order.
    if (heard_) heard_(window_at_ + window_len_);
  }

  void FileBytes(std::uint64_t at, char* to, std::size_t n) {
    while (n > 0) {
      Window(at);
      const std::size_t from = static_cast<std::size_t>(at - window_at_);
      const std::size_t m = std::min(n, window_len_ - from);
      std::memcpy(to, window_.get() + from, m);
      at += m;
      to += m;
      n -= m;
    }
  }

  base::FileReader file_;
  std::function<void(std::uint64_t)> heard_;
  std::unique_ptr<char[]> window_;
  std::uint64_t window_at_ = 0;
  std::size_t window_len_ = 0;
  std::size_t blocks_at_ = kWhole;
  std::int64_t len_ = 0;
};

ProjectFileReader::ProjectFileReader(const std::string& path)
    : source_(std::make_unique<Source>(path)) {}

// Defined here because Source is complete only in this file, and unique_ptr needs the whole type
// to delete it.
ProjectFileReader::~ProjectFileReader() = default;

std::uint64_t ProjectFileReader::size() const { return source_->file().size(); }

std::vector<ChunkRef> ProjectFileReader::List() {
  // Must come before the reader is made: after a Payload call the source still counts in that
  // payload's bytes, and the offsets listed would be wrong.
  source_->WholeFile();
  base::BinaryReader in(*source_, static_cast<std::size_t>(size()));
  return ListChunks(in);
}

ChunkListing ProjectFileReader::ListWhole() {
  source_->WholeFile();
  base::BinaryReader in(*source_, static_cast<std::size_t>(size()));
  return ListWholeChunks(in);
}

base::BinaryReader ProjectFileReader::Payload(const ChunkRef& chunk) {
  // Turns the one shared source to this chunk, so a reader from an earlier call would now get this
  // chunk's bytes.
  source_->Chunk(chunk);
  return base::BinaryReader(*source_, static_cast<std::size_t>(chunk.len));
}

void ProjectFileReader::OnRead(std::function<void(std::uint64_t reached)> heard) {
  source_->OnRead(std::move(heard));
}

void ChunkPayload(std::string_view file, const ChunkRef& chunk, std::string& payload) {
  payload.resize(static_cast<std::size_t>(chunk.len));
  std::size_t done = 0;
  // Starts past the first mark and then strides 1026 bytes, leaving marks and filler behind. The
  // chunk must have been listed from these same bytes, as no bounds are tested here.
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
    // Source and target overlap, hence memmove: block 0 moves down 2 bytes, block 1 moves 4, and
    // so on. Going upwards, a block's target ends before the next block's source begins, so no
    // byte is overwritten before it has moved.
    std::memmove(to + done, block, n);
    done += n;
    block += kBlockBytes + 2;
  }
  return {to, len};
}

std::size_t PayloadFileByte(const ChunkRef& chunk, std::size_t at) {
  // The end is found from the last byte. For a length of 1024 the plain formula would step over a
  // mark that is not there and give blocks_at + 1028; byte 1023 lies at 1025, so the answer is
  // 1026. An empty payload falls through to the formula.
  if (at > 0 && at == static_cast<std::size_t>(chunk.len)) return PayloadFileByte(chunk, at - 1) + 1;
  return chunk.blocks_at + at / kBlockBytes * (kBlockBytes + 2) + 2 + at % kBlockBytes;
}

void SaveVolumeRecord(base::BinaryWriter& out, const VolumeData& v) {
  // Fields hands out pointers that can be written through, so a const record has to be copied
  // first.
  VolumeData copy = v;
  for (std::size_t i = 0; i < 11; ++i) out.PropertyEntry({}, *Fields(copy, i));
}

void LoadVolumeRecord(std::string_view bytes, VolumeData& v) {
  base::BinaryReader in(bytes);
  LoadVolumeRecord(in, v);
}

void LoadVolumeRecord(base::BinaryReader& in, VolumeData& v) {
  // Filled aside and assigned at the end, so a throw halfway leaves v whole. The keys are read to
  // get past them and not compared.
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
