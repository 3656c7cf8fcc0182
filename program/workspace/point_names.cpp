#include "program/workspace/point_names.h"

#include <algorithm>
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

}  // namespace

std::int64_t FirstFreeNumber(const terrain::PointList& pt) {
  std::int64_t top = pt.Count();
  SurveyNames names(pt);
  for (std::int32_t i = 1; i <= pt.Count(); ++i) {
    const std::string_view digits = NameTrimmed(names.Of(i));
    // Beyond 18 digits a name is no count a survey reaches.
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::int64_t n = 0;
    for (const char c : digits) n = n * 10 + (c - '0');
    top = std::max(top, n);
  }
  return top + 1;
}

bool NameHeld(const terrain::PointList& pt, const std::string& name, std::int32_t except) {
  const std::string_view wanted = NameTrimmed(name);
  SurveyNames names(pt);
  for (std::int32_t i = 1; i <= pt.Count(); ++i) {
    if (i != except && NameTrimmed(names.Of(i)) == wanted) return true;
  }
  return false;
}

std::string FreeName(const terrain::PointList& pt, const std::string& wanted, std::int32_t except) {
  if (!NameTrimmed(wanted).empty() && !NameHeld(pt, wanted, except)) return wanted;
  return std::to_string(FirstFreeNumber(pt));
}

bool RefuseHeldName(const terrain::PointList& pt, const std::string& name, std::int32_t except) {
  if (NameTrimmed(name).empty() || !NameHeld(pt, name, except)) return false;
  platform::Host().MessageBox(
      "\"" + name + "\" " +
          program::GetLangString(17170, "is the name of another point of the survey: nothing is changed."),
      platform::kMbExclamation, "Mendrova");
  return true;
}

}  // namespace mdv::workspace
