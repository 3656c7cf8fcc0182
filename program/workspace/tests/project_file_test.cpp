// The project file: the writer against files built by tools/build_project_file.py, the
// reader on them and on bad input, and the project commands' faults.

#include "program/workspace/project_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/atomic_file_p.h"
#include "base/binary_io.h"
#include "base/error.h"
#include "drawing/canvas/plandrix.h"
#include "platform/flex_grid.h"
#include "platform/settings.h"
#include "program/services/install_folder.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/services/texts.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/tests/mesh_invariants.h"
#include "grid_tin.h"
#include "workspace_fixture.h"

namespace mdv::workspace {
namespace {

using testing::Golden;
using testing::ReadAll;
using testing::WorkspaceEnv;
using testing::WriteAll;

// Opens `bytes` written to `path` through the open dialog; the one box it showed, or
// "" (a failure) when it showed none or more.
std::string OpenThroughTheDialog(WorkspaceEnv& env, Document& doc, const std::string& path,
                                 const std::string& bytes) {
  WriteAll(path, bytes);
  env.host.ClearCalls();
  env.host.QueueFileDialog({true, path, 1});
  doc.ApriProgetto();
  const std::vector<platform::HostCall> boxes = env.host.calls("MessageBox");
  EXPECT_EQ(boxes.size(), 1u);
  return boxes.size() == 1 ? boxes[0].args[0] : std::string();
}

// Opens `bytes` written to `path` with OpenPrj, the host's calls cleared first; a throw
// out of the open fails the test.
OpenResult OpenBytes(WorkspaceEnv& env, Document& doc, const std::string& path, const std::string& bytes) {
  WriteAll(path, bytes);
  env.host.ClearCalls();
  OpenResult result = OpenResult::kRefused;
  EXPECT_NO_THROW(result = doc.OpenPrj(path, false));
  return result;
}

// A file of one chunk per length, each payload a different run of letters.
template <std::size_t N>
std::string ChunksOfLengths(const std::size_t (&lengths)[N], std::vector<std::string>& payloads) {
  std::string file;
  for (std::size_t i = 0; i < N; ++i) {
    std::string p(lengths[i], '\0');
    for (std::size_t k = 0; k < p.size(); ++k) p[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    WriteChunk(file, "c" + std::to_string(i), p);
    payloads.push_back(std::move(p));
  }
  return file;
}

// Texts from the table carry their numbers while it lives, so a test tells which was said.
struct NumberedTexts {
  NumberedTexts() { program::LanguageDebug = true; }
  ~NumberedTexts() { program::LanguageDebug = false; }
  NumberedTexts(const NumberedTexts&) = delete;
  NumberedTexts& operator=(const NumberedTexts&) = delete;
};

// A byte-level difference in a readable form.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "none";
  return "at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " / " +
         std::to_string(b.size());
}

TEST(ProjectFile, ChunkRecordsCutPayloadsIntoBlocks) {
  std::string file;
  WriteChunk(file, "a", "A");
  WriteChunk(file, "b", std::string(1024, 'B'));
  WriteChunk(file, "c", std::string(1025, 'C'));
  const std::string golden = Golden("chunk_sizes.mdv");
  EXPECT_EQ(FirstDifference(file, golden), "none");

  const std::vector<ChunkRef> chunks = ListChunks(golden);
  ASSERT_EQ(chunks.size(), 3u);
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{1, 1}, {1024, 1}, {1025, 2}};
  std::string payload;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(chunks[i].len, sizes[i].first);
    EXPECT_EQ(chunks[i].nblocks, sizes[i].second);
    ChunkPayload(golden, chunks[i], payload);
    EXPECT_EQ(payload,
              std::string(static_cast<std::size_t>(sizes[i].first), static_cast<char>('A' + i)));
  }

  // A record that begins past the 32-bit offsets: pos -1, the rest as ever.
  std::ostringstream past;
  std::int64_t length = std::numeric_limits<std::int32_t>::max();
  WriteChunk(past, "pt", "x", length);
  std::string shifted;
  WriteChunk(shifted, "pt", "x");
  ASSERT_EQ(past.str().size(), shifted.size());
  EXPECT_EQ(past.str().substr(0, 4), shifted.substr(0, 4));
  EXPECT_EQ(past.str().substr(4, 4), std::string(4, '\xFF'));
  EXPECT_EQ(past.str().substr(8), shifted.substr(8));
  EXPECT_EQ(length, std::int64_t{std::numeric_limits<std::int32_t>::max()} + static_cast<std::int64_t>(shifted.size()));
}

// What a stream buffer was given, and its largest write.
class WritesSeen : public std::streambuf {
 public:
  std::string bytes;
  std::size_t largest = 0;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) bytes.push_back(static_cast<char>(c));
    return c;
  }
  std::streamsize xsputn(const char* p, std::streamsize n) override {
    bytes.append(p, static_cast<std::size_t>(n));
    largest = std::max(largest, static_cast<std::size_t>(n));
    return n;
  }
};

// A payload streamed into its record as it comes, in pieces of any size, gives the bytes
// the record of the whole payload gives, handed on a few hundred blocks at a time (the
// sink holds no more) and heard of every 16 MB; a payload that comes short of the size
// begun with, or past it, is refused.
TEST(ProjectFile, APayloadStreamedInPiecesGivesTheRecordOfTheWhole) {
  constexpr std::size_t kMost = 256 * (kBlockBytes + 2);
  for (const std::size_t size : {0u, 1u, 1023u, 1024u, 1025u, 3000u, 40000u, 700000u}) {
    std::string payload(size, '\0');
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<char>('a' + i % 23);
    std::string whole = "head";
    WriteChunk(whole, "pt", payload);
    for (const std::size_t piece : {1u, 7u, 1023u, 1024u, 1500u, 65536u}) {
      SCOPED_TRACE(::testing::Message() << size << " bytes in pieces of " << piece);
      WritesSeen seen;
      std::ostream out(&seen);
      out << "head";
      std::int64_t length = 4;
      ChunkSink sink(out, length);
      sink.Begin("pt", size);
      for (std::size_t at = 0; at < size; at += piece) {
        sink.sputn(payload.data() + at, static_cast<std::streamsize>(std::min(piece, size - at)));
      }
      sink.Finish();
      EXPECT_EQ(FirstDifference(seen.bytes, whole), "none");
      EXPECT_EQ(length, static_cast<std::int64_t>(whole.size()));
      EXPECT_LE(seen.largest, kMost);
    }
  }
  {
    const std::string table(33u << 20, 'p');
    WritesSeen seen;
    std::ostream out(&seen);
    std::int64_t length = 0;
    std::vector<std::size_t> heard;
    ChunkSink sink(out, length, [&](std::size_t n) { heard.push_back(n); });
    sink.Begin("pt", table.size());
    sink.sputn(table.data(), static_cast<std::streamsize>(table.size()));
    sink.Finish();
    EXPECT_EQ(heard, std::vector<std::size_t>(2, 16u << 20));
    EXPECT_LE(seen.largest, kMost);
  }
  std::ostringstream out;
  std::int64_t length = 0;
  ChunkSink sink(out, length);
  sink.Begin("pt", 10);
  sink.sputn("12345", 5);
  EXPECT_THROW(sink.Finish(), base::Error);
  EXPECT_THROW(sink.sputn("123456", 6), base::Error);
}

// Past the limit of the 32-bit fields (lowered here to 3000 bytes): a longer payload
// takes len -1 and an i64 length, a record further in takes pos -1; both read back
// whole, by bytes and by position. Up to the limit the record is as ever.
TEST(ProjectFile, PayloadsAndOffsetsPastTheFieldLimitReadBackWhole) {
  WorkspaceEnv env;
  const ChunkFieldLimitForTests limit(3000);
  const std::size_t lengths[] = {5, 3000, 3001, 7000, 7};
  std::vector<std::string> payloads;
  const std::string file = ChunksOfLengths(lengths, payloads);
  const auto i32_at = [&](std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  // A record that begins at the limit keeps its pos; one byte further, -1.
  for (const std::int64_t before : {std::int64_t{2999}, std::int64_t{3000}}) {
    std::ostringstream out;
    std::int64_t length = before;
    WriteChunk(out, "a", "x", length);
    std::int32_t pos;
    std::memcpy(&pos, out.str().data() + 3, 4);
    EXPECT_EQ(pos, before == 2999 ? 3000 : -1);
  }
  const std::string path = env.dir.File("long.mdv");
  WriteAll(path, file);
  ProjectFileReader reader(path);
  const std::vector<ChunkRef> chunks = ListChunks(file);
  ASSERT_EQ(chunks.size(), std::size(lengths));
  EXPECT_EQ(reader.List().size(), chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(i);
    const ChunkRef& c = chunks[i];
    const std::size_t pos_at = c.at + 2 + c.tag.size();
    EXPECT_EQ(i32_at(pos_at), c.at + 1 > 3000 ? -1 : static_cast<std::int32_t>(c.at + 1));
    if (lengths[i] > 3000) {
      // A reader of 32-bit lengths sees a negative one: no chunk record.
      EXPECT_EQ(i32_at(pos_at + 4), -1);
      std::int64_t len;
      std::memcpy(&len, file.data() + pos_at + 8, 8);
      EXPECT_EQ(len, static_cast<std::int64_t>(lengths[i]));
      EXPECT_EQ(c.blocks_at, pos_at + 8 + 8 + 10);
    } else {
      EXPECT_EQ(i32_at(pos_at + 4), static_cast<std::int32_t>(lengths[i]));
      EXPECT_EQ(c.blocks_at, pos_at + 8 + 10);
    }
    EXPECT_EQ(c.len, static_cast<std::int64_t>(lengths[i]));
    std::string payload;
    ChunkPayload(file, c, payload);
    EXPECT_EQ(payload, payloads[i]);
    base::BinaryReader in = reader.Payload(c);
    EXPECT_EQ(in.Bytes(in.Size()), payloads[i]);
  }
}

// Joining each chunk where it lies, in file order as the reader does, gives the copied
// payloads, whatever the lengths around the block size; a later chunk is never touched
// by joining an earlier one.
TEST(ProjectFile, JoiningInPlaceGivesTheCopiedPayloads) {
  const std::size_t lengths[] = {0, 1, 1023, 1024, 1025, 2048, 3000, 5};
  std::vector<std::string> payloads;
  std::string file = ChunksOfLengths(lengths, payloads);
  const std::string copy = file;
  const std::vector<ChunkRef> chunks = ListChunks(copy);
  ASSERT_EQ(chunks.size(), payloads.size());
  std::string copied;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(i);
    ChunkPayload(file, chunks[i], copied);
    EXPECT_EQ(copied, payloads[i]);
    EXPECT_EQ(JoinChunkPayload(file, chunks[i]), payloads[i]);
    const std::size_t next = i + 1 < chunks.size() ? chunks[i + 1].blocks_at : copy.size();
    EXPECT_EQ(file.substr(next), copy.substr(next));
  }
}

// Reading the file by position gives the chunks and payloads the bytes in memory give,
// whatever the lengths around the block and the reader's window, read whole or in odd
// pieces; a file cut short after it was opened fails the read instead of giving junk.
TEST(ProjectFile, ReadingByPositionGivesWhatTheBytesInMemoryGive) {
  WorkspaceEnv env;
  const std::size_t lengths[] = {0, 1, 1023, 1024, 1025, 300 * 1024 + 5, 3000, 5};
  std::vector<std::string> payloads;
  std::string file = ChunksOfLengths(lengths, payloads);
  const std::string path = env.dir.File("blocks.mdv");
  WriteAll(path, file);
  ProjectFileReader reader(path);
  EXPECT_EQ(reader.size(), file.size());
  const std::vector<ChunkRef> want = ListChunks(file);
  const std::vector<ChunkRef> chunks = reader.List();
  ASSERT_EQ(chunks.size(), want.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chunks[i].tag, want[i].tag);
    EXPECT_EQ(chunks[i].blocks_at, want[i].blocks_at);
    EXPECT_EQ(chunks[i].len, want[i].len);
    EXPECT_EQ(chunks[i].nblocks, want[i].nblocks);
    base::BinaryReader in = reader.Payload(chunks[i]);
    EXPECT_EQ(in.Bytes(in.Size()), payloads[i]);
  }
  for (std::size_t i = chunks.size(); i-- > 0;) {
    SCOPED_TRACE(i);
    base::BinaryReader in = reader.Payload(chunks[i]);
    std::string got;
    while (!in.AtEnd()) got += in.Bytes(std::min<std::size_t>(7, in.Remaining()));
    EXPECT_EQ(got, payloads[i]);
  }

  base::BinaryReader big = reader.Payload(chunks[5]);
  std::filesystem::resize_file(path, chunks[5].blocks_at + 1000);
  try {
    big.Bytes(big.Size());
    ADD_FAILURE() << "read past the end of the file";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrInputPastEnd);
  }

  for (const std::string& bad : {env.dir.File("none.mdv"), env.dir.path()}) {
    SCOPED_TRACE(bad);
    try {
      ProjectFileReader refused(bad);
      ADD_FAILURE() << "opened";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrFileNotFound);
    }
  }
}

