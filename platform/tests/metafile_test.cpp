// Metafile DCs: the records written for what is drawn on them, byte for byte against
// hand-written files, and the placeable header put in front of a plain metafile.

#include "platform/metafile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "platform/gdi/gdi.h"

namespace mdv::platform {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Assembles four bytes, lowest first, from the last to the first, so 20 00 00 00 reads as 32. The
// cast to std::uint8_t keeps a byte such as 0xF0 from being sign-extended where char is signed.
// There is no bounds check: callers must know that at + 3 lies inside the string.
std::uint32_t U32At(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
  return v;
}
std::int32_t I32At(const std::string& s, std::size_t at) {
  return static_cast<std::int32_t>(U32At(s, at));
}

// Gives each test its own folder, named after the process id and the test, so that test processes
// running side by side do not touch each other's files. Tests reach into it through Path().
class MetafileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mdv_metafile_" + std::to_string(::getpid()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind. The tests read
    // whole files, so each has to start from an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The checksum is the XOR of the ten 16-bit words before it: 0xCDD7 ^ 0x9AC6 ^ 0x0280 ^ 0x01E0 ^
// 0x03E8 = 0x5799, with the zero words changing nothing. It is stored low byte first, hence 0x99,
// 0x57 at the end.
TEST(PlaceableHeader, GoldenHeaderOf640By480) {
  const PlaceableHeader h = MakePlaceableHeader({0, 0, 640, 480});
  const PlaceableHeader golden = {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x80, 0x02, 0xE0, 0x01, 0xE8, 0x03,
                                  0x00, 0x00, 0x00, 0x00, 0x99, 0x57};
  EXPECT_EQ(h, golden);
  // Called on a finished header, the function has to leave the stored checksum word out of the
  // sum; with it included the XOR would come to 0.
  EXPECT_EQ(PlaceableChecksum(h), 0x5799);
}

TEST(PlaceableHeader, BoxBeyond16BitsIsOverflow) {
  // One value too high and one too low for a signed 16-bit field, whose range is -32768 to 32767.
  // The second box has the bad value in another coordinate, so checking only the right edge would
  // not pass.
  const std::array<std::int32_t, 4> boxes[] = {{0, 0, 32768, 10}, {0, -32769, 10, 10}};
  for (const auto& box : boxes) {
    try {
      MakePlaceableHeader(box);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrOverflow);
    }
  }
  // The largest accepted edge, 32767, is 0x7FFF. The right edge starts at byte 10, after the
  // 4-byte key, the 2-byte handle, left and top, so its low byte 0xFF shows up there.
  EXPECT_EQ(MakePlaceableHeader({0, 0, 32767, 1})[10], 0xFF);
}

