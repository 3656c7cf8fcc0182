#pragma once
// The project file: chunk records one after another up to the end of the file, with no
// header. A chunk is a tag and a payload cut into 1024-byte blocks:
//
//   u16 n, tag (n bytes), i32 pos (1-based offset of the record), i32 len,
//   u16 1, i32 nblocks, i32 1 (the block array's descriptor),
//   nblocks x (u16 1024, 1024 bytes; the last block's tail is zeros), i32 nblocks
//
// Past the 32-bit fields (a project of two 10M-point surveys is about 4 GB): a record
// that begins beyond them writes pos -1 (readers pass pos over, so it reads as before);
// a payload longer than they hold writes len -1 followed by an i64 length. A reader
// that knows only 32-bit lengths refuses that record as not a chunk record (a negative
// length) instead of reading a wrong payload. Below the limits the bytes are as ever.
//
// and the volume record, the eleven plane and volume values of the volume commands.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <streambuf>
#include <span>
#include <string>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace mdv::base {
class BinaryReader;
class BinaryWriter;
}

namespace mdv::workspace {

inline constexpr std::size_t kBlockBytes = 1024;

// The most the 32-bit pos and len fields hold: a payload longer, or a record that
// begins further into the file, takes the forms above.
std::int64_t ChunkFieldLimit();
// While alive, ChunkFieldLimit is `limit`: a test reaches the large forms with a small
// project.
class ChunkFieldLimitForTests {
 public:
  explicit ChunkFieldLimitForTests(std::int64_t limit);
  ~ChunkFieldLimitForTests();
  ChunkFieldLimitForTests(const ChunkFieldLimitForTests&) = delete;
  ChunkFieldLimitForTests& operator=(const ChunkFieldLimitForTests&) = delete;

 private:
  std::int64_t was_;
};

// Writes one chunk record to `out`, whose length so far is `file_length` (updated).
// Error 6 for a tag over 65535 bytes or a payload of more blocks than an i32 counts
// (2 TB); nothing is written then. `written`, when set, hears of the payload's bytes as
// they go out, a few MB at a time.
void WriteChunk(std::ostream& out, std::string_view tag, std::string_view payload,
                std::int64_t& file_length, const std::function<void(std::size_t)>& written = {});
// The same, appended to the file bytes `file`.
void WriteChunk(std::string& file, std::string_view tag, std::string_view payload);

// A chunk record written into `out` as its payload comes: Begin with the payload's size
// writes the head, the bytes then go out in their blocks, a few hundred at a time, and
// Finish pads the last block and closes the record (error 6 as WriteChunk; a payload
// that did not come to the size begun with throws). A payload put together by a stream
// needs no copy of its whole this way.
class ChunkSink : public std::streambuf {
 public:
  ChunkSink(std::ostream& out, std::int64_t& file_length, std::function<void(std::size_t)> written = {})
      : out_(out), file_length_(file_length), written_(std::move(written)) {}
  void Begin(std::string_view tag, std::uint64_t size);
  void Finish();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* p, std::streamsize n) override;

 private:
  // A block is full: counted, and heard of every few MB.
  void BlockDone();
  // The blocks framed so far go to `out`.
  void Flush();

  std::ostream& out_;
  std::int64_t& file_length_;
  std::function<void(std::size_t)> written_;
  std::uint64_t size_ = 0, came_ = 0;
  std::size_t blocks_ = 0, head_bytes_ = 0;
  bool begun_ = false;
  // Blocks with their marks, the last one filling: handed on in one write each few
  // hundred (one small write a block and a copy into the file's buffer each had cost
  // more than the bytes).
  std::unique_ptr<char[]> frame_;
  std::size_t frame_bytes_ = 0, framed_ = 0;
  std::size_t fill_ = 0;  // the payload bytes in the last block, 0 before a block begins
};

// A stream buffer that appends to a string, whose memory a caller may reuse.
class StringSink : public std::streambuf {
 public:
  // `grown`, when set, hears of the bytes appended, a few MB at a time.
  explicit StringSink(std::string& s, std::function<void(std::size_t)> grown = {})
      : s_(s), grown_(std::move(grown)), told_(s.size()) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* p, std::streamsize n) override;

 private:
  std::string& s_;
  std::function<void(std::size_t)> grown_;
  std::size_t told_;
};