// A survey of side x side points with its TIN and a name a point, in `doc`'s model.
void FillNamedSurvey(Document& doc, int side) {
  Mesh& m = *doc.ActiveMesh;
  FillGridTin(m, side, 500000, 5000000, [](int i, int j) { return 100 + 0.1 * i + 0.01 * j; });
  for (std::int32_t k = 1; k <= m.pt->Count(); ++k) m.pt->PointProperty(k, "Name", base::Variant(std::to_string(k)));
}

// Whether `c` is written with its i64 length after len -1.
bool LongRecord(const ChunkRef& c) { return c.blocks_at == c.at + 2 + c.tag.size() + 4 + 4 + 8 + 10; }

// A project past the limit of the format's 32-bit fields (lowered here to 50 KB) saves
// through Save and opens whole through Open: the same counts and names, and saved
// again, the same bytes.
TEST(ProjectFile, AProjectPastTheFieldLimitSavesAndOpensWhole) {
  WorkspaceEnv env;
  const ChunkFieldLimitForTests limit(50000);
  Document doc;
  FillNamedSurvey(doc, 60);
  const std::string path = env.dir.File("big.mdv");
  doc.ProjectFileName = path;
  env.host.ClearCalls();
  doc.Salva();
  EXPECT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
  const std::string bytes = ReadAll(path);
  std::vector<std::string> long_tags;
  for (const ChunkRef& c : ListChunks(bytes)) {
    if (LongRecord(c)) long_tags.push_back(c.tag);
  }
  EXPECT_EQ(long_tags, (std::vector<std::string>{"pt", "tr"}));

  Document opened;
  env.host.QueueFileDialog({true, path, 1});
  opened.ApriProgetto();
  EXPECT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
  EXPECT_EQ(opened.ProjectFileName, path);
  const Mesh& m = *opened.ActiveMesh;
  EXPECT_EQ(m.pt->Count(), 3600);
  EXPECT_EQ(m.Tr->TriangleCount(), 2 * 59 * 59);
  EXPECT_EQ(m.pt->PointProperty(1800, "Name").ToString(), "1800");
  opened.SavePrj(env.dir.File("again.mdv"), true);
  EXPECT_EQ(FirstDifference(ReadAll(env.dir.File("again.mdv")), bytes), "none");
}

// A reporter that hears every report (the clock moves a second at each reading, so
// each one is due); Save and Open confirm Esc themselves.
struct EscReporter {
  explicit EscReporter(WorkspaceEnv& env) {
    status.Progress = [this](std::int32_t percent) { percents.push_back(percent); };
    status.Listen();
    env.host.SetClockStep(1000);
  }
  terrain::Status status;
  std::vector<std::int32_t> percents;
};

// Esc at any report of a Save, the last one before the file is replaced included, keeps
// the old file and says so; the bar meanwhile moves on with the bytes. Without Esc
// the file is replaced.
TEST(ProjectFile, EscDuringASaveKeepsTheOldFile) {
  WorkspaceEnv env;
  Document doc;
  FillNamedSurvey(doc, 201);
  const std::string path = env.dir.File("kept.mdv");
  WriteAll(path, "the old file");
  doc.ProjectFileName = path;
  EscReporter reporter(env);
  // The first save re-indexes the TIN, which the later ones find done.
  doc.Salva();
  reporter.percents.clear();
  env.host.ClearCalls();
  doc.Salva();
  const std::size_t reads = env.host.calls("EscKeyDown").size();
  ASSERT_GE(reads, 5u);
  EXPECT_TRUE(std::is_sorted(reporter.percents.begin(), reporter.percents.end()));
  EXPECT_GE(reporter.percents.size(), reads);
  const std::string saved = ReadAll(path);
  ASSERT_NE(saved, "the old file");
  for (const std::size_t at : {std::size_t{1}, reads / 2, reads}) {
    SCOPED_TRACE(at);
    WriteAll(path, "the old file");
    doc.ProjectChanged = true;
    for (std::size_t k = 1; k < at; ++k) env.host.QueueEscKey(false);
    env.host.QueueEscKey(true);
    env.host.ClearCalls();
    doc.Salva();
    EXPECT_EQ(ReadAll(path), "the old file");
    EXPECT_TRUE(doc.ProjectChanged);
    const std::vector<platform::HostCall> boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].args[0].find(program::ProcessErrorText(terrain::ecInterruptByUser)), std::string::npos);
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));
  }
}

// The disk catching up at the end of a save (the file's last bytes waited for a piece
// at a time before its flush) reports and reads Esc after each piece: Esc at the last
// keeps the old file.
TEST(ProjectFile, ASaveReadsEscWhileTheDiskCatchesUp) {
  WorkspaceEnv env;
  Document doc;
  FillNamedSurvey(doc, 201);
  const std::string path = env.dir.File("kept.mdv");
  doc.ProjectFileName = path;
  EscReporter reporter(env);
  doc.Salva();  // the TIN re-indexed once
  env.host.ClearCalls();
  doc.Salva();
  const std::size_t reads = env.host.calls("EscKeyDown").size();
  const std::size_t pieces = std::filesystem::file_size(path) / 1024;
  ASSERT_GE(pieces, 20u);
  struct Pieces {
    base::detail::DiskPacing was = base::detail::Pacing();
    Pieces() { base::detail::Pacing().piece = 1024; }
    ~Pieces() { base::detail::Pacing() = was; }
  } small;
  env.host.ClearCalls();
  doc.Salva();
  const std::size_t paced = env.host.calls("EscKeyDown").size();
  EXPECT_GE(paced, reads + pieces - 1);
  WriteAll(path, "the old file");
  doc.ProjectChanged = true;
  for (std::size_t k = 1; k < paced; ++k) env.host.QueueEscKey(false);
  env.host.QueueEscKey(true);
  doc.Salva();
  EXPECT_EQ(ReadAll(path), "the old file");
  EXPECT_TRUE(doc.ProjectChanged);
  EXPECT_FALSE(std::filesystem::exists(path + ".saving"));
}

// The payloads of a project's survey: its points and its TIN.
std::string SurveyPayloads(const std::string& file) {
  std::string payloads, payload;
  for (const ChunkRef& c : ListChunks(file)) {
    if (c.tag != "pt" && c.tag != "tr") continue;
    ChunkPayload(file, c, payload);
    payloads += c.tag + payload;
  }
  return payloads;
}

// A save that reads Esc (Save, and the snapshot of a command that lets Esc stop it)
// reads it at every report, also while a survey's names are put together and its TIN
// re-indexed (a survey of 67,600 named points, a TIN not yet re-indexed); Esc at any of
// them stops the save at once: the old file kept, no undo step, the survey's triangles
// and extents as they were. Without Esc the survey saves as one never stopped.
TEST(ProjectFile, ASaveThatReadsEscReadsItAtEveryReport) {
  WorkspaceEnv env;
  const std::string path = env.dir.File("kept.mdv");
  std::string whole;
  std::vector<double> corners;
  {
    Document fresh;
    FillNamedSurvey(fresh, 260);
    corners = terrain::testing::MeshShape(*fresh.ActiveMesh->Tr);
    fresh.SavePrj(path, true);
    whole = SurveyPayloads(ReadAll(path));
  }
  for (const bool snapshot : {false, true}) {
    SCOPED_TRACE(snapshot ? "snapshot" : "save");
    EscReporter reporter(env);
    // A command's Esc stops its snapshot.
    if (snapshot) reporter.status.EscKeyPressed = [](bool& cancel) { cancel = true; };
    std::size_t reads = 0;
    for (std::size_t at = 1;; ++at) {
      SCOPED_TRACE(at);
      Document doc;
      FillNamedSurvey(doc, 260);
      doc.ProjectFileName = path;
      WriteAll(path, "the old file");
      for (std::size_t k = 1; k < at; ++k) env.host.QueueEscKey(false);
      env.host.QueueEscKey(true);
      env.host.ClearCalls();
      if (snapshot ? doc.Undo_Add(true) : (doc.Salva(), ReadAll(path) != "the old file")) {
        // The press came after the last read; every report read the key.
        reads = env.host.calls("EscKeyDown").size();
        EXPECT_EQ(reads, at - 1);
        EXPECT_EQ(env.host.calls("PumpMessages").size(), reads);
        EXPECT_EQ(env.host.PendingAnswers(), 1u);
        while (env.host.PendingAnswers() > 0) env.host.EscKeyDown();
        EXPECT_TRUE(SurveyPayloads(ReadAll(snapshot ? doc.UndoFile(1) : path)) == whole);
        break;
      }
      EXPECT_EQ(env.host.calls("EscKeyDown").size(), at);
      EXPECT_EQ(env.host.PendingAnswers(), 0u);
      EXPECT_EQ(ReadAll(path), "the old file");
      EXPECT_EQ(doc.UndoPosition(), 0);
      EXPECT_FALSE(std::filesystem::exists(doc.UndoFile(1)));
      EXPECT_TRUE(terrain::testing::MeshShape(*doc.ActiveMesh->Tr) == corners);
      ASSERT_LT(at, 100u);
    }
    EXPECT_GE(reads, 12u);
  }
}

// Esc at any report of an Open (the listing of the chunks, a survey's table, the last)
// leaves the project as it was: its models, its path, its undo steps. Without Esc the
// file opens.
TEST(ProjectFile, EscDuringAnOpenLeavesTheProjectAsItWas) {
  WorkspaceEnv env;
  const std::string path = env.dir.File("other.mdv");
  {
    Document other;
    FillNamedSurvey(other, 201);
    other.SavePrj(path, true);
  }
  Document doc;
  doc.ActiveMesh->pt->AddVertex(1, 2, 3, 0);
  doc.ProjectFileName = env.dir.File("mine.mdv");
  ASSERT_TRUE(doc.Undo_Add());
  ASSERT_EQ(doc.UndoPosition(), 1);
  const MeshPtr mine = doc.ActiveMesh;
  EscReporter reporter(env);
  const auto open = [&] {
    env.host.ClearCalls();
    env.host.QueueFileDialog({true, path, 1});
    doc.ApriProgetto();
  };
  {
    Document probe;
    env.host.ClearCalls();
    ASSERT_EQ(probe.OpenPrj(path, false), OpenResult::kOpened);
  }
  const std::size_t reads = env.host.calls("EscKeyDown").size();
  ASSERT_GE(reads, 10u);
  // The bar moves on with the bytes read: through the listing's tenth, then on.
  const std::vector<std::int32_t>& bar = reporter.percents;
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
  EXPECT_GE(std::count_if(bar.begin(), bar.end(), [](std::int32_t p) { return p > 0 && p < 10; }), 2);
  EXPECT_GE(std::count_if(bar.begin(), bar.end(), [](std::int32_t p) { return p > 10 && p < 90; }), 3);
  for (const std::size_t at : {std::size_t{1}, reads / 2, reads}) {
    SCOPED_TRACE(at);
    for (std::size_t k = 1; k < at; ++k) env.host.QueueEscKey(false);
    env.host.QueueEscKey(true);
    doc.ProjectChanged = false;
    open();
    EXPECT_EQ(env.host.PendingAnswers(), 0u);
    ASSERT_EQ(doc.MeshCollection.size(), 1u);
    EXPECT_EQ(doc.MeshCollection.front(), mine);
    EXPECT_EQ(doc.ActiveMesh, mine);
    EXPECT_EQ(mine->pt->Count(), 1);
    EXPECT_EQ(doc.ProjectFileName, env.dir.File("mine.mdv"));
    EXPECT_EQ(doc.UndoPosition(), 1);
    EXPECT_TRUE(env.host.calls("MessageBox").empty()) << env.host.CallLog();
  }
  open();
  EXPECT_EQ(doc.ActiveMesh->pt->Count(), 201 * 201);
  EXPECT_EQ(doc.ProjectFileName, path);
  EXPECT_EQ(doc.UndoPosition(), 0);
}

// A project whose tables pass the reader's window and take fresh memory of their own
// opens to the tables the plain reading of its bytes gives (each payload joined in
// memory, the TIN re-indexed), whether its TIN is numbered in order of first use or
// not; the ordered one saves again to its own bytes.
TEST(ProjectFile, ALargeProjectOpensAsItsBytesReadInMemory) {
  WorkspaceEnv env;
  Document doc;
  Mesh& m = *doc.ActiveMesh;
  terrain::TriangleMesh& tr = *m.Tr;
  // 40,401 points: tables of 1.3 MB and 1.9 MB
  FillGridTin(m, 201, 500000, 5000000, [](int i, int j) {
    return 100 + 10 * std::sin(i / 50.0) * std::cos(j / 70.0);
  });
  const std::string unordered = env.dir.File("unordered.mdv");
  const std::string ordered = env.dir.File("ordered.mdv");
  doc.SavePrj(unordered, true);
  tr.Reindex();
  doc.SavePrj(ordered, true);

  for (const std::string& path : {unordered, ordered}) {
    SCOPED_TRACE(path);
    const std::string bytes = ReadAll(path);
    Document opened;
    ASSERT_EQ(opened.OpenPrj(path, true), OpenResult::kOpened);
    const Mesh& got = *opened.ActiveMesh;
    std::string payload;
    for (const ChunkRef& c : ListChunks(bytes)) {
      ChunkPayload(bytes, c, payload);
      std::ostringstream want, have;
      if (c.tag == "pt") {
        terrain::PointList plain;
        plain.LoadFromBytes(payload);
        plain.SaveToStream(want);
        got.pt->SaveToStream(have);
      } else if (c.tag == "tr") {
        terrain::TriangleMesh plain;
        ASSERT_TRUE(plain.LoadFromBytes(payload));
        plain.Reindex();
        ASSERT_TRUE(plain.SaveToStream(want));
        ASSERT_TRUE(got.Tr->SaveToStream(have));
      } else {
        continue;
      }
      SCOPED_TRACE(c.tag);
      EXPECT_GT(want.str().size(), std::size_t{1} << 20);
      EXPECT_EQ(FirstDifference(have.str(), want.str()), "none");
    }
    if (path == ordered) {
      opened.SavePrj(env.dir.File("again.mdv"), true);
      EXPECT_EQ(FirstDifference(ReadAll(env.dir.File("again.mdv")), bytes), "none");
    }
  }
}