// The sizes in the expected bytes count 16-bit words: 9 for the header, 5 for the move, 5 for the
// line, 10 for the polygon and 3 for the end record make 32 (0x20), or 64 bytes. Move and line
// store y before x, while polygon points store x first.
TEST_F(MetafileTest, LineAndPolygonRecords) {
  const std::string file = Path("shape.wmf");
  const gdi::HDC dc = CreateMetaFile(file);
  ASSERT_NE(dc, 0u);
  gdi::MoveToEx(dc, 1, 2, nullptr);
  gdi::LineTo(dc, 3, 4);
  const gdi::POINT tri[3] = {{0, 0}, {10, 0}, {5, 8}};
  gdi::Polygon(dc, tri, 3);
  const HMETAFILE mf = CloseMetaFile(dc);
  ASSERT_NE(mf, 0u);
  EXPECT_TRUE(DeleteMetaFile(mf));
  // The first delete uses up the handle, so a second one must fail. The file itself stays on disk,
  // since it is read back below.
  EXPECT_FALSE(DeleteMetaFile(mf));

  const Bytes expected = {
      // header: memory type, 9 words, version 3.0, 32 words in all, no objects,
      // largest record 10 words, no members
      0x01, 0x00, 0x09, 0x00, 0x00, 0x03, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
      0x00, 0x00, 0x00, 0x00,
      // META_MOVETO y=2 x=1
      0x05, 0x00, 0x00, 0x00, 0x14, 0x02, 0x02, 0x00, 0x01, 0x00,
      // META_LINETO y=4 x=3
      0x05, 0x00, 0x00, 0x00, 0x13, 0x02, 0x04, 0x00, 0x03, 0x00,
      // META_POLYGON 3 points
      0x0A, 0x00, 0x00, 0x00, 0x24, 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
      0x00, 0x00, 0x05, 0x00, 0x08, 0x00,
      // META_EOF
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(ToBytes(base::ReadFileBytes(file)), expected);
}

TEST_F(MetafileTest, PenSelectionCreatesSelectsAndDeletesObjects) {
  const gdi::HDC dc = CreateMetaFile(Path("pen.wmf"));
  ASSERT_NE(dc, 0u);
  const gdi::HPEN pen = gdi::CreatePen(gdi::PS_DASH, 3, gdi::RGB(1, 2, 3));
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
  // A plain metafile cannot refer to a stock object, so putting the old pen back has to create a
  // pen record for it. That happens while slot 0 is still taken, which is why the new pen lands in
  // slot 1.
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(pen);
  gdi::SetTextColor(dc, gdi::RGB(0x11, 0x22, 0x33));
  // The copy is taken while the DC is still recording, yet it must already hold the end record and
  // a header with its final sizes.
  const std::string bytes = MetafileBytes(dc);
  CloseMetaFile(dc);

  const Bytes records = {
      // META_CREATEPENINDIRECT dash, width 3, colour 0x030201 -> slot 0
      0x08, 0x00, 0x00, 0x00, 0xFA, 0x02, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x02,
      0x03, 0x00,
      // META_SELECTOBJECT 0
      0x04, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x00, 0x00,
      // the black stock pen put back: created in slot 1, selected, slot 0 deleted
      0x08, 0x00, 0x00, 0x00, 0xFA, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x2D, 0x01, 0x01, 0x00,
      0x04, 0x00, 0x00, 0x00, 0xF0, 0x01, 0x00, 0x00,
      // META_SETTEXTCOLOR
      0x05, 0x00, 0x00, 0x00, 0x09, 0x02, 0x11, 0x22, 0x33, 0x00,
      // META_EOF
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
  // 18 is the 9-word header. The size is asserted first because the iterators below would
  // otherwise run past the end of a shorter string.
  ASSERT_EQ(bytes.size(), 18 + records.size());
  EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.end()), records);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[10]), 2);  // two object slots used
  // The size at offset 6 is in words: 18 bytes of header and 72 of records give 90 bytes, so 45.
  EXPECT_EQ(U32At(bytes, 6), bytes.size() / 2);
}

TEST_F(MetafileTest, TextOutIsWindows1252) {
  const gdi::HDC dc = CreateMetaFile(Path("text.wmf"));
  ASSERT_NE(dc, 0u);
  // The two bytes are the UTF-8 form of one character, U+00E8. In Windows-1252 it takes the single
  // byte 0xE8, so the recorded length is 1 and not 2.
  if (!gdi::TextOut(dc, 7, 9, "\xC3\xA8")) GTEST_SKIP() << "no font can be loaded";
  const std::string bytes = MetafileBytes(dc);
  CloseMetaFile(dc);
  // META_TEXTOUT: length 1, "\xE8" padded to a word, y, x.
  const Bytes record = {0x07, 0x00, 0x00, 0x00, 0x21, 0x05, 0x01, 0x00,
                        0xE8, 0x00, 0x09, 0x00, 0x07, 0x00};
  // Just the first record is compared, as at least the end record follows it.
  ASSERT_GE(bytes.size(), 18 + record.size());
  EXPECT_EQ(Bytes(bytes.begin() + 18, bytes.begin() + 18 + record.size()), record);
}

