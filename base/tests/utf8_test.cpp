#include "base/utf8.h"

#include <gtest/gtest.h>

namespace mdv::base {
namespace {

TEST(Utf8, EncodesEveryLengthAndReplacesWhatIsNoCharacter) {
  EXPECT_EQ(EncodeUtf8(std::u32string_view(U"a\u00e0\u20ac\U0001F600")),
            "a\xC3\xA0\xE2\x82\xAC\xF0\x9F\x98\x80");
  const char32_t bad[] = {0xD800, 0x110000};
  EXPECT_EQ(EncodeUtf8(std::u32string_view(bad, 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // UTF-16: a pair joins into one character; a lone half is replaced.
  EXPECT_EQ(EncodeUtf8(std::u16string_view(u"\xD83D\xDE00x")), "\xF0\x9F\x98\x80x");
  const char16_t lone[] = {0xDE00, u'y', 0xD83D};
  EXPECT_EQ(EncodeUtf8(std::u16string_view(lone, 3)), "\xEF\xBF\xBDy\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mdv::base
