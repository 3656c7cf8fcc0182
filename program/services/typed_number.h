#pragma once
// The one check every number a user types goes through, at a prompt or in a form's box:
// a text that is no number a project can keep is refused in words, naming the field,
// before anything changes.

#include <optional>
#include <string>
#include <string_view>

namespace mdv::program {

// What a typed number stands for, and so how far it may reach.
enum class TypedKind {
  kPlan,       // a plan coordinate, or a distance on the plan: within 1e9
  kElevation,  // an elevation or a height: within 1e6
  kAny,        // anything else (a count, a choice, a size, a factor): within 1e15
  kLimit,      // a bound whose default stands for none (kriging's trimming at 1e21): any finite number
};

inline constexpr double kMostTypedPlan = 1e9;
inline constexpr double kMostTypedElevation = 1e6;
// Beyond this a project file leaves a number out as no survey's.
inline constexpr double kMostTypedNumber = 1e15;

// Why a typed text is refused; kNone when it is kept.
enum class TypedFault { kNone, kNoNumber, kBeyond };

// The number of `text` by the leading-number rule ("," read as ".", "" and blanks 0),
// and in `fault` whether it is refused: a text with no number at its start ("abc"), NaN
// or an infinity typed, a number beyond a double ("1e9999"), or beyond what `kind`
// reaches. Says nothing.
double ReadTyped(std::string_view text, TypedKind kind, TypedFault& fault);

// ReadTyped, and when the text is refused a box saying so, naming `field`, and nothing.
std::optional<double> CheckedNumber(const std::string& field, std::string_view text, TypedKind kind);

// Whether `text` holds a number by the leading-number rule: after blanks and a sign, a
// digit, a decimal point ("," or ".") before one, or "&H" / "&O". "abc" and "" hold
// none, and read as 0.
bool HoldsNumber(std::string_view text);

// CheckedNumber where 0 is a value like any other, not "nothing typed": a text that
// holds no number is refused in words too.
std::optional<double> CheckedHeldNumber(const std::string& field, std::string_view text, TypedKind kind);

// A number already worked out from typed ones (a moved point's coordinate): the same
// refusal when it is not finite or lies beyond what `kind` reaches; true when refused.
bool RefuseTyped(const std::string& field, double value, TypedKind kind);

}  // namespace mdv::program