TEST_F(MetafileTest, DrawTextLinesAreClippedTextsAtTheirTopLeft) {
  const gdi::HDC dc = CreateMetaFile(Path("lines.wmf"));
  ASSERT_NE(dc, 0u);
  gdi::SetTextAlign(dc, gdi::TA_BASELINE);
  gdi::RECT r{10, 20, 200, 90};
  // The result is the height of both lines together, which the loop halves to find the second
  // line's y. It depends on the font, so the expected bytes cannot be fixed in advance.
  const int height = gdi::DrawText(dc, "ab\ncd", &r, 0);
  if (height == 0) GTEST_SKIP() << "no font can be loaded";
  const std::string bytes = MetafileBytes(dc);
  CloseMetaFile(dc);
  // Comes to 24 bytes, or 12 words, for each line; the line break itself is not recorded.
  const std::size_t record = 6 + 2 * 4 + 2 * 4 + 2;  // y, x, length, options; box; "ab"
  // The DC's baseline alignment is put aside for each line and restored after it.
  const Bytes align_top = {0x04, 0x00, 0x00, 0x00, 0x2E, 0x01, 0x00, 0x00};
  const Bytes align_baseline = {0x04, 0x00, 0x00, 0x00, 0x2E, 0x01, 0x18, 0x00};
  // Starts behind the header and the record of the SetTextAlign call above. The whole is then 26 +
  // 2 * (8 + 24 + 8) + 6 = 112 bytes.
  std::size_t at = 18 + align_baseline.size();
  ASSERT_EQ(bytes.size(), at + 2 * (align_top.size() + record + align_baseline.size()) + 6);
  for (int line = 0; line < 2; ++line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 8), align_top);
    at += 8;
    const Bytes got(bytes.begin() + at, bytes.begin() + at + record);
    // The first line sits at the box's top, 20, and the second half the total height lower: a
    // height of 26 would give 33. The value is stored in one byte below, so it has to stay under
    // 256.
    const int y = 20 + line * height / 2;
    const Bytes want = {static_cast<std::uint8_t>(record / 2), 0x00, 0x00, 0x00, 0x32, 0x0A,
                        static_cast<std::uint8_t>(y), 0x00, 0x0A, 0x00, 0x02, 0x00, 0x04, 0x00,
                        0x0A, 0x00, 0x14, 0x00, 0xC8, 0x00, 0x5A, 0x00,
                        static_cast<std::uint8_t>(line ? 'c' : 'a'),
                        static_cast<std::uint8_t>(line ? 'd' : 'b')};
    EXPECT_EQ(got, want);
    at += record;
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + 8), align_baseline);
    at += 8;
  }
}

TEST_F(MetafileTest, EnhancedHeaderFixedFields) {
  const std::string file = Path("shape.emf");
  const gdi::RECT frame{0, 0, 3000, 3000};
  const gdi::HDC dc = CreateEnhMetaFile(0, file, &frame, "");
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(CloseMetaFile(dc), 0u);  // not a plain metafile: still recording
  gdi::MoveToEx(dc, 5, 6, nullptr);
  gdi::LineTo(dc, 20, 30);
  const HENHMETAFILE mf = CloseEnhMetaFile(dc);
  ASSERT_NE(mf, 0u);
  EXPECT_TRUE(DeleteEnhMetaFile(mf));

  const std::string b = base::ReadFileBytes(file);
  // Header, move, line and end record: 160 bytes. The record offsets in the table, 108, 124 and
  // 140, follow from these sizes.
  ASSERT_EQ(b.size(), 108u + 16 + 16 + 20);
  struct Field {
    std::size_t at;
    std::int32_t value;
    const char* what;
  };
  // The header stores the size of the reference device, which varies between machines, so it is
  // asked for and not written as a constant.
  const gdi::DeviceInfo screen = gdi::GetScreenInfo();
  const Field fields[] = {
      {0, 1, "type"},
      {4, 108, "header size"},
      {8, 5, "bounds left"},
      {12, 6, "bounds top"},
      {16, 20, "bounds right"},
      {20, 30, "bounds bottom"},
      {24, 0, "frame left"},
      {32, 3000, "frame right"},
      {36, 3000, "frame bottom"},
      {40, 0x464D4520, "signature"},
      {44, 0x10000, "version"},
      {48, static_cast<std::int32_t>(b.size()), "bytes"},
      {52, 4, "records"},
      {56, 1, "handles"},
      {60, 0, "description length"},
      {72, screen.width, "device width"},
      {76, screen.height, "device height"},
      {108, 27, "EMR_MOVETOEX"},
      {116, 5, "move x"},
      {124, 54, "EMR_LINETO"},
      {140, 14, "EMR_EOF"},
      {144, 20, "EOF size"},
      {156, 20, "EOF size at the end"},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.what);
    // The handle count at offset 56 is a 16-bit field, so the mask drops the two bytes after it;
    // for the other fields -1 keeps all 32 bits. The count is 1 with no object created, because
    // index 0 is reserved.
    EXPECT_EQ(I32At(b, f.at) & (f.at == 56 ? 0xFFFF : -1), f.value);
  }
}

