/*
 * Turns typed text into a number within the limits of its kind, or refuses it with a message box.
 * ReadTyped parses and tests without showing anything; CheckedNumber adds the message, and
 * CheckedHeldNumber also refuses blank text. RefuseTyped puts the same limits on a number that is
 * already a double. When one of the last three refuses, the user has been told, so the caller need
 * only stop.
 */
#include "program/services/typed_number.h"

#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "base/numbers.h"
#include "platform/host.h"
#include "program/services/string_table.h"

namespace mdv::program {

namespace {

double Reach(TypedKind kind) {
  switch (kind) {
    case TypedKind::kPlan: return kMostTypedPlan;
    case TypedKind::kElevation: return kMostTypedElevation;
    case TypedKind::kAny: break;
    // No finite double lies beyond this, so a kLimit number can only be refused as kNoNumber.
    case TypedKind::kLimit: return std::numeric_limits<double>::max();
  }
  return kMostTypedNumber;
}

// "nan", "inf", "infinity" after blanks and a sign: typed as a number, read by the
// leading-number rule as none (0).
bool NamesNoNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string word;
  // Three letters are enough to decide, so "infinity" is caught through "inf".
  for (; i < text.size() && word.size() < 3; ++i) {
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return word == "nan" || word == "inf";
}

// A text that holds something but no number at its start ("abc", "-", "x12"): read by
// the leading-number rule it would be 0 without a word. Blanks alone stay 0.
bool HoldsNoNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Blank text is no fault here and reads as 0; CheckedHeldNumber is the stricter way in.
  if (i == text.size()) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) ++i;
  if (i < text.size() && text[i] >= '0' && text[i] <= '9') return false;
  // "&H1F", "&O17": the hexadecimal and octal numbers the rule reads.
  return !(i < text.size() && text[i] == '&');
}

void Say(const std::string& field, TypedFault fault, TypedKind kind) {
  std::string why;
  if (fault == TypedFault::kNoNumber) {
    why = GetLangString(16700, "is no number a project can keep (not a number, an infinity, or beyond any "
                               "number): nothing is changed.");
  } else if (kind == TypedKind::kAny) {
    why = GetLangString(16701, "lies beyond 1,000,000,000,000,000, more than a project keeps: nothing is changed.");
  } else {
    why = GetLangString(14801, "gives a position no survey holds (plan coordinates within "
                               "1,000,000,000, elevations within 1,000,000): nothing is changed.");
  }
  platform::Host().MessageBox(GetLangString(14800, "The number typed for") + " \"" + field + "\" " + why,
                              platform::kMbCritical, "Mendrova");
}

}  // namespace

double ReadTyped(std::string_view text, TypedKind kind, TypedFault& fault) {
  fault = TypedFault::kNone;
  // Tested before parsing, because base::Val would read such texts as 0 and the fault would be
  // lost.
  if (NamesNoNumber(text) || HoldsNoNumber(text)) {
    fault = TypedFault::kNoNumber;
    return 0;
  }
  std::string dotted(text);
  // A comma is a decimal sign, never a thousands separator: "1,5" reads as 1.5 and "1,000" as 1.
  for (char& c : dotted) {
    if (c == ',') c = '.';
  }
  double value = 0;
  try {
    value = base::Val(dotted);
  } catch (const std::exception&) {
    // A number beyond a double (base::Val's Overflow), or a hex one beyond 32 bits.
    fault = TypedFault::kNoNumber;
    return 0;
  }
  // The finite test comes first because a NaN compares false with any limit and would pass the
  // range test.
  if (!std::isfinite(value)) {
    fault = TypedFault::kNoNumber;
  } else if (std::fabs(value) > Reach(kind)) {
    fault = TypedFault::kBeyond;
  }
  // A refused text also gives 0, so callers must look at fault to tell it from a typed 0.
  return fault == TypedFault::kNone ? value : 0;
}

std::optional<double> CheckedNumber(const std::string& field, std::string_view text, TypedKind kind) {
  TypedFault fault = TypedFault::kNone;
  const double value = ReadTyped(text, kind, fault);
  if (fault == TypedFault::kNone) return value;
  Say(field, fault, kind);
  return std::nullopt;
}

bool HoldsNumber(std::string_view text) {
  // Blanks are skipped wherever they stand, as the rule reads them.
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  blanks();
  const auto digit = [&](std::size_t k) {
    return k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) != 0;
  };
  if (i + 1 < text.size() && text[i] == '&') {
    const char base = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    // The prefix alone is not enough: "&H" needs a hexadecimal digit right after it, and "&O" a
    // decimal one.
    return (base == 'H' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) ||
           (base == 'O' && digit(i + 2));
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  blanks();
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) ++i;
  blanks();
  return digit(i);
}

std::optional<double> CheckedHeldNumber(const std::string& field, std::string_view text, TypedKind kind) {
  // Blank text, which CheckedNumber would accept as 0, fails both tests and is refused below.
  if (HoldsNumber(text) || NamesNoNumber(text)) return CheckedNumber(field, text, kind);
  Say(field, TypedFault::kNoNumber, kind);
  return std::nullopt;
}

bool RefuseTyped(const std::string& field, double value, TypedKind kind) {
  // Without this test a NaN would fail the comparison below and be reported as beyond the limit.
  if (!std::isfinite(value)) {
    Say(field, TypedFault::kNoNumber, kind);
    return true;
  }
  if (std::fabs(value) <= Reach(kind)) return false;
  Say(field, TypedFault::kBeyond, kind);
  return true;
}

}  // namespace mdv::program
