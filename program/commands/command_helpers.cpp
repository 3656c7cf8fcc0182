/*
 * Gives the commands their shared conversions, input checks and lookups. Typed input goes through
 * the program's number check, with KindOf translating the survey axis into the kind that check
 * expects. Settings and properties that cannot be read turn into 0, false or empty text, and
 * lookups that find nothing give null, an empty text or -1, so callers test results instead of
 * catching errors. EscStops differs in that it changes shared state, the library status's Esc
 * handler, for as long as it lives.
 */
#include "program/commands/command_helpers.h"

#include <cmath>
#include <cstdio>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/variant.h"
#include "platform/forms.h"
#include "program/commands/import_ascii.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/shown_number.h"
#include "program/services/typed_number.h"
#include "program/workspace/document.h"
#include "program/workspace/mesh.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"

namespace mdv::commands {

// A typed number reaches as far as the import takes points.
static_assert(kMostCoordinate == program::kMostTypedPlan && kMostElevation == program::kMostTypedElevation);

std::string L(std::int32_t n) { return program::GetLangString(n); }

std::string NumText(double v) { return program::FormatNum(base::Variant(v)); }

// Rounds as well as shortens: 1234567.89 becomes "1234568", and 12345678 becomes "1.234568e+07".
std::string ShortText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.7g", v);
  return buf;
}

// Fifteen digits keep 0.1 as "0.1", where 17 would show 0.10000000000000001; the last bits of a
// computed double may therefore be lost.
std::string PreciseText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Only the space character is cut, so tabs and line ends stay. The result points into s and must
// not outlive its text; Trimmed returns a copy instead.
std::string_view TrimSpaces(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string Trimmed(std::string_view s) { return std::string(TrimSpaces(s)); }

namespace {
program::TypedKind KindOf(SurveyAxis axis) {
  switch (axis) {
    case SurveyAxis::kPlan: return program::TypedKind::kPlan;
    case SurveyAxis::kElevation: return program::TypedKind::kElevation;
    case SurveyAxis::kAny: break;
  }
  return program::TypedKind::kAny;
}
}  // namespace

std::optional<double> CheckedBox(const std::string& field, const platform::TextBox& box, SurveyAxis axis) {
  return program::BoxNumber(field, box, KindOf(axis));
}

bool RefuseBeyondSurvey(const std::string& field, double value, SurveyAxis axis) {
  return program::RefuseTyped(field, value, KindOf(axis));
}

std::optional<double> TypedValue(const std::string& text) {
  program::TypedFault fault = program::TypedFault::kNone;
  const double v = program::ReadTyped(text, program::TypedKind::kAny, fault);
  if (fault != program::TypedFault::kNone) return std::nullopt;
  return v;
}

// The limit of 2e9 lies below the largest Long, 2147483647, so CLng cannot overflow; NaN and
// infinities also give 0. Halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
std::int32_t WholeOf(double v) {
  return std::isfinite(v) && std::fabs(v) < 2e9 ? base::CLng(v) : 0;
}

// An empty result means refused, which differs from 0; an accepted number of 2e9 or more also
// comes back as 0 through WholeOf.
std::optional<std::int32_t> CheckedWhole(const std::string& field, const std::string& text) {
  const std::optional<double> v = program::CheckedNumber(field, text, program::TypedKind::kAny);
  if (!v) return std::nullopt;
  return WholeOf(*v);
}

double Setting(workspace::Document& d, const char* key) {
  try {
    return program::ToDouble(d.Panel().Value(key));
  } catch (const base::Error&) {
    return 0;
  }
}

bool SettingFlag(workspace::Document& d, const char* key) {
  try {
    return d.Panel().Value(key).ToBool();
  } catch (const base::Error&) {
    return false;
  }
}

std::string ListedModel(const workspace::Document& d) {
  const int i = d.DtmCombo.ListIndex;
  // The index counts from 0 and is negative without a choice; it is also checked against the
  // items, in case the list is shorter than the index.
  if (i < 0 || static_cast<std::size_t>(i) >= d.DtmCombo.items.size()) return {};
  return d.DtmCombo.items[static_cast<std::size_t>(i)];
}

// Takes the active model as it is, even a section, unlike ShownOrFirstSurvey. The pointer owns
// nothing and is good only while the mesh keeps its point list.
terrain::PointList* ActiveSurvey(workspace::Document& d) {
  return d.ActiveMesh && d.ActiveMesh->pt ? d.ActiveMesh->pt.get() : nullptr;
}

std::shared_ptr<workspace::Mesh> ShownOrFirstSurvey(const workspace::Document& d) {
  if (d.ActiveMesh && !d.ActiveMesh->IsSection()) return d.ActiveMesh;
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    if (m && !m->IsSection()) return m;
  }
  return nullptr;
}