TEST_F(MetafileTest, EnhancedRecordsReferToStockObjects) {
  const gdi::HDC dc = CreateEnhMetaFile(0, Path("stock.emf"), nullptr, "");
  ASSERT_NE(dc, 0u);
  const gdi::HBRUSH brush = gdi::CreateSolidBrush(gdi::RGB(9, 8, 7));
  const gdi::RECT r{2, 3, 12, 8};
  gdi::FillRect(dc, &r, brush);
  const std::string b = MetafileBytes(dc);
  CloseEnhMetaFile(dc);
  // The copy was taken before this call, so the delete record found in it comes from the fill and
  // not from here.
  gdi::DeleteObject(brush);
  // The DC's own (stock white) brush is selected by reference first; the fill's brush is
  // created in slot 1, blitted, and replaced by the stock brush again.
  std::size_t at = 108;
  // In order: select, create brush, select, blit, select, delete object, end of file.
  const std::uint32_t kinds[] = {37, 39, 37, 76, 37, 40, 14};
  for (std::uint32_t kind : kinds) {
    SCOPED_TRACE(kind);
    // Keeps the reads of type, size and first field inside the buffer if a wrong record size has
    // led the walk astray.
    ASSERT_LT(at + 8, b.size());
    EXPECT_EQ(U32At(b, at), kind);
    if (kind == 37 && at == 108) {
      EXPECT_EQ(U32At(b, at + 8), 0x80000000u);  // WHITE_BRUSH
    }
    if (kind == 76) {
      // 100 bytes is a blit without a source bitmap; the pattern brush alone fills the area. The
      // width below is 12 - 2 = 10.
      EXPECT_EQ(U32At(b, at + 4), 100u);
      EXPECT_EQ(I32At(b, at + 24), 2);    // x
      EXPECT_EQ(I32At(b, at + 32), 10);   // width
      EXPECT_EQ(U32At(b, at + 40), 0x00F00021u);  // PATCOPY
    }
    at += U32At(b, at + 4);
  }
  // Each step adds the size stored in the record, so landing exactly on the end shows that the
  // sizes add up and nothing follows the end record.
  EXPECT_EQ(at, b.size());
}

// The two ways of failing differ: creating or closing a metafile reports failure by returning 0,
// while writing the placeable header throws.
TEST_F(MetafileTest, CreateFailsWithoutFolderAndHeaderNeedsTheFile) {
  EXPECT_EQ(CreateMetaFile(Path("missing/x.wmf")), 0u);
  EXPECT_EQ(CreateMetaFile(""), 0u);
  EXPECT_EQ(CloseMetaFile(0), 0u);
  try {
    WritePlaceableHeader(Path("missing/x.wmf"), {0, 0, 10, 10});
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrFileNotFound);
  }
}

TEST_F(MetafileTest, HeaderGoesInFrontOfAnyLengthAndBadBoxLeavesFile) {
  // Files beyond 32,767 bytes get their header too.
  const std::string file = Path("big.wmf");
  std::string body(40000, '\0');
  // Steps of 7 run through all 256 byte values before repeating, so bytes lost or shifted while
  // the header is inserted would show in the comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  base::WriteFileAtomic(file, body);
  // 40000 does not fit a 16-bit edge. The refusal must come before the file is touched, which the
  // next check confirms by reading it back.
  EXPECT_THROW(WritePlaceableHeader(file, {0, 0, 40000, 10}), base::Error);
  EXPECT_EQ(base::ReadFileBytes(file), body);
  WritePlaceableHeader(file, {0, 0, 640, 480});
  const std::string out = base::ReadFileBytes(file);
  const PlaceableHeader golden = MakePlaceableHeader({0, 0, 640, 480});
  ASSERT_EQ(out.size(), 22 + body.size());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 22), Bytes(golden.begin(), golden.end()));
  // The old content must follow the 22-byte header unchanged, 40,022 bytes in all.
  EXPECT_EQ(out.substr(22), body);
}

}  // namespace
}  // namespace mdv::platform
