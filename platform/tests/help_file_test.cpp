/*
 * Checks the help file reader and the request service on top of it against small files built in
 * the temporary folder. The fixture writes a sample source to disk, HelpFile::Open reads it back,
 * and the tests compare titles, contents, index, context numbers and search hits with that source.
 * The damage tests load the good bytes, patch or cut them at fixed offsets, write them beside the
 * original and expect Open to refuse. The service tests turn a target, a command and its data into
 * one outcome string, so a whole request compares in one line.
 */
#include "platform/help_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/help_service.h"
#include "platform/scripted_host.h"
#include "platform/tests/help_fixture.h"

namespace mdv::platform {
namespace {

using testing::SampleHelpSource;
using testing::TempHelpFile;

// Binary mode keeps the bytes as they are on disk, which the fixed offsets below depend on. A file
// that can't be opened reads as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that truncates an existing file and closes at the end of the
// statement, so a following Open sees the complete bytes.
void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(HelpFile, WrittenFileReadsBackThroughChmlib) {
  TempHelpFile temp("HelpFileRoundTrip");
  std::string problem;
  const auto file = HelpFile::Open(temp.path(), &problem);
  ASSERT_TRUE(file) << problem;
  EXPECT_EQ(file->Title(), "Guida di prova");
  EXPECT_EQ(file->DefaultTopic(), "/index.htm");
  EXPECT_EQ(file->Language(), 0x0409u);
  ASSERT_EQ(file->Contents().size(), 3u);
  EXPECT_EQ(file->Contents()[1].name, "Contours & TIN");
  // The entry sits in a nested list of the contents file, hence depth 1; the next one is back in
  // the outer list.
  EXPECT_EQ(file->Contents()[1].depth, 1);
  EXPECT_EQ(file->Contents()[2].depth, 0);
  // The contents file says "sub/tin.htm"; the reader adds the leading slash, so paths from every
  // source compare equal.
  EXPECT_EQ(file->Contents()[2].locals, std::vector<std::string>{"/sub/tin.htm"});
  ASSERT_EQ(file->Index().size(), 2u);
  EXPECT_EQ(file->Index()[0].name, "contour");
  // The entry holds three Name values: the first is the keyword, the later two label the topics
  // that follow them.
  EXPECT_EQ(file->Index()[0].locals,
            (std::vector<std::string>{"/contours.htm", "/sub/tin.htm"}));
  EXPECT_EQ(file->ContextTopic(10), "/contours.htm");
  EXPECT_EQ(file->ContextTopic(20), "/sub/tin.htm");
  EXPECT_EQ(file->ContextTopic(999), "");
  // Sorted by path, not in the order they were written, and without the contents, index and popup
  // text files.
  EXPECT_EQ(file->Topics(),
            (std::vector<std::string>{"/contours.htm", "/index.htm", "/sub/tin.htm"}));
  EXPECT_TRUE(file->Has("sub/tin.htm"));
  EXPECT_TRUE(file->Has("::/CONTOURS.HTM#top"));  // names ignore case, anchors drop
  EXPECT_FALSE(file->Has("/missing.htm"));
  EXPECT_NE(file->TopicText("/sub/tin.htm").find("Citt\xc3\xa0"), std::string::npos);
}

TEST(HelpFile, SearchFindsTopicsHoldingEveryWord) {
  TempHelpFile temp("HelpFileSearch");
  const auto file = HelpFile::Open(temp.path());
  ASSERT_TRUE(file);
  // A topic must hold all the words: "points equal" drops /sub/tin.htm, which has "points" but not
  // "equal". Case folding reaches beyond ASCII, since a capital A with grave finds the small one.
  // A blank query gives no hits instead of all topics.
  struct Case {
    const char* query;
    std::vector<std::string> topics;
  } cases[] = {
      {"contour", {"/contours.htm", "/sub/tin.htm"}},  // 4 occurrences before 1
      {"CONTOUR grid", {"/contours.htm"}},
      {"points equal", {"/contours.htm"}},
      {"CITT\xc3\x80", {"/sub/tin.htm"}},
      {"triangulation", {"/sub/tin.htm"}},  // titles count
      {"welcome nowhere", {}},
      {"  ", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const HelpSearchHit& hit : file->Search(c.query)) got.push_back(hit.topic);
    // Comparing vectors checks the ranking as well as the set of topics.
    EXPECT_EQ(got, c.topics) << c.query;
  }
  // The title is that of the page itself, not the "Contours & TIN" label of its contents entry.
  EXPECT_EQ(file->Search("contour")[0].title, "Contour lines");
}

TEST(HelpFile, JunkAndTruncatedFilesAreRefused) {
  TempHelpFile temp("HelpFileJunk");
  const std::string good = Slurp(temp.path());
  const std::string bad = temp.path() + ".bad";
  // Every cut of the file is refused (the last object ends the file).
  for (size_t len = 0; len < good.size(); len += 7) {
    // The first round, with length 0, covers an empty file.
    Spit(bad, good.substr(0, len));
    // Declared inside the loop, so that a message left from the previous cut can't satisfy the
    // check below.
    std::string problem;
    EXPECT_FALSE(HelpFile::Open(bad, &problem)) << len;
    EXPECT_FALSE(problem.empty());
  }
  // Offsets count from the start of the file. The directory header begins at 0x78 and is 0x54
  // bytes long, so the listing chunk starts at 0xcc.
  struct Damage {
    size_t at;
    // Values with zero bytes are built with an explicit length, because a plain literal would end
    // at its first zero.
    std::string bytes;
  } damages[] = {
      {0, "ITSX"},                          // signature
      {8, std::string("\x10\0\0\0", 4)},    // header length
      {0x48, std::string(8, '\xff')},       // directory offset
      {0x50, std::string(8, '\x7f')},       // directory length
      {0x78 + 0x10, std::string("\x08\0\0\0", 4)},   // chunk size
      {0x78 + 0x2c, std::string("\xff\xff\0\0", 4)},  // chunk count
      {0x78 + 0x54 + 4, std::string("\xff\xff\0\0", 4)},  // free space of the listing
      {0x78 + 0x54 + 0x14, std::string("\xff\xff\xff\x7f", 4)},  // first name length
  };
  for (const Damage& d : damages) {
    // Starts again from the good bytes, so each round tests one damage alone.
    std::string bytes = good;
    // Replaces as many bytes as it writes; the file keeps its length and the other fields stay at
    // their offsets.
    bytes.replace(d.at, d.bytes.size(), d.bytes);
    Spit(bad, bytes);
    EXPECT_FALSE(HelpFile::Open(bad)) << d.at;
  }
  Spit(bad, std::string(5000, 'x'));
  EXPECT_FALSE(HelpFile::Open(bad));
  EXPECT_FALSE(HelpFile::Open(temp.path() + ".missing"));
  EXPECT_FALSE(HelpFile::Open(std::string(::testing::TempDir())));  // a folder
  // The fixture deletes its own path and knows nothing of the ".bad" copy.
  std::remove(bad.c_str());
}

// chmlib follows a listing chunk's "next" link and an index chunk's children without
// counting: a chunk linking back to itself hung every help request, memory growing.
TEST(HelpFile, DirectoryLinksThatLoopOrLeaveTheDirectoryAreRefused) {
  TempHelpFile temp("HelpFileLinks");
  const std::string good = Slurp(temp.path());
  const std::string bad = temp.path() + ".bad";
  // kListing is 0x78 + 0x54 = 0xcc, the start of the first chunk; chunk numbers count from there.
  constexpr size_t kDir = 0x78, kListing = kDir + 0x54;
  const std::string none("\xff\xff\xff\xff", 4), zero(4, '\0'), one("\x01\0\0\0", 4);
  // The sample directory has a single listing chunk, number 0. A link of 0 therefore points back
  // at the chunk itself, and 1 is the first number outside the directory.
  struct Damage {
    const char* what;
    size_t at;
    std::string bytes;
  } damages[] = {
      {"listing chunk linked to itself", kListing + 0x10, zero},
      {"listing chunk linked past the directory", kListing + 0x10, one},
      {"no first listing chunk", kDir + 0x20, none},
      {"first listing chunk past the directory", kDir + 0x20, one},
      {"index root past the directory", kDir + 0x1c, one},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = good;
    bytes.replace(d.at, d.bytes.size(), d.bytes);
    Spit(bad, bytes);
    std::string problem;
    EXPECT_FALSE(HelpFile::Open(bad, &problem));
    // The exact message shows that the directory check refused the file, not a later failure that
    // happens to return nothing as well.
    EXPECT_EQ(problem, "damaged help file directory");
  }

  // An index chunk added behind the listing chunk as the root: pointing at the listing
  // chunk it serves, pointing at itself it is refused.
  const auto with_index = [&](std::uint8_t child) {
    // Reads the low two bytes of the little-endian chunk size. The casts to unsigned char stop a
    // byte of 0x80 or more from being sign-extended.
    const std::uint32_t chunk = static_cast<unsigned char>(good[kDir + 0x10]) |
                                (static_cast<unsigned char>(good[kDir + 0x11]) << 8);
    // One index entry: name length 1, the name "/", then the child chunk number. Child 0 gives the
    // bytes 01 2f 00; a number below 128 fits the one byte used here.
    const std::string entry = std::string("\x01/", 2) + static_cast<char>(child);
    std::string pmgi = "PMGI";
    // What remains after the 4-byte signature, this 4-byte field and the 3-byte entry: a chunk of
    // 4096 bytes would have 4085 free.
    const std::uint32_t free_space = chunk - 8 - static_cast<std::uint32_t>(entry.size());
    for (int i = 0; i < 4; ++i) pmgi += static_cast<char>((free_space >> (8 * i)) & 0xff);
    pmgi += entry;
    // Chunks are located by number times size, so the new one must be filled up to the full chunk
    // size.
    pmgi.resize(chunk, '\0');
    std::string bytes = good;
    const size_t dir_end = kListing + chunk;
    // Inserting right behind chunk 0 makes this chunk 1 and moves the content back by one chunk,
    // which the header fields below must follow.
    bytes.insert(dir_end, pmgi);
    const auto put64 = [&](size_t at, std::uint64_t v) {
      for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // Comes to 0x54 + 2 * chunk, the header and both chunks. Object positions in the listing count
    // from the content offset, so the listing itself needs no change.
    put64(0x50, dir_end + chunk - kDir);  // directory length
    put64(0x58, dir_end + chunk);         // content offset
    put64(0x68, bytes.size());
    bytes.replace(kDir + 0x1c, 4, one);                            // root: the index chunk
    bytes.replace(kDir + 0x2c, 4, std::string("\x02\0\0\0", 4));  // two chunks
    return bytes;
  };
  Spit(bad, with_index(0));
  std::string problem;
  const auto indexed = HelpFile::Open(bad, &problem);
  ASSERT_TRUE(indexed) << problem;
  // Finding the text shows that the moved content offset is right as well as the directory.
  EXPECT_NE(indexed->TopicText("/contours.htm").find("equal elevation"), std::string::npos);
  // Chunk 1 is the index chunk itself.
  Spit(bad, with_index(1));
  EXPECT_FALSE(HelpFile::Open(bad, &problem));
  EXPECT_EQ(problem, "damaged help file directory");
  // With two chunks the valid numbers are 0 and 1, so 2 leaves the directory.
  Spit(bad, with_index(2));
  EXPECT_FALSE(HelpFile::Open(bad));
  std::remove(bad.c_str());
}

// Files compiled elsewhere keep their objects in the LZX-compressed section.
TEST(HelpFile, CompressedSectionReadsThroughChmlib) {
  const std::string bytes = testing::CompressedHelpFileBytes();
  // The builder returns an empty string when the plain file can't be written or the objects exceed
  // one 32 KB frame.
  ASSERT_FALSE(bytes.empty());
  // The process number keeps test runs in parallel from sharing a file.
  const std::string path = std::string(::testing::TempDir()) + "HelpFileLzx-" +
                           std::to_string(::getpid()) + ".chm";
  Spit(path, bytes);
  std::string problem;
  const auto file = HelpFile::Open(path, &problem);
  ASSERT_TRUE(file) << problem;
  // The objects are those of the sample source, so the values match the round trip test; only
  // their storage differs.
  EXPECT_EQ(file->Title(), "Guida di prova");
  EXPECT_EQ(file->DefaultTopic(), "/index.htm");
  EXPECT_EQ(file->Contents().size(), 3u);
  EXPECT_EQ(file->Index().size(), 2u);
  EXPECT_EQ(file->ContextTopic(20), "/sub/tin.htm");
  EXPECT_EQ(file->Topics(),
            (std::vector<std::string>{"/contours.htm", "/index.htm", "/sub/tin.htm"}));
  EXPECT_NE(file->TopicText("/sub/tin.htm").find("Citt\xc3\xa0"), std::string::npos);
  EXPECT_EQ(file->Search("elevation").size(), 1u);
  std::remove(path.c_str());
}

TEST(HelpFile, SitemapParsingToleratesLooseMarkup) {
  // One entry survives. The second object has another type, the third has no name, and the last is
  // cut off before its closing tag. Quote style, attribute order, letter case and a surplus list
  // end make no difference.
  const auto entries = ParseSitemap(
      "<ul><li><object TYPE='text/sitemap'><PARAM value=\"a.htm\" name=local>"
      "<param name=\"Name\" value=\"A &lt;1&gt; &#232;\"></object><object "
      "type=\"text/other\"><param name=\"Name\" value=\"skipped\"></object>"
      "<object type=\"text/sitemap\"><param name=\"Local\" value=\"unnamed.htm\"></object>"
      "</ul></ul><object type=\"text/sitemap\"><param name=\"Name\" value=\"B\"");
  ASSERT_EQ(entries.size(), 1u);
  // Named and numeric entities are both decoded; 232 is U+00E8, which is c3 a8 in UTF-8.
  EXPECT_EQ(entries[0].name, "A <1> \xc3\xa8");
  // The parser keeps the path as written; the leading slash seen in HelpFile::Contents is not
  // added here.
  EXPECT_EQ(entries[0].locals, std::vector<std::string>{"a.htm"});
}

TEST(HelpService, RequestsResolveAgainstTheFile) {
  TempHelpFile temp("HelpServiceResolve");
  const std::string f = temp.path();
  auto topic = [](std::string t) {
    HelpData d;
    d.topic = std::move(t);
    return d;
  };
  auto context = [](std::int32_t n) {
    HelpData d;
    d.number = n;
    return d;
  };
  // The url, message and index flag are fallbacks for keywords that match nothing; with none of
  // them set the outcome is "none".
  auto link = [](std::string k, std::optional<std::string> url = {},
                 std::optional<std::string> msg = {}, bool index = false) {
    HelpData d;
    d.link.keywords = std::move(k);
    d.link.url = std::move(url);
    d.link.msg_text = std::move(msg);
    d.link.msg_title = "T";
    d.link.index_on_fail = index;
    return d;
  };
  // Without a text, the number selects a topic of the popup file named in the target.
  auto popup = [](std::optional<std::string> text, std::uint32_t id) {
    HelpData d;
    d.popup.text = std::move(text);
    d.popup.string_id = id;
    return d;
  };
  // In "nothing; TRIANGLE" the keywords are split at the semicolon, the miss is passed over and
  // case is ignored. Context numbers without a topic, an unknown command and a file that doesn't
  // exist all come out as "none".
  struct Case {
    std::string target;
    int command;
    HelpData data;
    std::string outcome;
  } cases[] = {
      {f, kHhDisplayTopic, {}, "contents /index.htm"},
      {f + "::/contours.htm", kHhDisplayTopic, {}, "contents /contours.htm"},
      {f + ">main", kHhDisplayTopic, topic("sub/tin.htm"), "contents /sub/tin.htm"},
      {f, kHhHelpContext, context(20), "contents /sub/tin.htm"},
      {f, kHhHelpContext, context(999), "none"},
      {f, kHhHelpContext, context(0), "none"},
      {f, kHhDisplayToc, {}, "contents /index.htm"},
      {f, kHhDisplayIndex, {}, "index /index.htm"},
      {f, kHhDisplaySearch, {}, "search /index.htm"},
      {f, kHhKeywordLookup, link("nothing; TRIANGLE"), "contents /sub/tin.htm"},
      {f, kHhAlinkLookup, link("contour"), "contents /contours.htm"},
      {f, kHhKeywordLookup, link("nothing", "/contours.htm"), "contents /contours.htm"},
      {f, kHhKeywordLookup, link("nothing", {}, "Not found"), "message Not found"},
      {f, kHhKeywordLookup, link("nothing", {}, {}, true), "index /index.htm"},
      {f, kHhKeywordLookup, link("nothing"), "none"},
      {"", kHhDisplayTextPopup, popup("Hello", 0), "popup Hello"},
      {f + "::/cshelp.txt", kHhDisplayTextPopup, popup({}, 6),
       "popup Second popup\non two lines."},
      {f + "::/cshelp.txt", kHhDisplayTextPopup, popup({}, 7), "none"},
      {"", kHhDisplayTextPopup, popup({}, 5), "none"},
      {f + ".missing", kHhDisplayTopic, {}, "none"},
      {f, 99, {}, "none"},
      {"", kHhCloseAll, {}, "close"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeHelpShow(ResolveHelpRequest(c.target, c.command, c.data)), c.outcome)
        << c.target << " " << c.command;
  }
  const HelpShow two = ResolveHelpRequest(f, kHhKeywordLookup, link("CONTOUR"));
  // A keyword on two topics hands back both, in index order, for the user to choose from.
  EXPECT_EQ(two.choices, (std::vector<std::string>{"/contours.htm", "/sub/tin.htm"}));
}

TEST(HelpService, TargetsSplitIntoFileTopicAndWindow) {
  const HelpTarget t = ParseHelpTarget("/a/b.chm::/x/y.htm>main");
  EXPECT_EQ(t.file, "/a/b.chm");
  EXPECT_EQ(t.topic, "/x/y.htm");
  EXPECT_EQ(t.window, "main");
  // A window name of blanks counts as none.
  const HelpTarget plain = ParseHelpTarget("b.chm>  ");
  EXPECT_EQ(plain.file, "b.chm");
  EXPECT_EQ(plain.topic, "");
  EXPECT_EQ(plain.window, "");
}

TEST(HelpService, ScriptedHostRecordsCallsAndAnswersZeroForNothingShown) {
  TempHelpFile temp("HelpServiceScripted");
  ScriptedHost host;
  HelpData d;
  d.number = 10;
  EXPECT_EQ(host.HtmlHelp(7, temp.path(), kHhHelpContext, d), ScriptedHost::kScriptedHelpWindow);
  d.number = 11;
  // The sample maps 10 and 20 only, so 11 shows nothing.
  EXPECT_EQ(host.HtmlHelp(7, temp.path(), kHhHelpContext, d), 0);
  d.link.keywords = "none";
  d.link.msg_text = "Nothing";
  d.link.msg_title = "Help";
  // The message box stands in for the help window, so there is no window to return.
  EXPECT_EQ(host.HtmlHelp(0, temp.path(), kHhKeywordLookup, d), 0);
  const auto calls = host.calls("HtmlHelp");
  ASSERT_EQ(calls.size(), 3u);
  // Numbers are recorded as decimal text: owner 7, command 15, context 10, with the resolved
  // outcome last.
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"7", temp.path(), "15", "10",
                                                     "contents /contours.htm"}));
  EXPECT_EQ(calls[1].args.back(), "none");
  // One box for three calls: the unmapped context number failed silently.
  ASSERT_EQ(host.calls("MessageBox").size(), 1u);
  EXPECT_EQ(host.calls("MessageBox")[0].args[0], "Nothing");
}

TEST(HelpService, PopupFileTopicsEndAtTheNextTopic) {
  // Topic 1 must not match ".topic 12", and a ".topic" line without a valid number still ends the
  // topic before it.
  const std::string text = ".topic 1\nOne\n.topic 12\nTwelve\n\n.topic x\nbad\n";
  EXPECT_EQ(PopupFileText(text, 1), "One");
  EXPECT_EQ(PopupFileText(text, 12), "Twelve");
  EXPECT_EQ(PopupFileText(text, 2), "");
  // A number too large to hold must not turn into 0 and answer for that id.
  EXPECT_EQ(PopupFileText(".topic 99999999999999999999\nhuge", 0), "");
}

}  // namespace
}  // namespace mdv::platform