std::shared_ptr<terrain::PointList> SelectedPointList(drawing_window::GrafWindow& g) {
  const std::int32_t i = g.CurrentSelection.ObjectIndex;
  std::vector<workspace::DrawingObject>& objects = g.doc().DrawingObjects;
  // ObjectIndex counts from 1, so 1 means objects[0]. The upper bound guards against an index left
  // over from a longer object list.
  if (g.CurrentSelection.Kind.empty() || i < 1 || static_cast<std::size_t>(i) > objects.size()) {
    return nullptr;
  }
  const auto* list = std::get_if<workspace::PointListPtr>(&objects[static_cast<std::size_t>(i - 1)]);
  // Sharing ownership keeps the list alive for the caller even if the object leaves the drawing
  // meanwhile.
  return list != nullptr ? *list : nullptr;
}

// saved_ is read through status_, so status_ must stay declared first in the class. Nested scopes
// must end in reverse order, since each one puts back the handler it found.
EscStops::EscStops() : status_(terrain::CurrentStatus()), saved_(status_.EscKeyPressed) {
  status_.EscKeyPressed = [](bool& cancel) { cancel = true; };
}

EscStops::~EscStops() { status_.EscKeyPressed = saved_; }

std::string CountText(double count) {
  // Written as a negated test so that NaN takes this branch too and never reaches the integer
  // cast. 3.2e15 reads "3E+15"; below the limit the cast drops any fraction.
  if (!(count < 1e15)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0E", count);
    return text;
  }
  return std::to_string(static_cast<std::int64_t>(count));
}

bool CountAccepted(std::int64_t count, std::int64_t ask_above, const std::string& what,
                   const std::string& title) {
  // The limit itself passes without a question: with ask_above 1000, a count of 1000 goes on and
  // 1001 asks.
  if (count <= ask_above) return true;
  const std::string text =
      program::GetLangString(11544, "This makes") + " " + std::to_string(count) + " " + what + ": " +
      program::GetLangString(11545, "it may take a long time and much memory (Esc stops it). Go on?");
  return platform::Host().MessageBox(text, platform::kMbYesNo | platform::kMbQuestion, title) ==
         platform::kMbResYes;
}

namespace {

// FNV-1a: short survey names, no need for more.
std::uint64_t NameHash(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the hash.
  for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // Mixes high bits into the low ones, the only bits the table's mask uses to pick a slot.
  return h ^ (h >> 29);
}

}  // namespace

FirstNameTable::FirstNameTable(std::size_t names) {
  // The size is a power of two, so that h & mask_ wraps like a remainder, and at least twice the
  // names: 10 names give 32 slots. The table never grows, so it must not be filled beyond the
  // announced count: the probes in Add and Find need a free slot to end.
  std::size_t size = 16;
  while (size < 2 * names) size *= 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
}

// Probes slot by slot from the hash's place, wrapping at the end. A negative position marks a free
// slot, so stored positions must be 0 or more; adding in ascending order makes the kept position
// the first.
bool FirstNameTable::Add(std::string_view name, std::int32_t position) {
  const std::uint64_t h = NameHash(name);
  for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    if (s.position < 0) {
      s = Slot{h, name, position};
      return true;
    }
    if (s.hash == h && s.name == name) return false;
  }
}

std::int32_t FirstNameTable::Find(std::string_view name) const {
  const std::uint64_t h = NameHash(name);
  for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    // A free slot proves the name absent, since Add would have used it and entries are never
    // removed.
    if (s.position < 0) return -1;
    if (s.hash == h && s.name == name) return s.position;
  }
}

std::string VariantText(const base::Variant& v) {
  if (v.IsEmpty() || v.IsNull()) return {};
  try {
    return v.ToString();
  } catch (const base::Error&) {
    return {};
  }
}

// Properties that point j has under other keys stay as they are, and a point without a property
// set copies nothing.
void CopyPointProperties(const terrain::PointList& from, std::int32_t i, terrain::PointList& to, std::int32_t j) {
  const terrain::PropertySet* set = from.PointProperties(i);
  if (set == nullptr) return;
  for (std::size_t k = 0; k < static_cast<std::size_t>(set->Count()); ++k) {
    to.PointProperty(j, set->Key(k), set->Value(k));
  }
}

}  // namespace mdv::commands