TEST(ProjectFile, ANewProjectIsWrittenAsTheHandMadeFile) {
  WorkspaceEnv env;
  Document doc;
  doc.MeshCollection.front()->Id = "{1-2}";
  const std::string path = env.dir.File("new.mdv");
  doc.SavePrj(path, false);
  EXPECT_EQ(FirstDifference(ReadAll(path), Golden("new_project.mdv")), "none");
  EXPECT_EQ(doc.ProjectFileName, path);
}

TEST(ProjectFile, TwoModelsReadAndWriteBackByteForByte) {
  WorkspaceEnv env;
  const std::string golden = Golden("two_models.mdv");
  const std::string in = env.dir.File("in.mdv");
  WriteAll(in, golden);
  Document doc;
  ASSERT_EQ(doc.OpenPrj(in, false), OpenResult::kOpened);
  ASSERT_EQ(doc.MeshCollection.size(), 2u);
  const Mesh& dtm = *doc.MeshCollection[0];
  EXPECT_EQ(doc.ActiveMesh.get(), &dtm);
  EXPECT_EQ(dtm.Name, "DTM 1");
  EXPECT_EQ(dtm.pt->Count(), 4);
  EXPECT_EQ(dtm.Tr->TriangleCount(), 2);
  EXPECT_EQ(dtm.Levels.size(), 1u);
  EXPECT_EQ(dtm.Vor.size(), 1u);
  const Mesh& sez = *doc.MeshCollection[1];
  EXPECT_TRUE(sez.IsSection());
  EXPECT_EQ(sez.sec.PT2D->Count(), 2);
  EXPECT_EQ(sez.sec.PTSez->Count(), 2);
  ASSERT_EQ(doc.DrawingObjects.size(), 2u);
  const auto& text = std::get<std::shared_ptr<cObj>>(doc.DrawingObjects[1]);
  EXPECT_EQ(text->Text, "Quota 12");
  EXPECT_TRUE(text->IsPrivate);
  EXPECT_EQ(VolumeRecord.VolNeg, -20.25);

  const std::string out = env.dir.File("out.mdv");
  doc.SavePrj(out, false);
  EXPECT_EQ(FirstDifference(ReadAll(out), golden), "none");
  VolumeRecord = VolumeData();
}

// An unknown tag is passed over, the chunks after it read; no project written here
// holds one, so it is damage and the open is partial.
TEST(ProjectFile, ReaderTakesUpperCaseTagsUnknownChunksAndNineteenRecordObjects) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  const std::string in = env.dir.File("old.mdv");
  WriteAll(in, Golden("reader_only.mdv"));
  Document doc;
  ASSERT_EQ(doc.OpenPrj(in, false), OpenResult::kPartial);
  const std::vector<platform::HostCall> boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].args[0].find("12690-"), std::string::npos) << boxes[0].args[0];
  EXPECT_NE(boxes[0].args[0].find("(\"zzz\")"), std::string::npos) << boxes[0].args[0];
  EXPECT_EQ(doc.Panel().Value("backcolor").VarType(), 3);  // kept as read: a Long
  EXPECT_EQ(doc.Panel().Value("BackColor").ToLong(), 255);
  EXPECT_EQ(doc.DrawingExtents.xMax, 500);
  ASSERT_EQ(doc.MeshCollection.size(), 1u);
  EXPECT_EQ(doc.MeshCollection[0]->Name, "Rilievo");
  ASSERT_EQ(doc.DrawingObjects.size(), 1u);
  const auto& o = std::get<std::shared_ptr<cObj>>(doc.DrawingObjects[0]);
  EXPECT_EQ(o->Model, 1500);
  EXPECT_EQ(o->XPos, 4);
  EXPECT_EQ(o->YPos, 5.5);
  EXPECT_EQ(o->FontSize, 9.5f);
  EXPECT_EQ(o->Color, 12);
  EXPECT_EQ(o->BMP_Stretch, 2);
  EXPECT_EQ(o->LayerVisible, 1);
  EXPECT_EQ(VolumeRecord.VolNeg, -11);
  VolumeRecord = VolumeData();
}

// Bad input: what is no project leaves the open project as it was; a payload that
// fails keeps what was read before it.
TEST(ProjectFile, BadFilesLeaveTheProjectOrKeepWhatWasRead) {
  WorkspaceEnv env;
  const std::string good = Golden("two_models.mdv");
  const std::vector<ChunkRef> chunks = ListChunks(good);
  auto at_chunk = [&](const char* tag) {
    for (const ChunkRef& c : chunks) {
      if (c.tag == tag) return c;
    }
    return ChunkRef{};
  };
  // A "pt" chunk whose point count claims more points than its bytes hold.
  std::string short_points = good;
  short_points.replace(at_chunk("pt").blocks_at + 2 + 4 + 64 + 2 + 4 + 8, 4,
                       std::string("\xFF\xFF\x00\x00", 4));
  // A chunk count beyond the bytes left.
  std::string huge_blocks = good;
  huge_blocks.replace(at_chunk("mesh").blocks_at - 8, 4, std::string("\xFF\xFF\xFF\x7F", 4));
  // A payload length past 2 GB (negative as an i32).
  std::string negative_len = good;
  negative_len.replace(at_chunk("mesh").blocks_at - 14, 4, std::string("\x00\x00\x00\x80", 4));
  // A model record as a save writes it.
  std::string model_record;
  {
    base::BinaryWriter record;
    Mesh().SaveToBinary(record);
    model_record = record.Buffer();
  }
  // A model chunk before any "mesh".
  std::string orphan;
  WriteChunk(orphan, "pt", std::string(120, '\0'));
  WriteChunk(orphan, "mesh", model_record);
  // An unknown VarType in the settings.
  std::string bad_type;
  WriteChunk(bad_type, "mesh", model_record);
  WriteChunk(bad_type, "app", std::string("\x01\x00\x00\x00\x01\x00X\x63\x00", 9));
  // A short volume record.
  std::string short_volumes;
  base::BinaryWriter volumes;
  SaveVolumeRecord(volumes);
  WriteChunk(short_volumes, "mesh", model_record);
  WriteChunk(short_volumes, "volumi", volumes.Buffer().substr(0, 100));
  std::string no_mesh;
  WriteChunk(no_mesh, "app", std::string(4, '\0'));

  const struct {
    const char* name;
    std::string bytes;
    OpenResult want;
  } cases[] = {
      {"empty", "", OpenResult::kRefused},
      {"junk", "Questo non è un progetto", OpenResult::kRefused},
      {"cut in the first model", good.substr(0, at_chunk("mesh").blocks_at + 3), OpenResult::kRefused},
      {"count beyond the bytes", huge_blocks, OpenResult::kRefused},
      {"length past 2 GB", negative_len, OpenResult::kRefused},
      {"no model", no_mesh, OpenResult::kRefused},
      {"model chunk before mesh", orphan, OpenResult::kRefused},
      {"points beyond the bytes", short_points, OpenResult::kPartial},
      {"unknown VarType", bad_type, OpenResult::kPartial},
      {"short volumi", short_volumes, OpenResult::kPartial},
  };
  for (const auto& c : cases) {
    Document doc;
    doc.MeshCollection.front()->Name = "Mine";
    doc.DrawingObjects.emplace_back(std::make_shared<cObj>());
    const std::string path = env.dir.File("bad.mdv");
    WriteAll(path, c.bytes);
    env.host.ClearCalls();
    EXPECT_EQ(doc.OpenPrj(path, false), c.want) << c.name;
    EXPECT_EQ(env.host.calls("MessageBox").size(), 1u) << c.name;
    ASSERT_FALSE(doc.MeshCollection.empty()) << c.name;
    ASSERT_TRUE(doc.ActiveMesh) << c.name;
    if (c.want == OpenResult::kRefused) {
      EXPECT_EQ(doc.MeshCollection.front()->Name, "Mine") << c.name;
      EXPECT_EQ(doc.DrawingObjects.size(), 1u) << c.name;
    }
  }
  // The partly read project keeps its models read before the failing chunk, and its
  // panel and extents show the settings it read, not the store's.
  env.store.Save(program::kAppKey, "10457", "SelColor", "65280");
  env.store.Save(program::kAppKey, "Proprietà disegno", "xMax", "250");
  Document doc;
  WriteAll(env.dir.File("bad.mdv"), short_points);
  env.host.QueueFileDialog({true, env.dir.File("bad.mdv"), 1});
  doc.ApriProgetto();
  EXPECT_EQ(doc.MeshCollection.front()->Name, "DTM 1");
  EXPECT_EQ(doc.MeshCollection.front()->pt->Count(), 0);
  const platform::FlexGrid& g = *doc.Panel().Flex1();
  int sel = -1;
  for (int r = 1; r < g.Rows(); ++r) {
    if (g.HasRowData(r) && doc.Panel().key(g.RowData(r)) == "SelColor") sel = r;
  }
  ASSERT_GT(sel, 0);
  EXPECT_EQ(g.TextMatrix(sel, 3), "     &H000000FF&");
  EXPECT_EQ(doc.DrawingExtents.xMax, 100);
  // ... and no path: Save asks for a name instead of writing the part over the whole.
  EXPECT_EQ(doc.ProjectFileName, "");
  EXPECT_EQ(platform::Settings().Get(program::kAppKey, "Settings", "Recent", "-"), "-");
  const std::string before = ReadAll(env.dir.File("bad.mdv"));
  env.host.ClearCalls();
  doc.Salva();
  EXPECT_EQ(env.host.calls("SaveFileDialog").size(), 1u);
  EXPECT_EQ(ReadAll(env.dir.File("bad.mdv")), before);
}

// A project cut short, even by one byte, was refused whole ("Bad chunk record"): it
// opens with the models and objects of its whole chunks, says where the damage lies,
// and keeps no path, so Save asks for a name. One cut exactly between two chunks opened
// as whole and kept its path, so Save wrote the shortened project over the file: a
// project ends with its volume record, and a file without it is cut short.
TEST(ProjectFile, AProjectCutShortOpensWhatIsWhole) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  const std::string good = Golden("two_models.mdv");
  const std::vector<ChunkRef> chunks = ListChunks(good);
  ASSERT_GE(chunks.size(), 4u);
  // Where each record begins: the end of the one before it.
  std::vector<std::size_t> starts = {0};
  for (const ChunkRef& c : chunks) {
    starts.push_back(c.blocks_at + static_cast<std::size_t>(c.nblocks) * 1026 + 4);
  }
  ASSERT_EQ(starts.back(), good.size());
  std::size_t second_mesh = 0;
  for (std::size_t i = 1; i < chunks.size(); ++i) {
    if (chunks[i].tag == "mesh") second_mesh = i;
  }
  ASSERT_GT(second_mesh, 0u);
  Document whole;
  WriteAll(env.dir.File("whole.mdv"), good);
  ASSERT_EQ(whole.OpenPrj(env.dir.File("whole.mdv"), false), OpenResult::kOpened);
  const struct {
    const char* name;
    std::size_t length;
    std::size_t damaged;  // the chunk whose record is cut, or the first one missing
    bool between;         // cut between two chunks
  } cases[] = {
      {"one byte short", good.size() - 1, chunks.size() - 1, false},
      {"in a block", good.size() - 700, chunks.size() - 1, false},
      {"in the second model's header", starts[second_mesh] + 5, second_mesh, false},
      {"right after the first model's chunks", starts[second_mesh] + 1, second_mesh, false},
      {"between the first model's chunks and the second's", starts[second_mesh], second_mesh, true},
      {"before the volume record", starts[chunks.size() - 1], chunks.size() - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = env.dir.File("cut.mdv");
    Document doc;
    const std::string said = OpenThroughTheDialog(env, doc, path, good.substr(0, c.length));
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.find("11540-"), std::string::npos) << said;
    if (c.between) {
      EXPECT_NE(said.find("11750-"), std::string::npos) << said;
      EXPECT_NE(said.find(" " + std::to_string(c.length)), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find("Bad chunk record at byte " + std::to_string(starts[c.damaged])), std::string::npos)
          << said;
    }
    EXPECT_NE(said.find(path), std::string::npos);
    const std::size_t models = c.damaged > second_mesh ? 2 : 1;
    ASSERT_EQ(doc.MeshCollection.size(), models);
    for (std::size_t m = 0; m < models; ++m) {
      EXPECT_EQ(doc.MeshCollection[m]->Name, whole.MeshCollection[m]->Name);
      EXPECT_EQ(doc.MeshCollection[m]->pt->Count(), whole.MeshCollection[m]->pt->Count());
      EXPECT_EQ(doc.MeshCollection[m]->Tr->TriangleCount(), whole.MeshCollection[m]->Tr->TriangleCount());
    }
    if (c.damaged == chunks.size() - 1) {
      EXPECT_EQ(doc.DrawingObjects.size(), whole.DrawingObjects.size());
    }
    EXPECT_EQ(doc.ProjectFileName, "");
    EXPECT_EQ(doc.ProjectTitle, path);
  }
}

