/*
 * Decides which names new or edited survey points get, comparing them without the blanks and tabs
 * around. The free functions scan the point list on each call, while ImportNames reads the kept
 * points once and then answers from memory. It holds small plain numbers as bits and other names
 * in a TextSet, and tracks the largest number so that a replacement needs no search. Each answer
 * of Give depends on the ones before it.
 */
#include "program/workspace/point_names.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "base/variant.h"
#include "platform/host.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/property_bag.h"

namespace mdv::workspace {

namespace {

std::string_view NameTrimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The name of each point in turn, its key searched once per run of points that share
// their properties (an import's): a pass over a survey of millions stays cheap.
class SurveyNames {
 public:
  explicit SurveyNames(const terrain::PointList& pt) : pt_(pt) {}
  // The view points into the point's own value or, when that is not a string, into text_, which a
  // later call overwrites: use it before asking for another point.
  std::string_view Of(std::int32_t i) {
    const base::Variant* v = lookup_.In(pt_.PointProperties(i));
    if (v == nullptr || v->IsEmpty() || v->IsNull() || v->IsObject() || v->IsArray()) return {};
    if (v->kind() == base::VarKind::String) return v->StringValue();
    text_ = v->ToString();
    return text_;
  }

 private:
  const terrain::PointList& pt_;
  terrain::PropertyLookup lookup_{"Name", terrain::KeyCompare::kIgnoreCase};
  std::string text_;
};

// A name of digits only, at most 18 of them (beyond, no count a survey reaches), and
// its value.
bool DigitsName(std::string_view s, std::int64_t& value) {
  // Eighteen digits stay below 10^18, so the sum below cannot overflow 64 bits. On false, value is
  // left as it was.
  if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  value = 0;
  for (const char c : s) value = value * 10 + (c - '0');
  return true;
}

// Whole numbers written plainly below this are held in a bit each.
constexpr std::int64_t kSmall = std::int64_t{1} << 26;

// `s` as a plain small number: digits, no leading zero, below kSmall.
bool SmallNumber(std::string_view s, std::int64_t& value) {
  // "7" passes and "007" does not: one bit could not tell the two texts apart, and they are
  // different names.
  return DigitsName(s, value) && (s.size() == 1 || s.front() != '0') && value < kSmall;
}

}  // namespace

std::int64_t FirstFreeNumber(const terrain::PointList& pt) {
  std::int64_t top = pt.Count();
  SurveyNames names(pt);
  for (std::int32_t i = 1; i <= pt.Count(); ++i) {
    std::int64_t n = 0;
    if (DigitsName(NameTrimmed(names.Of(i)), n)) top = std::max(top, n);
  }
  return top + 1;
}

bool NameHeld(const terrain::PointList& pt, const std::string& name, std::int32_t except) {
  const std::string_view wanted = NameTrimmed(name);
  SurveyNames names(pt);
  for (std::int32_t i = 1; i <= pt.Count(); ++i) {
    // Points count from 1, so an except of 0 leaves none out. An empty wanted would match an
    // unnamed point, which is why FreeName and RefuseHeldName test for it first.
    if (i != except && NameTrimmed(names.Of(i)) == wanted) return true;
  }
  return false;
}

std::string FreeName(const terrain::PointList& pt, const std::string& wanted, std::int32_t except) {
  if (!NameTrimmed(wanted).empty() && !NameHeld(pt, wanted, except)) return wanted;
  return std::to_string(FirstFreeNumber(pt));
}

bool TextSet::Insert(std::string_view s) {
  // At most half the slots are in use, so a probe meets a 0 and ends. With 64 slots the 33rd text
  // finds 66 > 64 and doubles them.
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
  const std::uint64_t hash = std::hash<std::string_view>{}(s) >> 32;
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    if (slots_[i] >> 32 != hash) continue;
    const Entry& e = entries_[(slots_[i] & 0xFFFFFFFFu) - 1];
    if (std::string_view(texts_).substr(e.at, e.size) == s) return false;
  }
  // An offset rather than a pointer, since texts_ may move as it grows. Pushing first makes the
  // size stored below the entry's index plus 1, which is not 0.
  entries_.push_back({texts_.size(), s.size()});
  texts_.append(s);
  slots_[i] = hash << 32 | entries_.size();
  return true;
}

void TextSet::Grow() {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), 0);
  const std::size_t mask = slots_.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    // The hash half kept in the slot places it again without reading its text. The slot count
    // stays a power of two, as the mask needs.
    std::size_t i = static_cast<std::size_t>(slot >> 32) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

ImportNames::ImportNames(const terrain::PointList& pt, std::int32_t kept) {
  SurveyNames names(pt);
  kept = std::clamp<std::int32_t>(kept, 0, pt.Count());
  for (std::int32_t i = 1; i <= kept; ++i) {
    const std::string_view name = NameTrimmed(names.Of(i));
    if (!name.empty()) Hold(name);
  }
  points_ = kept;
}

bool ImportNames::Hold(std::string_view name) {
  std::int64_t n = 0;
  // Numbers from kSmall up raise top_ too, though others_ holds them; otherwise Give could pick
  // one already held.
  if (DigitsName(name, n)) top_ = std::max(top_, n);
  return SmallNumber(name, n) ? HoldNumber(n) : others_.Insert(name);
}

bool ImportNames::HoldNumber(std::int64_t n) {
  if (n >= 0 && n < kSmall) {
    top_ = std::max(top_, n);
    const auto at = static_cast<std::size_t>(n);
    if (at >= small_.size()) small_.resize(std::max(at + 1, small_.size() * 2));
    if (small_[at]) return false;
    small_[at] = true;
    return true;
  }
  // The recursion ends here: the text of such a number fails SmallNumber, so Hold puts it in
  // others_.
  return Hold(std::to_string(n));
}

ImportNames::Given ImportNames::Give(std::string_view wanted, std::int64_t count) {
  const std::string_view name = NameTrimmed(wanted);
  Given given;
  if (!name.empty() && Hold(name)) {
    given.kept = true;
  } else {
    given.renamed = !name.empty();
    if (given.renamed || !HoldNumber(count)) {
      // With kept points "1", "2" and "3", an unnamed first import point finds 1 held and gets 4.
      // With "A" twice and no kept points, the second gets 2, as points_ is 1 and top_ is 0.
      given.number = std::max(top_, points_) + 1;
      HoldNumber(given.number);
    } else {
      given.number = count;
    }
  }
  ++points_;
  return given;
}

void SayHeldName(const std::string& name, const std::string& survey) {
  platform::Host().MessageBox(
      "\"" + name + "\" " + (survey.empty() ? std::string() : "(" + survey + ") ") +
          program::GetLangString(17170, "is the name of another point of the survey: nothing is changed."),
      platform::kMbExclamation, "Mendrova");
}

bool RefuseHeldName(const terrain::PointList& pt, const std::string& name, std::int32_t except,
                    const std::string& survey) {
  if (NameTrimmed(name).empty() || !NameHeld(pt, name, except)) return false;
  SayHeldName(name, survey);
  return true;
}

}  // namespace mdv::workspace
