/*
 * Runs tables of UTF-8 texts through FoldCase, EqualsNoCase and CompareNoCase and checks that the
 * three agree on which letters have a case pair. ASCII and the Windows-1252 letters fold; other
 * characters and cut sequences come out as they went in.
 */
#include "base/text_case.h"

#include <gtest/gtest.h>

#include <string>

namespace mdv::base {
namespace text_case_test {

TEST(TextCase, FoldsAsciiAndWindows1252Letters) {
  struct Case {
    const char* in;
    const char* folded;
  };
  const Case cases[] = {
      {"", ""},
      {"Name-LAYER_09", "name-layer_09"},
      {"ÀÉÎÕÜÞ", "àéîõüþ"},
      {"×÷ß", "×÷ß"},  // the multiplication sign and sharp s have no other case
      {"ŠŒŽŸ", "šœžÿ"},
      {"ÿšœž€", "ÿšœž€"},
      {"Ωmega", "Ωmega"},  // Greek is left alone
      {"\xC3", "\xC3"},    // a cut sequence passes through
      {"\x80\x41",
       "\x80"
       "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string folded = FoldCase(c.in);
    EXPECT_EQ(folded, c.folded);
    // Folding may not change the length, even for Ÿ (C5 B8), which becomes ÿ (C3 BF).
    EXPECT_EQ(folded.size(), std::string(c.in).size());
    EXPECT_TRUE(EqualsNoCase(c.in, c.folded));
    EXPECT_EQ(CompareNoCase(c.in, c.folded), 0);
  }
}

TEST(TextCase, CompareWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"Layer", "LAYER", 0}, {"Città", "CITTÀ", 0}, {"a", "B", -1}, {"b", "A", 1},
      {"ab", "ABC", -1},     {"x", "", 1},          {"Ÿ", "ÿ", 0},  {"é", "f", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
    // é sorts after f because bytes are compared: its first byte, C3, is above 66.
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.order);
    EXPECT_EQ(CompareNoCase(c.b, c.a), -c.order);
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.order == 0);
  }
}

}  // namespace text_case_test
}  // namespace mdv::base
