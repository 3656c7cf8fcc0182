/*
 * Reads and writes marks in a point list's object and vertex property bags, and nothing is kept
 * outside the list. The elevation functions first ask for the object mark, which decides whether a
 * vertex's own mark or its Z of 0 counts. The binding functions share two properties, a flag and a
 * survey key, compared without regard to case.
 */
#include "program/workspace/line_marks.h"

#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "terrain/model/point_list.h"

namespace mdv::workspace {

namespace {

bool Set(const base::Variant& v) {
  if (v.IsEmpty()) return false;
  try {
    return v.ToLong() != 0;
  } catch (const base::Error&) {
    return false;  // a text or an object: no mark
  }
}

const base::Variant kOn(std::int16_t{1});

}  // namespace

bool HasVertexMarks(const terrain::PointList& list) { return Set(list.ClassProperty(kVertexMarks)); }

void StartVertexMarks(terrain::PointList& list) { list.ClassProperty(kVertexMarks, kOn); }

void AdoptVertexMarks(terrain::PointList& list) {
  // In a marked list an unmarked vertex at 0 really lies at 0; a second pass would wrongly mark
  // it.
  if (HasVertexMarks(list)) return;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    double x = 0, y = 0, z = 0;
    list.GetPoint(i, x, y, z);
    if (z == 0) list.PointProperty(i, kNoElevation, kOn);
  }
  // Comes last: if the loop throws, the list stays under the older rule, which ignores the vertex
  // marks already set.
  StartVertexMarks(list);
}

bool HasNoElevation(const terrain::PointList& list, std::int32_t i) {
  if (HasVertexMarks(list)) return Set(list.PointProperty(i, kNoElevation));
  double x = 0, y = 0, z = 0;
  list.GetPoint(i, x, y, z);
  return z == 0;
}

void MarkNoElevation(terrain::PointList& list, std::int32_t i, bool none) {
  if (none) {
    list.PointProperty(i, kNoElevation, kOn);
  } else if (Set(list.PointProperty(i, kNoElevation))) {
    list.PointProperty(i, kNoElevation, base::Variant(std::int16_t{0}));
  }
}

bool IsCutFillLine(const terrain::PointList& list) { return Set(list.ClassProperty(kCutFillLine)); }

std::optional<std::string> BoundSurvey(const terrain::PointList& list) {
  const base::Variant bound = list.ClassProperty("Private");
  if (bound.IsEmpty()) return std::nullopt;
  try {
    // Exactly 1 binds: a stored 2 or -1 leaves the line free.
    if (bound.ToDouble() != 1) return std::nullopt;
  } catch (const base::Error&) {
    return std::nullopt;  // a mark that reads as no number binds nothing, as the redraw takes it
  }
  std::string id;
  try {
    // An unreadable key leaves `id` empty, yet the line still counts as bound.
    id = list.ClassProperty("TIN-ID").ToString();
  } catch (const base::Error&) {
  }
  return id;
}

bool BoundElsewhere(const terrain::PointList& list, std::string_view survey_id) {
  const std::optional<std::string> id = BoundSurvey(list);
  return id && !base::EqualsNoCase(*id, survey_id);
}

void BindToSurvey(terrain::PointList& list, const std::string& survey_id) {
  list.ClassProperty("Private", base::Variant(std::int32_t{1}));
  list.ClassProperty("TIN-ID", base::Variant(survey_id));
}

}  // namespace mdv::workspace