// One damaged byte in a chunk's tag skipped the chunk and the open counted as whole:
// a survey came up without its points and Save wrote the file over without them.
TEST(ProjectFile, EachDamagedChunkTagOpensPartialAndSaveAsksForAName) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  const std::string good = Golden("two_models.mdv");
  const std::vector<ChunkRef> chunks = ListChunks(good);
  // Per model: name: points, triangles, contours, Voronoi cells, section trace, section
  // points; then the drawing objects and the volume record's cut.
  const auto summary = [](const Document& doc) {
    std::string s;
    for (const MeshPtr& m : doc.MeshCollection) {
      s += m->Name + ":" + std::to_string(m->pt->Count()) + "," +
           std::to_string(m->Tr->TriangleCount()) + "," + std::to_string(m->Levels.size()) + "," +
           std::to_string(m->Vor.size()) + "," + std::to_string(m->sec.PT2D->Count()) + "," +
           std::to_string(m->sec.PTSez->Count()) + " ";
    }
    return s + "objects " + std::to_string(doc.DrawingObjects.size()) + " vol " +
           std::to_string(VolumeRecord.VolNeg);
  };
  const struct {
    const char* tag;
    int nth;  // which chunk of that tag
    const char* read;
  } cases[] = {
      {"app", 1, "DTM 1:4,2,1,1,0,0 Sec 1:0,0,0,0,2,2 objects 2 vol -20.250000"},
      // The first model's chunks are not read into no model, nor refused.
      {"mesh", 1, "Sec 1:0,0,0,0,2,2 objects 2 vol -20.250000"},
      {"pt", 1, "DTM 1:0,2,1,1,0,0 Sec 1:0,0,0,0,2,2 objects 2 vol -20.250000"},
      {"tr", 1, "DTM 1:4,0,1,1,0,0 Sec 1:0,0,0,0,2,2 objects 2 vol -20.250000"},
      {"lvl", 1, "DTM 1:4,2,0,1,0,0 Sec 1:0,0,0,0,2,2 objects 2 vol -20.250000"},
      {"vor", 1, "DTM 1:4,2,1,0,0,0 Sec 1:0,0,0,0,2,2 objects 2 vol -20.250000"},
      // The second model's section lists are not read into the first.
      {"mesh", 2, "DTM 1:4,2,1,1,0,0 objects 2 vol -20.250000"},
      {"pt2d", 1, "DTM 1:4,2,1,1,0,0 Sec 1:0,0,0,0,0,2 objects 2 vol -20.250000"},
      {"ptSez", 1, "DTM 1:4,2,1,1,0,0 Sec 1:0,0,0,0,2,0 objects 2 vol -20.250000"},
      {"plobj", 1, "DTM 1:4,2,1,1,0,0 Sec 1:0,0,0,0,2,2 objects 1 vol -20.250000"},
      {"obj", 1, "DTM 1:4,2,1,1,0,0 Sec 1:0,0,0,0,2,2 objects 1 vol -20.250000"},
      {"volumi", 1, "DTM 1:4,2,1,1,0,0 Sec 1:0,0,0,0,2,2 objects 2 vol 0.000000"},
  };
  std::size_t covered = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.nth));
    const ChunkRef* chunk = nullptr;
    for (int seen = 0; const ChunkRef& r : chunks) {
      if (r.tag == c.tag && ++seen == c.nth) chunk = &r;
    }
    ASSERT_NE(chunk, nullptr);
    ++covered;
    std::string bytes = good;
    bytes[chunk->at + 2] ^= 1;  // "pt" reads "qt"
    const std::string path = env.dir.File("flipped.mdv");
    Document doc;
    const std::string said = OpenThroughTheDialog(env, doc, path, bytes);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.find("11540-"), std::string::npos) << said;
    EXPECT_NE(said.find("12690-"), std::string::npos) << said;
    EXPECT_NE(said.find(" " + std::to_string(chunk->at + 2) + " "), std::string::npos) << said;
    EXPECT_EQ(said.find("11750-"), std::string::npos) << said;
    EXPECT_EQ(summary(doc), c.read);
    EXPECT_EQ(doc.ProjectFileName, "");
    env.host.ClearCalls();
    doc.Salva();
    EXPECT_EQ(env.host.calls("SaveFileDialog").size(), 1u);
    EXPECT_EQ(ReadAll(path), bytes);
  }
  EXPECT_EQ(covered, chunks.size());
  // Only a damaged first model of a project with one leaves nothing: refused, saying where.
  std::string one_model;
  WriteChunk(one_model, "mesh", std::string(312, ' '));
  WriteChunk(one_model, "pt", std::string(120, '\0'));
  base::BinaryWriter volumes;
  SaveVolumeRecord(volumes);
  WriteChunk(one_model, "volumi", volumes.Buffer());
  one_model[2] = 'n';
  WriteAll(env.dir.File("one.mdv"), one_model);
  Document doc;
  doc.MeshCollection.front()->Name = "Mine";
  env.host.ClearCalls();
  EXPECT_EQ(doc.OpenPrj(env.dir.File("one.mdv"), false), OpenResult::kRefused);
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_NE(env.host.calls("MessageBox")[0].args[0].find(" 2 (\"nesh\")"), std::string::npos)
      << env.host.calls("MessageBox")[0].args[0];
  EXPECT_EQ(doc.MeshCollection.front()->Name, "Mine");
  VolumeRecord = VolumeData();
}

// What a project holds, list by list: each model's name, then the bytes each of its
// lists saves to (a list with a point, a set or a label less saves to fewer); the
// drawing objects' lists last.
std::string Holdings(const Document& doc) {
  std::string s;
  const auto size = [&s](auto& list) {
    std::ostringstream out;
    list.SaveToStream(out);
    s += " " + std::to_string(out.str().size());
  };
  for (const MeshPtr& m : doc.MeshCollection) {
    s += m->Name + ":";
    size(*m->pt);
    size(*m->Tr);
    for (const PointListPtr& l : m->Levels) size(*l);
    s += " |";
    for (const PointListPtr& l : m->Vor) size(*l);
    size(*m->sec.PT2D);
    size(*m->sec.PTSez);
    s += "; ";
  }
  for (const DrawingObject& o : doc.DrawingObjects) {
    if (const auto* list = std::get_if<PointListPtr>(&o)) size(**list);
  }
  return s;
}

// The bytes that opened the two-model project as whole with less: each opens partial,
// names the chunk and the byte where its reading stopped, and Save asks for a name.
TEST(ProjectFile, DamageInsideAChunkSaysTheChunkAndTheByte) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  const std::string good = Golden("two_models.mdv");
  const std::vector<ChunkRef> chunks = ListChunks(good);
  const auto chunk = [&](const char* tag) {
    return *std::find_if(chunks.begin(), chunks.end(), [&](const ChunkRef& c) { return c.tag == tag; });
  };
  const struct {
    const char* what;
    std::size_t at;
    char value;
    const char* tag;
    std::size_t stops;  // payload byte where the reading stops; 0: not checked
  } cases[] = {
      {"survey points' tag an Integer", 3225, 2, "pt", 0},
      {"survey points' tag a Date", 3225, 7, "pt", 0},
      {"one survey point less", 3239, 3, "pt", 94 + 4 * 32},
      {"no survey point", 3239, 0, "pt", 94 + 32},
      {"one triangle less", 4227, 1, "tr", 102 + 5 * 32 + 2 * 20},
      {"section points' tag a Long", 8491, 3, "pt2d", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    bytes[c.at] = c.value;
    const std::string path = env.dir.File("damaged.mdv");
    Document doc;
    const std::string said = OpenThroughTheDialog(env, doc, path, bytes);
    EXPECT_NE(said.find("14200-"), std::string::npos) << said;
    EXPECT_NE(said.find(" (\"" + std::string(c.tag) + "\": "), std::string::npos) << said;
    if (c.stops > 0) {
      EXPECT_NE(said.find(" " + std::to_string(PayloadFileByte(chunk(c.tag), c.stops)) + " (\""), std::string::npos)
          << said;
    }
    // The chunk is left out and the reading goes on: both models and both objects open.
    EXPECT_EQ(doc.MeshCollection.size(), 2u);
    EXPECT_EQ(doc.DrawingObjects.size(), 2u);
    EXPECT_EQ(doc.ProjectFileName, "");
    env.host.ClearCalls();
    doc.Salva();
    EXPECT_EQ(env.host.calls("SaveFileDialog").size(), 1u);
    EXPECT_EQ(ReadAll(path), bytes);
  }
  VolumeRecord = VolumeData();
}

// Whether `said` names byte `byte` (a number of its own, not part of a larger one).
bool NamesByte(const std::string& said, std::size_t byte) {
  const std::string n = " " + std::to_string(byte);
  for (std::size_t at = said.find(n); at != std::string::npos; at = said.find(n, at + 1)) {
    const std::size_t end = at + n.size();
    if (end == said.size() || !std::isdigit(static_cast<unsigned char>(said[end]))) return true;
  }
  return false;
}

// Opens `bytes` through the open dialog, expecting a partial open whose message says
// `text` and names `named`; then saves it as Save asks (under another name) and opens
// what it wrote: whole, without a word.
void ExpectPartialAndSavedWhole(WorkspaceEnv& env, const std::string& bytes, int text, std::size_t named) {
  const std::string path = env.dir.File("damaged.mdv");
  Document doc;
  std::string said;
  ASSERT_NO_THROW(said = OpenThroughTheDialog(env, doc, path, bytes));
  EXPECT_NE(said.find(std::to_string(text) + "-"), std::string::npos) << said;
  EXPECT_TRUE(NamesByte(said, named)) << said;
  EXPECT_EQ(doc.ProjectFileName, "");
  const std::string copy = env.dir.File("copy.mdv");
  std::filesystem::remove(copy);
  env.host.ClearCalls();
  env.host.QueueFileDialog({true, copy, 1});
  doc.Salva();
  EXPECT_EQ(env.host.calls("MessageBox").size(), 0u);
  EXPECT_EQ(ReadAll(path), bytes);
  Document back;
  env.host.ClearCalls();
  EXPECT_EQ(back.OpenPrj(copy, false), OpenResult::kOpened);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 0u);
}

// A survey point's value of a type or content no command writes there opens partial,
// naming it, whichever point holds it: a survey's sets are checked in memory first, and
// one such value sends it to the reading that says where.
TEST(ProjectFile, ASurveyPointValueNoCommandWritesOpensPartialNamingIt) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  struct Case {
    const char* name;
    const char* key;
    base::Variant value;
    int text;
  };
  const Case cases[] = {
      {"a Single", "Type", base::Variant(1.5f), 16705},
      {"not finite", "Color", base::Variant(std::nan("")), 14804},
      {"beyond any written", "Color", base::Variant(1e300), 15105},
      {"a NUL in a layer", "Layer", base::Variant(std::string("A\0B", 3)), 15107},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    terrain::PointList& pt = *doc.ActiveMesh->pt;
    FillGridTin(*doc.ActiveMesh, 3, 0, 0, [](int i, int j) { return 100.0 + i + 2 * j; });
    for (std::int32_t k = 1; k <= pt.Count(); ++k) {
      pt.PointProperty(k, "Name", base::Variant(std::to_string(k)));
      pt.PointProperty(k, "Layer", base::Variant(std::string("PNT")));
    }
    pt.PointProperty(5, c.key, c.value);
    const std::string path = env.dir.File("odd.mdv");
    doc.SavePrj(path, true);
    Document opened;
    const std::string said = OpenThroughTheDialog(env, opened, env.dir.File("odd-copy.mdv"), ReadAll(path));
    EXPECT_NE(said.find(std::to_string(c.text) + "-"), std::string::npos) << said;
    EXPECT_EQ(opened.ProjectFileName, "");
  }

  // Nor entries in slot 0 of the sets, which the list drops: written again with an
  // entry there, the survey opens partial all the same.
  Document doc;
  FillGridTin(*doc.ActiveMesh, 3, 0, 0, [](int i, int j) { return 100.0 + i + 2 * j; });
  for (std::int32_t k = 1; k <= doc.ActiveMesh->pt->Count(); ++k) {
    doc.ActiveMesh->pt->PointProperty(k, "Name", base::Variant(std::to_string(k)));
  }
  const std::string path = env.dir.File("slot.mdv");
  doc.SavePrj(path, true);
  const std::string good = ReadAll(path);
  std::string bytes, payload;
  for (const ChunkRef& c : ListChunks(good)) {
    ChunkPayload(good, c, payload);
    if (c.tag == "pt") {
      const std::size_t slot0 = 4 + 64 + 2 + 4 + 8 + 4 + 4 + 4 + 10 * 32;
      ASSERT_EQ(payload.substr(slot0, 8), std::string(8, '\0'));
      base::BinaryWriter set;
      set.TableDescriptor(1);
      set.EmptyPropertyEntry();
      set.PropertyEntry("Name", base::Variant(std::string("x")));
      set.I32(1);
      set.I16(0);
      payload.replace(slot0, 8, set.Buffer());
    }
    WriteChunk(bytes, c.tag, payload);
  }
  Document opened;
  const std::string said = OpenThroughTheDialog(env, opened, env.dir.File("slot-copy.mdv"), bytes);
  EXPECT_NE(said.find("15100-"), std::string::npos) << said;
}

