#pragma once
// Marks that the point lists among the drawing objects carry in their property bags, so
// they travel with the object through the project file, undo snapshots and copies.
//
// Elevations. A vertex the drawing tools place where no TIN lies holds Z 0 without an
// elevation of its own: it carries the vertex mark "NoElevation" and takes the
// ground's elevation when a triangulation uses it; any other vertex at 0 (typed,
// imported) lies at 0. The object mark "VertexMarks" says an object's vertices are
// marked so. An object without it (from a project written before the marks, or made by
// a command that does not mark) keeps the older rule: each of its vertices at 0 counts
// as one without an elevation.
//
// Results. The lines a cut and fill draws are a result to look at, not constraints:
// "CutFillLine" marks them; they lie on the program layer keyed "VOL".
//
// Binding. A line bound to a survey ("Private" 1, "TIN-ID" the survey's Id) is drawn
// with that survey only and constrains that survey's TIN only; a free line serves every
// survey.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mdv::terrain {
class PointList;
}

namespace mdv::workspace {

inline constexpr const char* kNoElevation = "NoElevation";
inline constexpr const char* kVertexMarks = "VertexMarks";
inline constexpr const char* kCutFillLine = "CutFillLine";
inline constexpr const char* kCutFillLayerKey = "VOL";

// The object's vertices carry elevation marks.
bool HasVertexMarks(const terrain::PointList& list);
// Sets the object mark: from now on a vertex at 0 without the vertex mark lies at 0.
void StartVertexMarks(terrain::PointList& list);
// An object under the older rule is brought under the marks with the same meaning: each
// vertex at 0 gets the vertex mark. Objects already marked are left as they are.
void AdoptVertexMarks(terrain::PointList& list);
// Vertex i (1-based) has no elevation of its own: under the marks, it carries the
// vertex mark; under the older rule, it lies at 0.
bool HasNoElevation(const terrain::PointList& list, std::int32_t i);
// Sets or clears the vertex mark of vertex i; clearing a vertex that carries none adds
// nothing to its properties.
void MarkNoElevation(terrain::PointList& list, std::int32_t i, bool none);
bool IsCutFillLine(const terrain::PointList& list);
// The key of the survey the line is bound to; none for a free line.
std::optional<std::string> BoundSurvey(const terrain::PointList& list);
// The line is bound to a survey other than the one with `survey_id`.
bool BoundElsewhere(const terrain::PointList& list, std::string_view survey_id);
void BindToSurvey(terrain::PointList& list, const std::string& survey_id);

}  // namespace mdv::workspace
