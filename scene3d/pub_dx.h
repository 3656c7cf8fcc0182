#pragma once
// Small shared helpers of the scene library: scene-file text (numbers, keyword lines,
// brace lists), the registry of names with random handles, bounding-box start values,
// colour byte swaps and the degree conversion.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "scene3d/math3d.h"

namespace mdv::scene3d {

// The Single's general text (7 significant digits, exponent form for very large or
// small magnitudes), always with "." and a zero before a leading point: 0.5, -0.25.
std::string FormatSingle(float value);

// Reads the next line, trimmed; when it starts with `keyword` (any case) returns the
// rest after the keyword's length. Otherwise the message "wrong file format. unable to
// reach the requested data" and "". With `search` lines are skipped until one matches
// (at the end: the message and ""). Without `search` the end of the file raises error 62.
std::string ReadKeywordValue(const std::string& keyword, std::istream& file, bool search);

// Items between commas; when the text starts with "{" or ends with "}" every brace is
// removed first. No trimming, empty items kept; "" gives no item.
std::vector<std::string> ParseBraceList(const std::string& text);

// Registers `name`, or name + "-" + RandomHex() when it is registered already, and
// returns what it registered. The list only grows.
std::string UniqueName(const std::string& name);
const std::vector<std::string>& RegisteredNames();

// Upper-case hexadecimal of round(r 64e6 - 64e6), r uniform in [0, 1), as a 32-bit
// two's complement: FC2F7000 … FFFFFFFF and 0. The generator is seeded once per process
// (from the clock), so successive handles differ within one clock tick.
std::string RandomHex();

inline D3DVECTOR MinStartVector() { return {32000, 32000, 32000}; }
inline D3DVECTOR MaxStartVector() { return {-32000, -32000, -32000}; }
// b when a < b, else a (a on a tie).
inline float MaxSingle(float a, float b) { return a < b ? b : a; }
// a when a < b, else b (b on a tie).
inline float MinSingle(float a, float b) { return a < b ? a : b; }

// high = c / 65536, middle = (c - high 65536) / 256, low = the rest, truncating.
void SplitColorBytes(std::int32_t colour, std::int32_t& low, std::int32_t& middle,
                     std::int32_t& high);
// low 65536 + middle 256 + high, each part limited to 255.
std::int32_t SwapRedBlue(std::int32_t colour);
// degrees 3.1415 / 180 (3.1415, not pi).
float DegToRad(float degrees);

}  // namespace mdv::scene3d
