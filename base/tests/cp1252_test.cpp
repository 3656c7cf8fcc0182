/*
 * Checks conversion between UTF-8 and the single-byte code page 1252 in both directions. One table
 * pins sample characters each way, a sweep over the 256 byte values shows that no byte is lost,
 * and another table pins what replaces characters that are unmappable or badly encoded.
 */
#include "base/cp1252.h"

#include <gtest/gtest.h>

#include <string>

namespace mdv::base {
namespace {

TEST(Cp1252Test, ConvertsCharactersBothWays) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp1252;
  };
  // The nul row gives an explicit length because a string built from the bare literal would stop
  // at the embedded zero. Bytes the code page leaves undefined pair with the code point of the
  // same value: 0x81 with U+0081, encoded C2 81.
  const Case cases[] = {
      {"ascii", "DTM 1,\"x\"\r\n", "DTM 1,\"x\"\r\n"},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"e acute", "\xC3\xA9", "\xE9"},
      {"a grave", "\xC3\xA0", "\xE0"},
      {"nbsp", "\xC2\xA0", "\xA0"},
      {"y diaeresis 0xFF", "\xC3\xBF", "\xFF"},
      {"euro", "\xE2\x82\xAC", "\x80"},
      {"low double quote", "\xE2\x80\x9E", "\x84"},
      {"Y diaeresis 0x9F", "\xC5\xB8", "\x9F"},
      {"f hook", "\xC6\x92", "\x83"},
      {"tilde 0x98", "\xCB\x9C", "\x98"},
      {"trade mark", "\xE2\x84\xA2", "\x99"},
      {"undefined 0x81", "\xC2\x81", "\x81"},
      {"undefined 0x8D", "\xC2\x8D", "\x8D"},
      {"undefined 0x8F", "\xC2\x8F", "\x8F"},
      {"undefined 0x90", "\xC2\x90", "\x90"},
      {"undefined 0x9D", "\xC2\x9D", "\x9D"},
      {"mixed", "Quota \xE2\x82\xAC 12,5 \xC3\xA8", "Quota \x80 12,5 \xE8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
  }
}

TEST(Cp1252Test, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  // Each byte becomes exactly one character.
  size_t characters = 0;
  // Continuation bytes look like 10xxxxxx, so this counts lead bytes only: E2 82 AC adds one.
  for (const char ch : utf8) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  EXPECT_EQ(characters, 256u);
}

TEST(Cp1252Test, CharactersOutsideTheCodePageOrMalformedBecomeQuestionMarks) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp1252;
  };
  // A well-formed character with no byte in the code page gives one mark whatever its length,
  // while a malformed sequence gives one per byte: the emoji yields one, the surrogate three.
  const Case cases[] = {
      {"CJK", "\xE6\xB0\xB4", "?"},
      {"CJK between letters", "a\xE6\xB0\xB4z", "a?z"},
      {"emoji (4 bytes)", "\xF0\x9F\x98\x80", "?"},
      {"C1 control without a byte", "\xC2\x80", "?"},
      {"greek", "\xCE\xB1", "?"},
      {"stray continuation", "a\x80z", "a?z"},
      {"truncated sequence at end", "a\xE2\x82", "a??"},
      {"truncated sequence before ASCII", "\xE2\x82z", "??z"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"overlong e acute", "\xE0\x83\xA9", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"invalid lead bytes", "\xFF\xFE", "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

TEST(Cp1252Test, EmptyInputGivesEmptyOutput) {
  EXPECT_EQ(Utf8ToCp1252(""), "");
  EXPECT_EQ(Cp1252ToUtf8(""), "");
}

}  // namespace
}  // namespace mdv::base