// One byte that still read opened the two-model project whole with other content: a
// triangle naming one corner twice (the TIN covered half its area), a text length that
// cut a name or took in its padding, a key length 0 (a new random key), a section read
// as a survey, a setting read as another number or as an array (which threw out of the
// open), a text's size read as a Long, a key with another letter (the text lost its
// survey), a line of no kind the program writes (a breakline that no longer shaped the
// TIN). Each opens partial naming the byte, and what Save then writes opens whole.
TEST(ProjectFile, AByteThatReadsAsOtherContentOpensPartialNamingIt) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  const std::string good = Golden("two_models.mdv");
  const std::vector<ChunkRef> chunks = ListChunks(good);
  // File byte `at` of the payload of the `nth` chunk of `tag`.
  const auto at = [&](const char* tag, int nth, std::size_t payload_at) {
    for (int seen = 0; const ChunkRef& c : chunks) {
      if (c.tag == tag && ++seen == nth) return PayloadFileByte(c, payload_at);
    }
    ADD_FAILURE() << tag;
    return std::size_t{0};
  };
  // The payload offsets: a TIN's first triangle after its header and five point
  // records; a model record's name, key and kind lengths after their 100-byte fields;
  // the type codes of the settings "lvlstepz" and "pntAutoNum"; the text's ClassType and
  // FontSize records (after their empty keys).
  const std::size_t linked = good.find("LinkedMesh");
  // A text's IsPrivate: its key, its type code, then its word.
  const std::size_t flag = good.find("IsPrivate") + 9 + 2;
  const struct {
    const char* what;
    std::vector<std::pair<std::size_t, char>> bytes;
    int text;
    std::size_t named;
  } cases[] = {
      {"a corner named twice", {{at("tr", 1, 286), 1}}, 13710, 4495},
      {"a survey name's length one short", {{at("mesh", 1, 100), 4}}, 13700, at("mesh", 1, 100)},
      {"a survey name's length 0", {{at("mesh", 1, 100), 0}}, 14203, at("mesh", 1, 100)},
      {"a survey name's length below 0", {{at("mesh", 1, 103), '\xFF'}}, 13252, at("mesh", 1, 100)},
      {"a survey name's length into the padding", {{at("mesh", 1, 100), 6}}, 13701, at("mesh", 1, 100)},
      {"a survey name's length above the field", {{at("mesh", 1, 100), 101}}, 13701, at("mesh", 1, 100)},
      {"a key's length 0", {{at("mesh", 1, 204), 0}}, 14202, at("mesh", 1, 204)},
      // Read as another name, and saved back.
      {"a NUL inside a survey's name", {{at("mesh", 1, 1), 0}}, 14803, at("mesh", 1, 1)},
      {"an unknown setting", {{at("app", 1, 6), 'Q'}}, 13705, at("app", 1, 4)},
      {"a yes/no stored as 1", {{at("app", 1, 58), 1}, {at("app", 1, 59), 0}}, 14209, at("app", 1, 58)},
      {"a section's kind one short", {{at("mesh", 2, 308), 6}}, 13700, at("mesh", 2, 308)},
      {"a section's kind with another letter", {{at("mesh", 2, 208), 'Z'}}, 13703, at("mesh", 2, 208)},
      {"a Double setting read as a Currency", {{at("app", 1, 883), 6}}, 13704, at("app", 1, 883)},
      {"a text setting read as an array", {{at("app", 1, 480), 0x20}}, 13704, at("app", 1, 479)},
      {"a text's size read as a Long", {{at("obj", 1, 92), 3}}, 13706, at("obj", 1, 92)},
      {"a text's kind with another letter", {{at("obj", 1, 16), 'u'}}, 13708, at("obj", 1, 10)},
      {"a key with another letter", {{linked + 9, 'x'}}, 13707, linked - 2},
      // Read as True and saved as -1: another value than the one stored.
      {"a text's yes or no stored as 1", {{flag, 1}, {flag + 1, 0}}, 14802, flag},
      {"a text's yes or no stored as 255", {{flag, '\xFF'}, {flag + 1, 0}}, 14802, flag},
      // "{1-1}" one byte off in the survey's key or in the text's link; the section's
      // key made the survey's.
      {"a survey's key one byte off", {{at("mesh", 1, 107), '7'}}, 14565, linked - 2},
      {"a text's link one byte off", {{linked + 17, '7'}}, 14565, linked - 2},
      {"a key another survey holds", {{at("mesh", 2, 107), '1'}}, 14563, at("mesh", 2, 104)},
      {"a polyline's kind one off", {{at("plobj", 1, 0), 5}}, 13709, at("plobj", 1, 0)},
      {"a breakline's kind one off", {{at("plobj", 1, 0), 0x15}, {at("plobj", 1, 1), 0x05}}, 13709,
       at("plobj", 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    for (const auto& [where, value] : c.bytes) bytes[where] = value;
    ExpectPartialAndSavedWhole(env, bytes, c.text, c.named);
  }
  // The breakline itself (kind 1300) opens whole.
  std::string breakline = good;
  breakline[at("plobj", 1, 0)] = 0x14;
  breakline[at("plobj", 1, 1)] = 0x05;
  WriteAll(env.dir.File("breakline.mdv"), breakline);
  Document doc;
  env.host.ClearCalls();
  EXPECT_EQ(doc.OpenPrj(env.dir.File("breakline.mdv"), false), OpenResult::kOpened);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 0u);
  VolumeRecord = VolumeData();
}

// Each corner of the two-model TIN one up and one down (and one back to the first
// corner): a corner named twice, point 0,
// a point beyond the table or one no triangle names any more opens partial and names a
// byte of the record; a corner made another point while every point keeps a triangle
// leaves no trace (no checksum guards a project's values).
TEST(ProjectFile, CornersOneUpOrDownOpenPartialUnlessNoTraceIsLeft) {
  WorkspaceEnv env;
  const std::string good = Golden("two_models.mdv");
  const ChunkRef tr = ListChunks(good)[3];
  ASSERT_EQ(tr.tag, "tr");
  // Triangles (1, 2, 3) and (1, 3, 4): the records follow slot 0 at payload byte 262.
  // The corner the message names: point 0's and a point's beyond the table, or the
  // later of the two that name one point.
  const struct {
    int triangle, corner, by;
    bool partial;
    int named;
  } cases[] = {
      {1, 0, -1, true, 0},   // (0, 2, 3)
      {1, 0, 1, true, 1},    // (2, 2, 3)
      {1, 1, -1, true, 1},   // (1, 1, 3)
      {1, 1, 1, true, 2},    // (1, 3, 3)
      {1, 2, -1, true, 2},   // (1, 2, 2)
      {1, 2, 1, false, 0},   // (1, 2, 4)
      {2, 0, -1, true, 0},   // (0, 3, 4)
      {2, 0, 1, false, 0},   // (2, 3, 4)
      {2, 1, -1, false, 0},  // (1, 2, 4)
      {2, 1, 1, true, 2},    // (1, 4, 4)
      {2, 2, -1, true, 2},   // (1, 3, 3)
      {2, 2, 1, true, 2},    // (1, 3, 5): beyond the four points
      {2, 2, -3, true, 2},   // (1, 3, 1)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.triangle) + "." + std::to_string(c.corner) + " " + std::to_string(c.by));
    const std::size_t record = 262 + 20 * static_cast<std::size_t>(c.triangle);
    std::string bytes = good;
    bytes[PayloadFileByte(tr, record + 4 * static_cast<std::size_t>(c.corner))] += static_cast<char>(c.by);
    Document doc;
    EXPECT_EQ(OpenBytes(env, doc, env.dir.File("corner.mdv"), bytes),
              c.partial ? OpenResult::kPartial : OpenResult::kOpened);
    const std::vector<platform::HostCall> boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), c.partial ? 1u : 0u);
    if (!c.partial) continue;
    EXPECT_TRUE(NamesByte(boxes[0].args[0], PayloadFileByte(tr, record + 4 * static_cast<std::size_t>(c.named))))
        << boxes[0].args[0];
    // The rest of the project opens: both models, both objects.
    EXPECT_EQ(doc.MeshCollection.size(), 2u);
    EXPECT_EQ(doc.DrawingObjects.size(), 2u);
  }
  VolumeRecord = VolumeData();
}

// One damaged byte of a survey's record stopped the reading there (1 of 2 surveys, no
// drawing object); so did a list that no longer read. The record has a fixed size and
// every chunk its length: the damage is named and the rest opens. A list's stored
// extents are the points' own, and a kind or a point no save writes is said.
TEST(ProjectFile, DamageInAModelOrAListLeavesTheRestOfTheProjectOpen) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  const std::string good = Golden("two_models.mdv");
  const std::vector<ChunkRef> chunks = ListChunks(good);
  const auto at = [&](const char* tag, int nth, std::size_t payload_at) {
    for (int seen = 0; const ChunkRef& c : chunks) {
      if (c.tag == tag && ++seen == nth) return PayloadFileByte(c, payload_at);
    }
    ADD_FAILURE() << tag;
    return std::size_t{0};
  };
  // A point list's table follows its kind, extents, Empty tag, colour, elevation and
  // three counts; the survey's point 2 is its second record after slot 0.
  constexpr std::size_t kTable = 4 + 64 + 2 + 4 + 8 + 12;
  const std::size_t point2 = kTable + 2 * 32;
  const struct {
    const char* what;
    std::vector<std::pair<std::size_t, char>> bytes;
    int text;  // 0: opens whole
    std::size_t named;
    std::int32_t survey_points;  // of "DTM 1" after the open
  } cases[] = {
      {"a letter in the name's padding", {{at("mesh", 1, 40), 'A'}}, 13700, at("mesh", 1, 100), 4},
      {"the name's length one short", {{at("mesh", 1, 100), 4}}, 13700, at("mesh", 1, 100), 4},
      {"a point's X -inf", {{at("pt", 1, point2 + 6), '\xF0'}, {at("pt", 1, point2 + 7), '\xFF'}}, 14206,
       at("pt", 1, point2), 3},
      {"a point's Y NaN", {{at("pt", 1, point2 + 14), '\xF8'}, {at("pt", 1, point2 + 15), '\x7F'}}, 14206,
       at("pt", 1, point2), 3},
      // A check of X and Y only let NaN through to the TIN and the contours.
      {"a point's Z NaN", {{at("pt", 1, point2 + 22), '\xF8'}, {at("pt", 1, point2 + 23), '\x7F'}}, 14206,
       at("pt", 1, point2), 3},
      {"the survey's kind one off", {{at("pt", 1, 0), 2}}, 14207, at("pt", 1, 0), 4},
      {"a contour's kind one off", {{at("lvl", 1, 0), 5}}, 14207, at("lvl", 1, 0), 4},
      // The contour kind read as a section's trace, where kind 5 was said.
      {"a section trace's kind made a contour's", {{at("pt2d", 1, 0), 4}}, 14207, at("pt2d", 1, 0), 4},
      {"a Voronoi cell's kind one off", {{at("vor", 1, 0), 8}}, 13709, at("vor", 1, 0), 4},
      {"the survey's Max X top byte", {{at("pt", 1, 4 + 32 + 7), '\x41'}}, 0, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    for (const auto& [where, value] : c.bytes) bytes[where] = value;
    Document doc;
    EXPECT_EQ(OpenBytes(env, doc, env.dir.File("damaged.mdv"), bytes),
              c.text == 0 ? OpenResult::kOpened : OpenResult::kPartial);
    const std::vector<platform::HostCall> boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), c.text == 0 ? 0u : 1u);
    if (c.text != 0) {
      EXPECT_NE(boxes[0].args[0].find(std::to_string(c.text) + "-"), std::string::npos) << boxes[0].args[0];
      EXPECT_TRUE(NamesByte(boxes[0].args[0], c.named)) << boxes[0].args[0];
    }
    ASSERT_EQ(doc.MeshCollection.size(), 2u);
    EXPECT_EQ(doc.DrawingObjects.size(), 2u);
    const Mesh& survey = *doc.MeshCollection[0];
    EXPECT_EQ(survey.pt->Count(), c.survey_points);
    EXPECT_EQ(survey.pt->Model, terrain::tdPoint);
    EXPECT_EQ(survey.Tr->TriangleCount(), 2);
    EXPECT_GT(doc.MeshCollection[1]->sec.PTSez->Count(), 0);
    for (const PointListPtr& l : survey.Levels) EXPECT_EQ(l->Model, terrain::tdCurveLevel);
    // The extents are the points' own, whatever the record held.
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    survey.pt->GetExtents(x0, y0, z0, x1, y1, z1);
    double px = 0, py = 0, pz = 0, top = -1e300;
    for (std::int32_t i = 1; i <= survey.pt->Count(); ++i) {
      survey.pt->GetPoint(i, px, py, pz);
      top = std::max(top, px);
    }
    EXPECT_EQ(x1, top);
  }
  VolumeRecord = VolumeData();
}

