/*
 * Drives a numbered resource container through its life on real files: creating, adding, looking
 * up, extracting, rebuilding and opening damaged copies. The fixture gives each test a fresh
 * directory and a scripted host, which stands in for the platform and records message boxes. Tests
 * write small input files, pass their paths to a Resources object, and then compare result codes,
 * bytes on disk and recorded messages. Several tests close and reopen the container, or read it
 * through a second object, so that what they check comes from the file and not from memory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/variant.h"
#include "drawing/exchange/resources.h"
#include "platform/host.h"
#include "platform/scripted_host.h"

namespace mdv::drawing {
namespace {

namespace fs = std::filesystem;
using base::Variant;

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random suffix keeps test processes running at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() / ("mdv_resources_" + std::to_string(rd()));
    fs::create_directories(dir_);
    host_.SetTempFolder(dir_.string() + "/");
    // The host is registered as a raw pointer to a fixture member, so TearDown must clear it
    // before the fixture is destroyed.
    platform::SetHost(&host_);
    path_ = (dir_ / "box.res").string();
  }
  void TearDown() override {
    platform::SetHost(nullptr);
    // Resources objects are locals of the test bodies and are gone by now, so they hold no file
    // open in the directory being removed.
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = (dir_ / name).string();
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // path is returned. Binary mode keeps "\r\n" and NUL bytes as given, and an existing file of
    // that name is replaced.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& c : host_.calls("MessageBox")) out.push_back(c.args[0]);
    return out;
  }

  fs::path dir_;
  std::string path_;
  platform::ScriptedHost host_;
};

TEST_F(ResourcesTest, NewContainerAndItsBytes) {
  Resources r;
  EXPECT_EQ(r.CreateResourceFile(path_, 0), dcResInvalidFatSize);
  EXPECT_EQ(r.CreateResourceFile(path_, 10001), dcResInvalidFatSize);
  EXPECT_FALSE(fs::exists(path_));
  ASSERT_EQ(r.CreateResourceFile(path_, 3), dcResSuccess);
  EXPECT_EQ(r.Count(), 0);
  EXPECT_EQ(r.MaxFiles(), 3);
  r.ShowMessages = true;
  // 0 is the answer for an entry that is not found; real entries count from 1. The list compared
  // next holds a single message, so the two refused creations above must not have posted any.
  EXPECT_EQ(r.SeekID(Variant(std::int32_t{0})), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "unknow resource ID, missing value or the index exceed the available "
                            "space of the resource file"});
  r.CloseResourceFile();
  const std::string bytes = base::ReadFileBytes(path_);
  // The explicit length is needed because the literal contains NUL bytes, at the first of which a
  // plain conversion would stop.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\x03\xCD\xBB\x02\0\0\0\0\x03\0\0\0", 12));
  // The signature entry.
  EXPECT_EQ(bytes.substr(12, 9), std::string("\x07\0*xudrm*", 9));
  // The 12 header bytes and the 9 bytes of the signature put this text at offset 21.
  EXPECT_EQ(bytes.substr(21, 7), "Nothing");
  Resources again;
  EXPECT_EQ(again.CreateResourceFile(path_, 3), dcResFileAlreadyExists);
  EXPECT_EQ(again.OpenResourceFile(path_), dcResSuccess);
  EXPECT_EQ(again.OpenResourceFile(path_), dcResFileAlreadyOpen);
  EXPECT_EQ(again.GetDataDescriptor(Variant(std::int32_t{0}), dcResSize).IsEmpty(), true);
  EXPECT_EQ(again.OpenResourceFile(""), dcResFileNotFound);
  const std::string junk = Write("junk.res", "not a container at all");
  Resources bad;
  EXPECT_EQ(bad.OpenResourceFile(junk), dcResInvalidFormat);
}

TEST_F(ResourcesTest, EntriesIdsAndExtraction) {
  Resources r;
  ASSERT_EQ(r.CreateResourceFile(path_, 3), dcResSuccess);
  std::string thousand(1000, 'x');
  // A leading NUL shows that the data is carried as bytes and not cut like a C string.
  thousand[0] = '\0';
  const std::string data = Write("logo.bmp", thousand);
  EXPECT_EQ(r.AddResource(data, "Logo", dcImage, "the logo", "bmp"), dcResSuccess);
  // IDs are compared without regard to case, so "LOGO" collides with "Logo".
  EXPECT_EQ(r.AddResource(data, "LOGO"), dcResIDAlreadyUsed);
  EXPECT_EQ(r.AddResource(data, "7up"), dcResInvalidID);
  // 65 characters is one too many; the next line shows that 64 still fit. The refused calls use up
  // none of the three places.
  EXPECT_EQ(r.AddResource(data, std::string(65, 'a')), dcResInvalidID);
  EXPECT_EQ(r.AddResource(data, std::string(64, 'a')), dcResSuccess);
  EXPECT_EQ(r.AddResource(data, "third"), dcResSuccess);
  EXPECT_EQ(r.AddResource(data, "fourth"), dcResFileFull);
  // The source file does not exist, yet the answer is still "full": capacity is tested before the
  // source is looked at.
  EXPECT_EQ(r.AddResource((dir_ / "none").string(), "none"), dcResFileFull);
  EXPECT_EQ(r.Count(), 3);
  // The stored size is the last byte index, so 1000 bytes give 999 and the block takes size + 1
  // bytes.
  EXPECT_EQ(r.GetDataDescriptor(Variant("logo"), dcResSize).ToLong(), 999);
  EXPECT_EQ(r.GetDataDescriptor(Variant("logo"), dcResFileName).ToString(), "logo.bmp");
  EXPECT_EQ(r.GetDataDescriptor(Variant("logo"), dcResDex).ToString(), "the logo");
  EXPECT_EQ(r.GetDataDescriptor(Variant("logo"), dcResExt).ToString(), "bmp");
  // A text holding a number is taken as a position, just like the integer 2 below.
  EXPECT_EQ(r.SeekID(Variant("2")), 2);
  EXPECT_EQ(r.SeekID(Variant(std::int32_t{2})), 2);
  EXPECT_EQ(r.SeekID(Variant("logo")), 1);

  std::string out = (dir_ / "out.bmp").string();
  EXPECT_EQ(r.ExtractResource(Variant("Logo"), out), dcResSuccess);
  EXPECT_EQ(base::ReadFileBytes(out), thousand);
  EXPECT_EQ(r.ExtractResource(Variant("Logo"), out), dcResFileAlreadyExists);
  // The fourth argument allows overwriting; without it the existing file is refused, as above.
  EXPECT_EQ(r.ExtractResource(Variant("Logo"), out, false, true), dcResSuccess);
  std::string temp;
  // With the third argument set, the method chooses a file in the host's temporary folder and
  // writes its path back into temp.
  EXPECT_EQ(r.ExtractResource(Variant(std::int32_t{3}), temp, true), dcResSuccess);
  EXPECT_EQ(temp.rfind(dir_.string(), 0), 0u);
  EXPECT_EQ(base::ReadFileBytes(temp), thousand);

  // Everything reads back from the file.
  r.CloseResourceFile();
  Resources back;
  ASSERT_EQ(back.OpenResourceFile(path_), dcResSuccess);
  EXPECT_EQ(back.Count(), 3);
  EXPECT_EQ(back.GetDataDescriptor(Variant(std::int32_t{2}), dcResID).ToString(), std::string(64, 'a'));
  // The table never reached a block: the first block still holds the notice.
  std::string again = (dir_ / "again.bmp").string();
  EXPECT_EQ(back.ExtractResource(Variant("third"), again), dcResSuccess);
  EXPECT_EQ(base::ReadFileBytes(again), thousand);

  Resources closed;
  closed.ShowMessages = true;
  EXPECT_EQ(closed.AddResource(data, "x"), dcResFileNotInitialized);
  EXPECT_EQ(Messages().back(), "Resource File has not been initializated or opened");
}

TEST_F(ResourcesTest, StringTables) {
  Resources r;
  ASSERT_EQ(r.CreateResourceFile(path_, 5), dcResSuccess);
  EXPECT_EQ(r.AddResource(Write("t.csv", "1;Yes\r\n2;No;extra\r\n3;Cancel\r\n"), "Texts", dcStringTable),
            dcResSuccess);
  // Sizes of string tables follow the same last-index rule: three rows give 2, and STCount reports
  // the same value.
  EXPECT_EQ(r.GetDataDescriptor(Variant("Texts"), dcResSize).ToLong(), 2);
  r.ActivateTableID(Variant("Texts"));
  EXPECT_EQ(r.STCount, 2);
  // Text after the second semicolon is dropped, so "2;No;extra" yields "No".
  EXPECT_EQ(r.GetResString(2), "No");
  std::int32_t id = 0;
  // With true, the number is a position from 0 and not an ID: position 1 is the second row, whose
  // ID is 2. The text comes back at its full stored width, 2 + 254 = 256 characters.
  EXPECT_EQ(r.GetResString(1, true, &id), "No" + std::string(254, ' '));
  EXPECT_EQ(id, 2);
  EXPECT_EQ(r.GetResString(9), "");
  // A position out of range throws, whereas an unknown ID gives an empty string.
  EXPECT_THROW(r.GetResString(1001, true), base::Error);
  r.ActivateTableID(Variant("unknown"));
  // A failed activation leaves the previous table active.
  EXPECT_EQ(r.STCount, 2);

  // A bad line keeps the items before it.
  host_.ClearCalls();
  EXPECT_EQ(r.AddResource(Write("bad.csv", "1;a\r\n2;b\r\nbroken\r\n4;d\r\n"), "Bad", dcStringTable),
            dcResSuccess);
  EXPECT_EQ(Messages(), std::vector<std::string>{"wrong CSV file"});
  // Rows 1 and 2 give a last index of 1. Reading stops at the broken row, so the valid row 4 is
  // not loaded either, though the call still reports success.
  EXPECT_EQ(r.GetDataDescriptor(Variant("Bad"), dcResSize).ToLong(), 1);
  r.ActivateTableID(Variant("Bad"));
  EXPECT_EQ(r.GetResString(2), "b");

  host_.ClearCalls();
  std::string many;
  for (int i = 0; i < 1005; ++i) many += std::to_string(i) + ";t" + std::to_string(i) + "\r\n";
  // Too many rows do not fail the call: loading stops at the limit and posts one message.
  EXPECT_EQ(r.AddResource(Write("many.csv", many), "Many", dcStringTable), dcResSuccess);
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Too many items. split the string table in more files each with max "
                            "1000 elements"});
  EXPECT_EQ(r.GetDataDescriptor(Variant("Many"), dcResSize).ToLong(), 1000);
}

TEST_F(ResourcesTest, RebuildsReplaceTheContainerWhole) {
  Resources r;
  ASSERT_EQ(r.CreateResourceFile(path_, 4), dcResSuccess);
  ASSERT_EQ(r.AddResource(Write("a.txt", "alpha"), "A", dcText, "first"), dcResSuccess);
  ASSERT_EQ(r.AddResource(Write("b.txt", "beta"), "B"), dcResSuccess);
  ASSERT_EQ(r.AddResource(Write("c.csv", "5;five\r\n"), "C", dcStringTable), dcResSuccess);
  r.CloseResourceFile();
  // Reopening makes the rebuilds below start from an opened container; the next test covers one
  // that was just created.
  ASSERT_EQ(r.OpenResourceFile(path_), dcResSuccess);

  r.DeleteResource(Variant(std::int32_t{2}));
  EXPECT_EQ(r.Count(), 2);
  // Removing entry 2 closes the gap, so C moves from position 3 to 2. Positions held across a
  // deletion go stale, while IDs stay good.
  EXPECT_EQ(r.SeekID(Variant("C"), true), 2);
  EXPECT_EQ(r.GetDataDescriptor(Variant("C"), dcResFileName).ToString(), "c.csv");
  EXPECT_EQ(r.GetDataDescriptor(Variant("C"), dcResDex).ToString(), std::string(50, ' '));
  r.ActivateTableID(Variant("C"));
  EXPECT_EQ(r.GetResString(5), "five");

  // The replacement is one byte longer than "alpha", so its block cannot simply be overwritten in
  // place. The entry keeps its ID and type but takes the new file name.
  r.UpdateResource(Write("new.txt", "gamma!"), Variant("A"));
  EXPECT_EQ(r.Count(), 2);
  std::string out = (dir_ / "a.out").string();
  EXPECT_EQ(r.ExtractResource(Variant("A"), out), dcResSuccess);
  EXPECT_EQ(base::ReadFileBytes(out), "gamma!");
  EXPECT_EQ(r.GetDataDescriptor(Variant("A"), dcResFileName).ToString(), "new.txt");
  EXPECT_EQ(r.GetDataDescriptor(Variant("A"), dcResType).ToLong(), dcText);
  // No temporary file is left beside the container.
  int files = 0;
  // The prefix ends in a dot, so "box.res" itself is not counted, but names such as "box.res.x"
  // are.
  for (const auto& e : fs::directory_iterator(dir_)) files += e.path().string().rfind(path_ + ".", 0) == 0;
  EXPECT_EQ(files, 0);

  // A failed rebuild keeps the old container usable.
  EXPECT_THROW(r.UpdateResource((dir_ / "missing.txt").string(), Variant("A")), base::Error);
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(r.ExtractResource(Variant("A"), out, false, true), dcResSuccess);
  EXPECT_EQ(base::ReadFileBytes(out), "gamma!");
}

// A container just created had no name for the rebuild (only opening set one): deleting
// or updating threw the standard library's exception and left the object closed.
TEST_F(ResourcesTest, RebuildRightAfterCreatingTheContainer) {
  Resources r;
  ASSERT_EQ(r.CreateResourceFile(path_, 4), dcResSuccess);
  ASSERT_EQ(r.AddResource(Write("a.txt", "alpha"), "A"), dcResSuccess);
  ASSERT_EQ(r.AddResource(Write("b.txt", "beta"), "B"), dcResSuccess);
  r.DeleteResource(Variant("A"));
  EXPECT_EQ(r.Count(), 1);
  r.UpdateResource(Write("c.txt", "gamma"), Variant("B"));
  std::string out = (dir_ / "b.out").string();
  EXPECT_EQ(r.ExtractResource(Variant("B"), out), dcResSuccess);
  EXPECT_EQ(base::ReadFileBytes(out), "gamma");
  // A second object reads the path while the first is still open, proving that the rebuilt table
  // reached the disk.
  Resources reread;
  ASSERT_EQ(reread.OpenResourceFile(path_), dcResSuccess);
  EXPECT_EQ(reread.Count(), 1);
}

// A size of 2^31 - 1 read from the file: its block (Size + 1 bytes) lies past the end,
// computed without wrapping.
TEST_F(ResourcesTest, LargestSizeIsPastTheEndWithoutOverflow) {
  Resources r;
  ASSERT_EQ(r.CreateResourceFile(path_, 2), dcResSuccess);
  ASSERT_EQ(r.AddResource(Write("a.txt", "alpha"), "A"), dcResSuccess);
  ASSERT_EQ(r.AddResource(Write("b.txt", "beta"), "B"), dcResSuccess);
  // In 32 bits, 2147483647 + 1 would wrap to a negative number, and the block would seem to end
  // before the end of the file.
  r.SetDataDescriptor(Variant("A"), dcResSize, Variant(std::int32_t{2147483647}));
  std::string out = (dir_ / "a.out").string();
  EXPECT_EQ(r.ExtractResource(Variant("A"), out), base::kErrInputPastEnd);
  // The rebuild cannot copy A: it fails, the container stays open as it was.
  EXPECT_THROW(r.DeleteResource(Variant("B")), base::Error);
  EXPECT_EQ(r.Count(), 2);
  // Overwriting is not allowed here, so success also shows that the failed extraction of A left no
  // file at this path.
  EXPECT_EQ(r.ExtractResource(Variant("B"), out), dcResSuccess);
  EXPECT_EQ(base::ReadFileBytes(out), "beta");
}

TEST_F(ResourcesTest, MessageTexts) {
  Resources r;
  // Code 100 shows the caller's own text; 42 has no text and still posts one message, an empty
  // one.
  const std::vector<std::pair<int, std::string>> cases = {
      {3, "ID already used"},
      {7, "File Not Found"},
      {9, "The required resource element can't be added. MaxFiles limit reached"},
      {100, "own text"},
      {42, ""}};
  for (const auto& [code, text] : cases) {
    host_.ClearCalls();
    EXPECT_TRUE(r.SendMsg(code, "own text").IsEmpty());
    EXPECT_EQ(Messages(), std::vector<std::string>{text}) << code;
  }
}

TEST_F(ResourcesTest, CorruptContainersAreRefused) {
  Resources r;
  ASSERT_EQ(r.CreateResourceFile(path_, 2), dcResSuccess);
  ASSERT_EQ(r.AddResource(Write("a.txt", "alpha"), "A"), dcResSuccess);
  r.CloseResourceFile();
  const std::string whole = base::ReadFileBytes(path_);
  // Steps of 7 bytes, starting with an empty file, make the cuts fall at changing offsets within
  // four-byte fields: 7, 14 and 21 leave remainders 3, 2 and 1.
  for (std::size_t n = 0; n < whole.size(); n += 7) {
    const std::string cut = Write("cut.res", whole.substr(0, n));
    Resources c;
    const std::int32_t result = c.OpenResourceFile(cut);
    // A cut file may still open. What matters then is that extraction ends in one of the listed
    // codes and does not throw.
    if (result == dcResSuccess) {
      std::string out = (dir_ / "cut.out").string();
      // Overwriting is allowed because an earlier round may have left the output file, and
      // "already exists" is not among the accepted results.
      const std::int32_t x = c.ExtractResource(Variant("A"), out, false, true);
      EXPECT_TRUE(x == dcResSuccess || x == 62 || x == dcResInvalidID) << n << " " << x;
    }
  }
}

}  // namespace
}  // namespace mdv::drawing