// Where a chunk's record lies in the file bytes.
struct ChunkRef {
  std::string tag;
  std::size_t at = 0;  // offset of the record
  std::size_t blocks_at = 0;  // offset of the first block
  std::int64_t len = 0;
  std::int32_t nblocks = 0;
};

// Splits file bytes into their chunks without copying a payload. Throws base::Error
// (62 for a record cut short, 13 for junk: a negative length, a payload longer than its
// blocks, a block without its 1024 mark) naming the record's offset.
std::vector<ChunkRef> ListChunks(std::string_view file);
// The same over the file's bytes as `in` gives them, from its position to its end.
std::vector<ChunkRef> ListChunks(base::BinaryReader& in);

// The whole chunks from the start of the file and, when a record after them is cut
// short or damaged, the error ListChunks would throw for it: a file cut short still
// gives what lies before the cut.
struct ChunkListing {
  std::vector<ChunkRef> chunks;
  std::optional<base::Error> damage;
};
ChunkListing ListWholeChunks(base::BinaryReader& in);

// A project file read piece by piece through one small window: the chunks are listed
// from it and each payload is read where its blocks lie, so that a large project is
// never held whole in memory, nor any payload copied whole.
class ProjectFileReader {
 public:
  // Opens `path`; errors as base::ReadFileBytes gives them.
  explicit ProjectFileReader(const std::string& path);
  ~ProjectFileReader();
  ProjectFileReader(const ProjectFileReader&) = delete;
  ProjectFileReader& operator=(const ProjectFileReader&) = delete;

  std::uint64_t size() const;
  // ListChunks of the whole file as it was opened.
  std::vector<ChunkRef> List();
  // ListWholeChunks of the whole file as it was opened.
  ChunkListing ListWhole();
  // A reader of `chunk`'s payload (a chunk List gave), valid while this object lives
  // and until the next List or Payload. Bytes the file no longer holds throw Error 62.
  base::BinaryReader Payload(const ChunkRef& chunk);
  // `heard`, when set, hears of each read from the file (a few hundred KB at a time),
  // with the offset the read reached: the reading's progress. What it throws leaves the
  // read that called it.
  void OnRead(std::function<void(std::uint64_t reached)> heard);

 private:
  class Source;
  std::unique_ptr<Source> source_;
};

// The payload of `chunk` into `payload` (reusing its memory).
void ChunkPayload(std::string_view file, const ChunkRef& chunk, std::string& payload);
// The payload of `chunk` made whole where its blocks lie in `file`: the blocks move
// down over their marks, so the chunk reads once without a copy. The chunk's bytes in
// `file` are then spent; other chunks' are untouched.
std::string_view JoinChunkPayload(std::span<char> file, const ChunkRef& chunk);
// The offset in the file of byte `at` of `chunk`'s payload; for `at` = its length, the
// offset just past its last byte.
std::size_t PayloadFileByte(const ChunkRef& chunk, std::size_t at);

// The volume record: three plane points and the last cut and fill volumes; one for the
// program, emptied by New and Open, then read from the project's "volumi" chunk.
struct VolumeData {
  double X1 = 0, Y1 = 0, Z1 = 0;
  double X2 = 0, Y2 = 0, Z2 = 0;
  double X3 = 0, Y3 = 0, Z3 = 0;
  double VolPos = 0;
  double VolNeg = 0;
};
extern VolumeData VolumeRecord;

inline constexpr std::size_t kVolumeRecordBytes = 132;

// Eleven setting records with empty keys holding Doubles: 132 bytes.
void SaveVolumeRecord(base::BinaryWriter& out, const VolumeData& v = VolumeRecord);
// Reads the eleven records (each value converted to a Double) into `v`; Error 62 for a
// short payload, 13 for a value that is no number; `v` is then unchanged.
void LoadVolumeRecord(std::string_view bytes, VolumeData& v = VolumeRecord);
// The same from where `in` stands; the bytes after the eleven records are left to it.
void LoadVolumeRecord(base::BinaryReader& in, VolumeData& v = VolumeRecord);

}  // namespace mdv::workspace