// A survey point whose name is Empty (a name cleared) is a point a save writes: it
// opens whole and stays, beside the named ones, with a Z of its own.
TEST(ProjectFile, ASurveyPointWithAnEmptyNameOpensWholeAndStays) {
  WorkspaceEnv env;
  Document doc;
  terrain::PointList& pt = *doc.ActiveMesh->pt;
  pt.AddVertex(1, 2, 3, 0);
  pt.AddVertex(4, 5, 6, 0);
  pt.AddVertex(7, 8, 9, 0);
  pt.PointProperty(1, "Name", base::Variant(std::string("A")));
  pt.PointProperty(2, "Name", base::Variant());
  pt.PointProperty(3, "Name", base::Variant(std::string("C")));
  const std::string file = env.dir.File("empty_name.mdv");
  doc.SavePrj(file, false);
  Document again;
  env.host.ClearCalls();
  ASSERT_EQ(again.OpenPrj(file, false), OpenResult::kOpened) << env.host.CallLog();
  const terrain::PointList& back = *again.ActiveMesh->pt;
  ASSERT_EQ(back.Count(), 3);
  double x = 0, y = 0, z = 0;
  back.GetPoint(2, x, y, z);
  EXPECT_EQ(z, 6);
  EXPECT_EQ(back.PointProperty(3, "Name").ToString(), "C");
  VolumeRecord = VolumeData();
}

// No command gives a triangle properties of its own (only the object interface's let
// could): a TIN's triangle sets holding any entry are damage. The first is named, every
// set goes, and what Save then writes opens whole.
TEST(ProjectFile, ATinTriangleWithPropertiesOfItsOwnOpensPartialNamingIt) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  Document doc;
  FillGridTin(*doc.ActiveMesh, 3, 0, 0, [](int i, int j) { return 100.0 + i + 2 * j; });
  doc.ActiveMesh->Tr->SetTriProperty(3, "k", base::Variant(std::int32_t{7}));
  const std::string path = env.dir.File("triangle_sets.mdv");
  doc.SavePrj(path, true);
  const std::string bytes = ReadAll(path);
  const std::vector<ChunkRef> chunks = ListChunks(bytes);
  const auto tr = std::find_if(chunks.begin(), chunks.end(), [](const ChunkRef& c) { return c.tag == "tr"; });
  ASSERT_NE(tr, chunks.end());
  std::string payload;
  ChunkPayload(bytes, *tr, payload);
  const std::size_t key = payload.find(std::string("\x01\0k", 3));
  ASSERT_NE(key, std::string::npos);
  ExpectPartialAndSavedWhole(env, bytes, 15102, PayloadFileByte(*tr, key));

  // Nor a survey's list a property of its own: a point's keys belong to its points.
  Document survey;
  FillGridTin(*survey.ActiveMesh, 3, 0, 0, [](int i, int j) { return 100.0 + i + 2 * j; });
  survey.ActiveMesh->pt->ClassProperty("Layer", base::Variant(std::string("PNT")));
  survey.SavePrj(path, true);
  const std::string listed = ReadAll(path);
  const std::vector<ChunkRef> listed_chunks = ListChunks(listed);
  const auto pt = std::find_if(listed_chunks.begin(), listed_chunks.end(), [](const ChunkRef& c) { return c.tag == "pt"; });
  ASSERT_NE(pt, listed_chunks.end());
  ChunkPayload(listed, *pt, payload);
  const std::size_t layer = payload.find(std::string("\x05\0Layer", 7));
  ASSERT_NE(layer, std::string::npos);
  ExpectPartialAndSavedWhole(env, listed, 15100, PayloadFileByte(*pt, layer));
  VolumeRecord = VolumeData();
}

// The partial-open message named a byte counted from the start of the file and, in its
// reason, one counted from the start of the record ("at byte 68"): every byte it names
// now counts from the start of the file, in a point list and in a drawing object.
TEST(ProjectFile, EveryByteADamageMessageNamesCountsFromTheStartOfTheFile) {
  WorkspaceEnv env;
  Document doc;
  doc.ActiveMesh->pt->AddVertex(1, 2, 3, 0);
  auto text = std::make_shared<cObj>();
  text->ClassType = "txt";
  doc.DrawingObjects.emplace_back(text);
  const std::string path = env.dir.File("objects.mdv");
  doc.SavePrj(path, true);
  const std::string saved = ReadAll(path);
  const std::vector<ChunkRef> chunks = ListChunks(saved);
  const auto chunk = [&chunks](const char* tag) {
    return *std::find_if(chunks.begin(), chunks.end(), [&](const ChunkRef& c) { return c.tag == tag; });
  };
  const auto bytes_named = [](const std::string& said) {
    std::vector<std::size_t> named;
    for (std::size_t at = said.find("byte "); at != std::string::npos; at = said.find("byte ", at + 1))
      named.push_back(std::stoul(said.substr(at + 5)));
    return named;
  };
  const ChunkRef pt = chunk("pt"), obj = chunk("obj");
  const struct {
    const char* what;
    std::string file;
    std::size_t at;                   // file byte given type code 99
    std::vector<std::size_t> named;  // the bytes the message names, in its order
  } cases[] = {
      // The list's tag: the outer part, the list's reason and the type code's.
      {"survey points' tag", saved, PayloadFileByte(pt, 68), std::vector<std::size_t>(3, PayloadFileByte(pt, 68))},
      // The first record's value, after its empty key: the record, then its type code.
      {"drawing object's first value", saved, PayloadFileByte(obj, 2),
       {PayloadFileByte(obj, 0), PayloadFileByte(obj, 2)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.file;
    bytes[c.at] = 99;
    bytes[c.at + 1] = 0;
    Document damaged;
    const std::string said = OpenThroughTheDialog(env, damaged, env.dir.File("damaged.mdv"), bytes);
    EXPECT_NE(said.find("Unknown Variant type code 99"), std::string::npos) << said;
    EXPECT_EQ(bytes_named(said), c.named) << said;
  }
  VolumeRecord = VolumeData();
}

// A byte that still reads opened a project as whole with data gone (a type code that
// reads on, a count one lower), and Save wrote it over the file. At each list chunk of
// a small project that holds every kind of table, every type code at the list's tag and
// each of its counts one lower either gives back all that was saved or opens partial.
TEST(ProjectFile, NoTypeCodeOrLowerCountOpensWholeWithLess) {
  WorkspaceEnv env;
  Document doc;
  Mesh& m = *doc.ActiveMesh;
  FillGridTin(m, 3, 0, 0, [](int i, int j) { return 100.0 + i + 2 * j; });
  m.pt->Tag = base::Variant(std::string("survey"));
  // The keys the commands write there: a survey's list and a TIN's triangles hold none
  // of their own.
  m.pt->PointProperty(2, "Name", base::Variant(std::string("P2")));
  m.pt->PointProperty(3, "Layer", base::Variant(std::string("PNT")));
  m.Tr->SetClassProperty("Layer", base::Variant(std::string("TRI")));
  m.Tr->SetLabelCount(2);
  const auto line = [](int n) {
    auto l = std::make_shared<terrain::PointList>();
    for (int i = 0; i < n; ++i) l->AddVertex(i, 2.0 * i, 100 + i, 0);
    return l;
  };
  m.Levels.push_back(line(3));
  m.Levels.back()->Model = terrain::tdCurveLevel;
  m.Levels.back()->ClassProperty("Elevation", base::Variant(101.0));
  m.Vor.push_back(line(4));
  m.sec.PT2D = line(2);
  m.sec.PTSez = line(2);
  m.sec.PTSez->PointProperty(1, "Name", base::Variant(std::string("P1")));
  doc.DrawingObjects.emplace_back(line(3));
  const std::string path = env.dir.File("small.mdv");
  doc.SavePrj(path, true);
  const std::string good = ReadAll(path);
  Document opened;
  ASSERT_EQ(opened.OpenPrj(path, true), OpenResult::kOpened);
  const std::string whole = Holdings(opened);

  const auto u16 = [](const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
  };
  const auto lower = [](std::string& b, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    --v;
    std::memcpy(b.data() + at, &v, 4);
  };
  int lists = 0, tries = 0, whole_opens = 0;
  Document back;  // each open replaces the whole project
  // Each change is written over the last one in place: a truncation waits for the disk.
  const std::string bad = env.dir.File("bad.mdv");
  WriteAll(bad, good);
  std::fstream file(bad, std::ios::in | std::ios::out | std::ios::binary);
  for (const ChunkRef& c : ListChunks(good)) {
    const bool tin = c.tag == "tr";
    if (!tin && c.tag != "pt" && c.tag != "lvl" && c.tag != "vor" && c.tag != "pt2d" &&
        c.tag != "ptSez" && c.tag != "plobj") {
      continue;
    }
    ++lists;
    ASSERT_LE(c.len, 1024) << c.tag;  // one block: payload byte k is file byte at + k
    const std::size_t at = PayloadFileByte(c, 0);
    const std::size_t tag = at + (tin ? 4 : 68);
    // The tag is Empty or a String (code, length, characters).
    const std::size_t after_tag = tag + (u16(good, tag) == 8 ? 4 + u16(good, tag + 2) : 2);
    std::vector<std::string> tried;
    for (int code = 0; code < 256 + 18; ++code) {
      const int v = code < 256 ? code : 8192 + code - 256;  // then arrays of each kind
      if (v == u16(good, tag)) continue;
      std::string b = good;
      b[tag] = static_cast<char>(v & 0xFF);
      b[tag + 1] = static_cast<char>(v >> 8);
      tried.push_back(std::move(b));
    }
    // Point list: Count, point sets, list entries. TIN: triangles, points, triangle
    // sets, mesh entries, labels.
    const std::vector<std::size_t> counts =
        tin ? std::vector<std::size_t>{after_tag + 12, after_tag + 16, after_tag + 20, after_tag + 24, after_tag + 28}
            : std::vector<std::size_t>{after_tag + 12, after_tag + 16, after_tag + 20};
    for (const std::size_t n : counts) {
      tried.push_back(good);
      lower(tried.back(), n);
    }
    for (std::size_t i = 0; i < tried.size(); ++i) {
      ++tries;
      file.seekp(0);
      file.write(tried[i].data(), static_cast<std::streamsize>(tried[i].size()));
      file.flush();
      if (back.OpenPrj(bad, true) != OpenResult::kOpened) continue;
      ++whole_opens;
      EXPECT_EQ(Holdings(back), whole) << c.tag << " change " << i;
    }
  }
  EXPECT_EQ(lists, 7);
  EXPECT_GT(tries, 7 * 270);
  // A whole open is a change that reads to the same (Null for Empty, say), never most.
  EXPECT_LT(whole_opens, tries / 10);
  VolumeRecord = VolumeData();
}

// Damage before the first model said the file "holds no terrain model": it says where
// the damage is. A whole file without a model still says that.
TEST(ProjectFile, DamageBeforeTheFirstModelSaysWhereItIs) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  const std::string good = Golden("two_models.mdv");
  const std::vector<ChunkRef> chunks = ListChunks(good);
  ASSERT_EQ(chunks[1].tag, "mesh");
  const std::size_t model_at = chunks[0].blocks_at + static_cast<std::size_t>(chunks[0].nblocks) * 1026 + 4;
  std::string whole_without_model;
  WriteChunk(whole_without_model, "app", std::string(4, '\0'));
  base::BinaryWriter volumes;
  SaveVolumeRecord(volumes);
  WriteChunk(whole_without_model, "volumi", volumes.Buffer());
  const struct {
    const char* name;
    std::string bytes;
    std::string says;
  } cases[] = {
      {"cut after the settings", good.substr(0, model_at), "11750-"},
      {"cut in the first model's record", good.substr(0, model_at + 7), "Bad chunk record at byte " + std::to_string(model_at)},
      {"whole, without a model", whole_without_model, "holds no terrain model"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(env.dir.File("bad.mdv"), c.bytes);
    Document doc;
    env.host.ClearCalls();
    EXPECT_EQ(doc.OpenPrj(env.dir.File("bad.mdv"), false), OpenResult::kRefused);
    const std::vector<platform::HostCall> boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].args[0].find(c.says), std::string::npos) << boxes[0].args[0];
    if (std::string(c.name) != "whole, without a model") {
      EXPECT_EQ(boxes[0].args[0].find("no terrain model"), std::string::npos) << boxes[0].args[0];
    }
  }
}

