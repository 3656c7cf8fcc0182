/*
 * Reads keyword lines and brace lists of scene files, formats numbers, hands out names and takes
 * colours apart. A keyword line of the wrong format is reported through WrongFormat and then read
 * as an empty string, so an empty result means either a failure or a keyword with no value.
 * UniqueName and RandomHex keep their state per thread: names registered on one thread are not
 * seen on another.
 */
#include "scene3d/pub_dx.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "base/error.h"
#include "base/numbers.h"
#include "platform/host.h"
#include "scene3d/scene_text_p.h"

namespace mdv::scene3d {

namespace {

// Converts a-z byte by byte, so the length never changes and ReadKeywordValue can cut the keyword
// off by its size.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void WrongFormat() {
  platform::Host().MessageBox("wrong file format. unable to reach the requested data", 0, "");
}

// Per thread, as the library's globals are.
std::vector<std::string>& NameList() {
  thread_local std::vector<std::string> names;
  return names;
}

}  // namespace

std::string FormatSingle(float value) {
  std::string s = base::CStr(value, base::LeadingZero::kKeep);
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

std::string ReadKeywordValue(const std::string& keyword, std::istream& file, bool search) {
  const std::string key = UpperAscii(keyword);
  std::string line;
  for (;;) {
    if (!ReadLine(file, line)) {
      if (!search) throw base::Error(62, "Input past end of file");
      WrongFormat();
      return {};
    }
    const std::string t = Trim(line);
    // A line shorter than the key yields a shorter piece here and so does not match. For keyword
    // "Name" the line "  name Box" gives " Box", its blank kept.
    if (UpperAscii(t.substr(0, key.size())) == key) return t.size() > key.size() ? t.substr(key.size()) : "";
    if (!search) {
      WrongFormat();
      return {};
    }
  }
}

std::vector<std::string> ParseBraceList(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::string t = text;
  if (t.front() == '{' || t.back() == '}') {
    std::string u;
    for (char c : t)
      if (c != '{' && c != '}') u += c;
    t = u;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = t.find(',', start);
    // A comma at the end leaves start equal to the length, which substr accepts: "{1, 2,}" gives
    // "1", " 2" and "". "{}" gives one empty item, because the test for empty text comes before
    // the braces go.
    items.push_back(t.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

std::string UniqueName(const std::string& name) {
  std::string working = name;
  for (const std::string& n : NameList())
    if (n == working) {
      working = name + "-" + RandomHex();
      break;
    }
  // Added after the loop, because push_back may move the elements the loop walks over.
  NameList().push_back(working);
  return working;
}

const std::vector<std::string>& RegisteredNames() { return NameList(); }

std::string RandomHex() {
  // Seeded once: reseeding from the clock on every call repeats within a tick.
  thread_local std::mt19937_64 rng(static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()) ^ 0x9E3779B97F4A7C15ull);
  const double r = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  const double n = std::nearbyint(r * 64000000.0 - 64000000.0);  // half to even
  // n runs from -64000000 to 0. It passes through int32 since a negative double converted straight
  // to unsigned is undefined.
  const std::uint32_t bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", bits);
  return buf;
}

void SplitColorBytes(std::int32_t colour, std::int32_t& low, std::int32_t& middle,
                     std::int32_t& high) {
  high = colour / 65536;
  middle = (colour - high * 65536) / 256;
  low = colour - high * 65536 - middle * 256;
}

std::int32_t SwapRedBlue(std::int32_t colour) {
  std::int32_t low, middle, high;
  SplitColorBytes(colour, low, middle, high);
  auto cap = [](std::int32_t v) { return v > 255 ? 255 : v; };
  // 0x336699 splits into low 0x99, middle 0x66 and high 0x33 and comes back as 0x996633.
  return cap(low) * 65536 + cap(middle) * 256 + cap(high);
}

float DegToRad(float degrees) { return degrees * 3.1415f / 180; }

}  // namespace mdv::scene3d