// A fuzzed project's "2DView" of 3.1e-320 left the canvas without a window, and the
// rulers' scale ended the open in "Division by zero" after the models were read:
// settings read from a file are checked, and wild values keep the usual ones.
TEST(ProjectFile, SettingsNoSettingCanHoldKeepTheirUsualValues) {
  WorkspaceEnv env;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* key;
    base::Variant value;
    double kept;  // what the setting holds after the open
  } cases[] = {
      {"2DView", base::Variant(3.1e-320), 0},
      {"2DView", base::Variant(7.0), 0},
      {"2DView", base::Variant(-1.0), 0},
      {"2DView", base::Variant(2.0), 2},
      {"2DView", base::Variant(3.0), 0},  // one past the end of its list
      {"GridMode", base::Variant(std::int16_t{5}), 4},
      {"xMax", base::Variant(nan), 100},
      // Beyond any number a save writes: read, it opened whole as another setting.
      {"xMax", base::Variant(1e308), 100},
      {"HeightLegenda", base::Variant(1e300), 20},
      {"lvlstartz", base::Variant(-3.3e300), 0},
      {"SezBaseQ", base::Variant(2e16), 0},
      {"triGRP", base::Variant(7.7e250), 0},
      {"ScalaDecimali", base::Variant(1e17), 0},
      {"lvlstartz", base::Variant(999999999999999.0), 999999999999999.0},
      {"HeightLegenda", base::Variant(-std::numeric_limits<double>::infinity()), 20},
      // One byte of a Double's top made 0xFF: a colour, a contour step and a grip no
      // save writes.
      {"BackColor", base::Variant(-7.0e305), 16777215},
      {"lvlstepz", base::Variant(-1.1e304), 10},
      {"Grip", base::Variant(-8.2e303), 3},
  };
  const std::string good = Golden("two_models.mdv");
  std::string model;
  ChunkPayload(good, ListChunks(good)[1], model);
  for (const bool damaged : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.key) + (damaged ? " before damage" : ""));
      base::BinaryWriter app;
      app.I32(2);
      app.PropertyEntry(c.key, c.value);
      app.PropertyEntry("xMin", base::Variant(0.0));
      std::string file;
      WriteChunk(file, "app", app.Buffer());
      WriteChunk(file, "mesh", model);
      if (damaged) {
        file += std::string("\x05\x00obj", 5);
      } else {
        base::BinaryWriter volumes;
        SaveVolumeRecord(volumes);
        WriteChunk(file, "volumi", volumes.Buffer());
      }
      Document doc;
      // A value no save writes is said, in the one box, and the open is partial.
      const bool taken = program::ToDouble(c.value) == c.kept;
      EXPECT_EQ(OpenBytes(env, doc, env.dir.File("wild.mdv"), file),
                damaged || !taken ? OpenResult::kPartial : OpenResult::kOpened);
      EXPECT_EQ(env.host.calls("MessageBox").size(), damaged || !taken ? 1u : 0u);
      EXPECT_EQ(program::ToDouble(doc.Panel().Value(c.key)), c.kept);
      double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      doc.CAD->GetCurrentView(x0, y0, x1, y1);
      EXPECT_LT(x0, x1);
      EXPECT_LT(y0, y1);
      EXPECT_NO_THROW(doc.CAD->yPixToPt(0));
    }
  }
}

// The file `golden` with each chunk's payload passed through `change` (by tag), and
// the chunks `change` answers false for left out.
template <class Change>
std::string Rechunked(const std::string& golden, Change change) {
  std::string out, payload;
  for (const ChunkRef& c : ListChunks(golden)) {
    ChunkPayload(golden, c, payload);
    if (change(c.tag, payload)) WriteChunk(out, c.tag, payload);
  }
  return out;
}

// A triangle naming point 0 made the whole TIN fail, and the model opened without
// one: only such triangles are left out, and the open says how many, per model. The
// open then counted as whole and Save wrote the project over the file without them: it
// is a partial open, for a single triangle too.
TEST(ProjectFile, TrianglesNamingPointZeroAloneAreLeftOut) {
  WorkspaceEnv env;
  NumberedTexts numbered;
  Document doc;
  for (int i = 0; i < 4; ++i) {
    const double x = 10.0 * i;
    doc.ActiveMesh->Tr->AddTriangle(x, 0, 1, 0, x + 10, 0, 2, 0, x, 10, 3, 0);
    doc.ActiveMesh->Tr->SetColor(i + 1, 0x5A5A0000 + i);
  }
  doc.ActiveMesh->Tr->Reindex();
  doc.ActiveMesh->Name = "Quarry";
  doc.SavePrj(env.dir.File("p.mdv"), false);
  const struct {
    std::vector<std::int32_t> dropped;  // the colours of the triangles made to name point 0
    std::vector<std::int32_t> kept;
  } cases[] = {
      {{0x5A5A0001, 0x5A5A0003}, {0x5A5A0000, 0x5A5A0002}},
      {{0x5A5A0002}, {0x5A5A0000, 0x5A5A0001, 0x5A5A0003}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped.size());
    const std::string bad = Rechunked(ReadAll(env.dir.File("p.mdv")), [&](const std::string& tag, std::string& payload) {
      if (tag != "tr") return true;
      for (const std::int32_t colour : c.dropped) {
        const std::size_t at = payload.find(std::string(reinterpret_cast<const char*>(&colour), 4));
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) std::memset(payload.data() + at - 12 + 4, 0, 4);  // its I2
      }
      return true;
    });
    const std::string path = env.dir.File("bad.mdv");
    WriteAll(path, bad);
    Document back;
    env.host.ClearCalls();
    env.host.QueueFileDialog({true, path, 1});
    back.ApriProgetto();
    ASSERT_EQ(back.ActiveMesh->Tr->TriangleCount(), static_cast<std::int32_t>(c.kept.size()));
    for (std::size_t t = 0; t < c.kept.size(); ++t) {
      EXPECT_EQ(back.ActiveMesh->Tr->Color(static_cast<std::int32_t>(t) + 1), c.kept[t]);
    }
    const std::vector<platform::HostCall> boxes = env.host.calls("MessageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].args[0].find("Quarry: " + std::to_string(c.dropped.size())), std::string::npos)
        << boxes[0].args[0];
    EXPECT_NE(boxes[0].args[0].find("11751-"), std::string::npos) << boxes[0].args[0];
    // No path: Save asks for a name instead of writing the project over the file.
    EXPECT_EQ(back.ProjectFileName, "");
    EXPECT_EQ(back.ProjectTitle, path);
  }
}

// Opening a project without a volume chunk kept the last project's plane and volumes;
// a file refused whole keeps everything, the record included.
TEST(ProjectFile, OpenKeptTheLastProjectsVolumes) {
  WorkspaceEnv env;
  const std::string golden = Golden("two_models.mdv");
  WriteAll(env.dir.File("with.mdv"), golden);
  WriteAll(env.dir.File("without.mdv"),
           Rechunked(golden, [](const std::string& tag, std::string&) { return tag != "volumi"; }));
  WriteAll(env.dir.File("junk.mdv"), "not a project");
  Document doc;
  ASSERT_EQ(doc.OpenPrj(env.dir.File("with.mdv"), false), OpenResult::kOpened);
  ASSERT_EQ(VolumeRecord.VolNeg, -20.25);
  ASSERT_EQ(doc.OpenPrj(env.dir.File("without.mdv"), false), OpenResult::kPartial);
  const VolumeData none;
  const VolumeData& v = VolumeRecord;
  EXPECT_EQ(std::vector<double>({v.X1, v.Y1, v.Z1, v.X2, v.Y2, v.Z2, v.X3, v.Y3, v.Z3, v.VolPos, v.VolNeg}),
            std::vector<double>({none.X1, none.Y1, none.Z1, none.X2, none.Y2, none.Z2, none.X3, none.Y3,
                                 none.Z3, none.VolPos, none.VolNeg}));
  VolumeRecord.VolPos = 7;
  EXPECT_EQ(doc.OpenPrj(env.dir.File("junk.mdv"), false), OpenResult::kRefused);
  EXPECT_EQ(VolumeRecord.VolPos, 7);
  VolumeRecord = VolumeData();
}

// A TIN vertex whose Y was NaN was opened without a word; the re-index left it
// unnumbered, the save wrote point 0 into a triangle, and after the next open and save
// the vertex stood at (0, 0, 0). Now the TIN is refused and the open says so.
TEST(ProjectFile, NonFiniteTinVertexMovedToTheOriginAfterTwoSaves) {
  WorkspaceEnv env;
  const std::string golden = Golden("two_models.mdv");
  bool changed = false;
  const std::string bad = Rechunked(golden, [&](const std::string& tag, std::string& payload) {
    if (tag != "tr") return true;
    terrain::TriangleMesh tin;
    EXPECT_TRUE(tin.LoadFromBytes(payload));
    double x = 0, y = 0, z = 0, t = 0;
    tin.GetPoint(2, x, y, z, &t);
    // Point 2's record: X, Y, Z, T as doubles; its Y becomes NaN.
    std::string record(32, '\0');
    for (int i = 0; i < 4; ++i) {
      const double v[] = {x, y, z, t};
      std::memcpy(record.data() + 8 * i, &v[i], 8);
    }
    const std::size_t at = payload.find(record);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return true;
    const double nan = std::nan("");
    std::memcpy(payload.data() + at + 8, &nan, 8);
    changed = true;
    return true;
  });
  ASSERT_TRUE(changed);
  WriteAll(env.dir.File("bad.mdv"), bad);
  Document doc;
  env.host.ClearCalls();
  EXPECT_EQ(doc.OpenPrj(env.dir.File("bad.mdv"), false), OpenResult::kPartial);
  ASSERT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_NE(env.host.calls("MessageBox")[0].args[0].find("\"tr\""), std::string::npos);
  for (const MeshPtr& m : doc.MeshCollection) {
    for (std::int32_t i = 1; i <= m->Tr->PointCount(); ++i) {
      double x = 1, y = 1, z = 1;
      m->Tr->GetPoint(i, x, y, z);
      EXPECT_FALSE(x == 0 && y == 0 && z == 0) << m->Name << " point " << i;
    }
  }
}

// Open -> save -> open -> save gives the same bytes (what the fuzz entry asks of any
// input that opens), here on the hand-made files and on prefixes cut at every chunk.
// What the reader takes for damage a save never writes: a TIN whose re-index merged two
// corners of a triangle (within 1 mm) names that point twice, and one a command left
// with points in no triangle. Both open whole, with the same triangles, and save again
// to the same bytes.
TEST(ProjectFile, MergedCornersAndPointsInNoTriangleSaveAsAProjectThatOpensWhole) {
  WorkspaceEnv env;
  Document doc;
  terrain::TriangleMesh& tin = *doc.ActiveMesh->Tr;
  tin.AddTriangle(0, 0, 1, 0, 10, 0, 2, 0, 0, 10, 3, 0);
  tin.AddTriangle(10, 0, 2, 0, 10, 0.0005, 2, 0, 10, 10, 4, 0);
  tin.Reindex();
  ASSERT_EQ(tin.TriangleCount(), 1);  // the one its merged corners collapsed went
  tin.AddPoint(50, 50, 5);  // in no triangle
  ASSERT_EQ(tin.UnusedPointCount(), 1);
  const std::string a = env.dir.File("a.mdv"), b = env.dir.File("b.mdv");
  doc.SavePrj(a, false);
  Document again;
  env.host.ClearCalls();
  ASSERT_EQ(again.OpenPrj(a, false), OpenResult::kOpened);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 0u);
  ASSERT_EQ(again.ActiveMesh->Tr->TriangleCount(), 1);
  again.SavePrj(b, false);
  EXPECT_EQ(FirstDifference(ReadAll(a), ReadAll(b)), "none");
  VolumeRecord = VolumeData();
}

TEST(ProjectFile, ASavedProjectOpensAndSavesToTheSameBytes) {
  WorkspaceEnv env;
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const char* name : {"two_models.mdv", "reader_only.mdv", "new_project.mdv"}) {
    inputs.emplace_back(name, Golden(name));
  }
  const std::string golden = Golden("two_models.mdv");
  std::size_t kept = 0;
  for (const ChunkRef& c : ListChunks(golden)) {
    ++kept;
    std::size_t n = 0;
    inputs.emplace_back("first " + std::to_string(kept) + " chunks",
                        Rechunked(golden, [&](const std::string&, std::string&) { return ++n <= kept; }));
    (void)c;
  }
  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(name);
    WriteAll(env.dir.File("in.mdv"), bytes);
    Document doc;
    if (doc.OpenPrj(env.dir.File("in.mdv"), true) == OpenResult::kRefused) continue;
    doc.SavePrj(env.dir.File("a.mdv"), true);
    Document again;
    ASSERT_EQ(again.OpenPrj(env.dir.File("a.mdv"), true), OpenResult::kOpened);
    again.SavePrj(env.dir.File("b.mdv"), true);
    EXPECT_EQ(FirstDifference(ReadAll(env.dir.File("a.mdv")), ReadAll(env.dir.File("b.mdv"))), "none");
  }
  VolumeRecord = VolumeData();
}

// What the writer once refused made the whole project unsavable; what the panel
// could not list made an open fail after the project was replaced.
TEST(ProjectFile, AnUnnumberedTinAndAColourBeyondALongStillSaveAndOpen) {
  WorkspaceEnv env;
  Document doc;
  doc.ActiveMesh->Tr->AddTriangle(0, 0, 1, 0, 10, 0, 2, 0, 0, 10, 3, 0);
  doc.ActiveMesh->Tr->AddTriangle(10, 0, 2, 0, 10, 10, 4, 0, 0, 10, 3, 0);
  doc.Panel().Value("BackColor", base::Variant(1e20));
  const std::string path = env.dir.File("p.mdv");
  ASSERT_NO_THROW(doc.SavePrj(path, false));

  // No colour is beyond a Long: it is said, and the colour keeps its usual value.
  Document back;
  env.host.ClearCalls();
  ASSERT_EQ(back.OpenPrj(path, false), OpenResult::kPartial);
  EXPECT_EQ(env.host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(back.ActiveMesh->Tr->TriangleCount(), 2);
  EXPECT_EQ(back.ActiveMesh->Tr->PointCount(), 4);  // shared corners merged
  EXPECT_EQ(back.Panel().Value("BackColor").ToDouble(), 16777215);
  ASSERT_NO_THROW(back.SavePrj(env.dir.File("q.mdv"), false));
}

TEST(ProjectFile, AFailedSaveKeepsTheOldFileThePathAndRecent) {
  WorkspaceEnv env;
  Document doc;
  const std::string path = env.dir.File("p.mdv");
  doc.SavePrj(path, false);
  const std::string before = ReadAll(path);
  // A polyline whose tag holds an object cannot be saved: nothing of the new file
  // reaches the old one.
  auto line = std::make_shared<terrain::PointList>();
  line->AddVertex(1, 2, 3, 0);
  line->Tag = base::Variant(std::make_shared<terrain::PointList>());
  doc.DrawingObjects.emplace_back(line);
  doc.ProjectFileName = "elsewhere.mdv";
  EXPECT_THROW(doc.SavePrj(path, false), base::Error);
  EXPECT_EQ(doc.ProjectFileName, "elsewhere.mdv");
  EXPECT_EQ(ReadAll(path), before);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(env.dir.path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no scratch or temporary file left

  // Save As into a folder that is not there: a message, Recent and the title
  // unchanged, and the save question that asked answers Cancel.
  doc.DrawingObjects.clear();
  doc.ProjectTitle = "old title";
  doc.ProjectChanged = true;
  env.host.QueueMessageBox(platform::kMbResYes);
  env.host.QueueFileDialog({true, env.dir.File("missing/p.mdv"), 1});
  env.host.ClearCalls();
  EXPECT_TRUE(doc.CheckChanges());
  EXPECT_EQ(env.host.calls("MessageBox").size(), 2u);  // the question, the failure
  EXPECT_EQ(doc.ProjectTitle, "old title");
  EXPECT_EQ(doc.ProjectFileName, "elsewhere.mdv");
  EXPECT_EQ(platform::Settings().Get(program::kAppKey, "Settings", "Recent", "-"), "-");
}

// A name typed without ".mdv" got its suffix only after the dialog had checked it:
// "site" over site.mdv replaced the project with no question. Every road to Save As
// asks; No keeps the file and leaves the project as it was, Yes replaces it.
TEST(ProjectFile, ABareNameOverAnExistingFileIsAskedAbout) {
  enum Road { kSaveAs, kSaveUntitled, kExitYes, kBitmap };
  for (const Road road : {kSaveAs, kSaveUntitled, kExitYes, kBitmap}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::to_string(road) + (replace ? " yes" : " no"));
      WorkspaceEnv env;
      Document doc;
      int pictures = 0;
      doc.OnSaveAsOther = [&](int, const std::string& path) {
        ++pictures;
        WriteAll(path, "picture");
      };
      const bool bitmap = road == kBitmap;
      const std::string file = env.dir.File(bitmap ? "site.bmp" : "site.mdv");
      WriteAll(file, "precious");
      doc.ProjectChanged = true;
      if (road == kExitYes) env.host.QueueMessageBox(platform::kMbResYes);  // save the changes?
      env.host.QueueFileDialog({true, env.dir.File("site"), bitmap ? 3 : 1});
      env.host.QueueMessageBox(replace ? platform::kMbResYes : platform::kMbResNo);
      bool saved = false;
      switch (road) {
        case kSaveAs:
        case kBitmap: saved = doc.SavePrjAs(); break;
        case kSaveUntitled: doc.Salva(); saved = !doc.ProjectChanged; break;
        case kExitYes: saved = !doc.CheckChanges(); break;
      }
      const auto boxes = env.host.calls("MessageBox");
      ASSERT_EQ(boxes.size(), road == kExitYes ? 2u : 1u);
      EXPECT_EQ(boxes.back().args[0], file + " already exists. Do you want to replace it?");
      EXPECT_EQ(boxes.back().args[1], std::to_string(platform::kMbYesNo + platform::kMbExclamation + 256));
      EXPECT_EQ(saved, replace && !bitmap);
      EXPECT_EQ(pictures, replace && bitmap ? 1 : 0);
      EXPECT_EQ(doc.ProjectChanged, !saved);
      EXPECT_EQ(doc.ProjectFileName, saved ? file : "");
      EXPECT_EQ(doc.ProjectTitle, saved ? file : "");
      if (replace) {
        EXPECT_NE(ReadAll(file), "precious");
      } else {
        EXPECT_EQ(ReadAll(file), "precious");
      }
      // Nothing else was written beside it.
      int files = 0;
      for (const auto& e : std::filesystem::directory_iterator(env.dir.path())) files += e.is_regular_file();
      EXPECT_EQ(files, 1);
    }
  }
  // A name typed whole was asked about by the dialog; a new file is not asked about.
  WorkspaceEnv env;
  Document doc;
  env.host.QueueFileDialog({true, env.dir.File("new"), 1});
  EXPECT_TRUE(doc.SavePrjAs());
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_EQ(doc.ProjectFileName, env.dir.File("new.mdv"));
  WriteAll(env.dir.File("whole.mdv"), "precious");
  env.host.QueueFileDialog({true, env.dir.File("whole.mdv"), 1});
  EXPECT_TRUE(doc.SavePrjAs());
  EXPECT_TRUE(env.host.calls("MessageBox").empty());
  EXPECT_NE(ReadAll(env.dir.File("whole.mdv")), "precious");
}

// A file saved whose folder the system could not flush is saved: the box says so, not
// that it "could not be saved".
TEST(ProjectFile, ASaveNotConfirmedOnDiskIsSaidAsSaved) {
  WorkspaceEnv env;
  Document doc;
  const std::string said = "view.bmp was saved, but the system could not confirm that it is on disk";
  doc.OnSaveAsOther = [&](int, const std::string&) { throw base::SaveUnconfirmed(5, said); };
  env.host.QueueFileDialog({true, env.dir.File("view.bmp"), 3});
  doc.SavePrjAs();
  const auto boxes = env.host.calls("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].args[0], said);
  EXPECT_EQ(boxes[0].args[1], std::to_string(platform::kMbExclamation));
}

TEST(ProjectFile, ACancelledSaveAsCancelsTheQuestion) {
  WorkspaceEnv env;
  Document doc;
  doc.ProjectChanged = true;
  env.host.QueueMessageBox(platform::kMbResYes);  // save? yes; then the dialog is cancelled
  EXPECT_TRUE(doc.CheckChanges());
  // Save As wrote a picture instead of the project: the project is not saved.
  int others = 0;
  doc.OnSaveAsOther = [&](int, const std::string&) { ++others; };
  env.host.QueueMessageBox(platform::kMbResYes);
  env.host.QueueFileDialog({true, env.dir.File("view.bmp"), 3});
  EXPECT_TRUE(doc.CheckChanges());
  EXPECT_EQ(others, 1);
  env.host.QueueMessageBox(platform::kMbResNo);
  EXPECT_FALSE(doc.CheckChanges());
  env.host.QueueMessageBox(platform::kMbResCancel);
  EXPECT_TRUE(doc.CheckChanges());
  doc.ProjectChanged = false;
  EXPECT_FALSE(doc.CheckChanges());
}

TEST(ProjectFile, PlainSaveStoresTheProgramSettingsWhateverPageIsListed) {
  WorkspaceEnv env;
  Document doc;
  doc.MeshCollection.front()->Id = "{1-2}";
  doc.Panel().PrivateProp = true;
  doc.Panel().InitList("lin", false);
  doc.ProjectFileName = env.dir.File("p.mdv");
  doc.Salva();
  EXPECT_EQ(FirstDifference(ReadAll(doc.ProjectFileName), Golden("new_project.mdv")), "none");
  EXPECT_EQ(doc.Panel().ActiveGroup(), "lin");
  EXPECT_EQ(doc.Panel().key(1), "linName");
}

TEST(ProjectCommands, NewOpenAndImportSetThePathAndTitle) {
  WorkspaceEnv env;
  Document doc;
  int captions = 0;
  doc.OnCaption = [&] { ++captions; };
  const std::string path = env.dir.File("two.mdv");
  WriteAll(path, Golden("two_models.mdv"));
  env.host.QueueFileDialog({true, path, 1});
  doc.DoAction("ID_Apri");
  EXPECT_EQ(doc.ProjectFileName, path);
  EXPECT_EQ(doc.ProjectTitle, path);
  EXPECT_FALSE(doc.ProjectChanged);
  EXPECT_EQ(doc.DtmCombo.items, (std::vector<std::string>{"DTM 1", "Sec 1", "All sec"}));
  EXPECT_EQ(doc.DtmCombo.ListIndex, 0);
  EXPECT_EQ(platform::Settings().Get(program::kAppKey, "Settings", "Recent", ""), path);

  // An elevation text through Open is no project: no path, no title.
  std::string imported;
  doc.OnImportSrtm = [&](const std::string& p) {
    imported = p;
    return true;
  };
  env.host.QueueFileDialog({true, env.dir.File("dem.txt"), 2});
  doc.DoAction("id_apri");
  EXPECT_EQ(imported, env.dir.File("dem.txt"));
  EXPECT_EQ(doc.ProjectFileName, "");
  EXPECT_EQ(doc.ProjectTitle, "");

  // Open Recent reopens the stored project.
  doc.ProjectChanged = false;
  doc.Execute(1090);
  EXPECT_EQ(doc.ProjectFileName, path);
  EXPECT_EQ(doc.MeshCollection.size(), 2u);

  doc.ProjectChanged = false;
  doc.Execute(1010);
  EXPECT_EQ(doc.MeshCollection.size(), 1u);
  EXPECT_EQ(doc.MeshCollection.front()->Name, "DTM 1");
  EXPECT_EQ(doc.ProjectFileName, "");
  EXPECT_FALSE(doc.ProjectChanged);
  EXPECT_GE(captions, 3);

  doc.DrawingObjects.emplace_back(std::make_shared<cObj>());
  doc.Execute(10862);
  EXPECT_TRUE(doc.DrawingObjects.empty());
  EXPECT_TRUE(doc.ProjectChanged);  // it redrew
  VolumeRecord = VolumeData();
}

TEST(ProjectCommands, NewEmptiesTheCanvasPoolOfInsertedDrawings) {
  WorkspaceEnv env;
  Document doc;
  const std::string dxf = env.dir.File("insert.dxf");
  WriteAll(dxf, "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n5\n"
                "0\nENDSEC\n0\nEOF\n");
  double x = 0, y = 0, w = 0, h = 0, sx = 1, sy = 1;
  doc.CAD->dwDXF(dxf, x, y, w, h, sx, sy);
  const auto pooled = doc.CAD->UT_GetDXFObject(dxf);
  ASSERT_EQ(doc.CAD->UT_GetDXFObject(dxf), pooled);
  doc.DoAction("ID_Nuovo");
  EXPECT_NE(doc.CAD->UT_GetDXFObject(dxf), pooled);
}

// A table written in one piece (a survey's points, hundreds of MB) is heard of as it
// goes, a few MB at a time, and lands whole in room taken once (grown piece by piece,
// the payload doubled and held half as much again).
TEST(StringSinkTest, OneLargeWriteIsHeardOfPieceByPiece) {
  const std::string table(40u << 20, 'p');
  std::string payload = "head";
  std::vector<std::size_t> heard;
  StringSink sink(payload, [&](std::size_t n) { heard.push_back(n); });
  std::ostream out(&sink);
  out.write(table.data(), static_cast<std::streamsize>(table.size()));
  EXPECT_EQ(payload, "head" + table);
  EXPECT_EQ(heard.size(), 2u);  // every 16 MB
  EXPECT_LT(payload.capacity(), payload.size() + (1u << 20));
}

}  // namespace
}  // namespace mdv::workspace
