#pragma once
// The commands that build the active model's TIN and its contours from its points.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mdv::base {
class Collection;
}
namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class PointList;
class TriangleMesh;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

void Triangulate(GrafWindow& Graf);
void DecimaPunti(GrafWindow& Graf);
void InterpolateLevels(GrafWindow& Graf);

// A hull, hole or path outline that shapes the active survey's TIN: a free one, or one
// bound to that survey.
bool ShapesActiveSurvey(const workspace::Document& d, const terrain::PointList& list);

// The hull, hole and path outlines among the drawing objects, in their order, that shape
// the active survey's TIN: the free ones and those bound to it. `has_hull` is set when
// one is a hull.
std::shared_ptr<base::Collection> SurveyConstraints(workspace::Document& d, bool* has_hull = nullptr);

// Gives the constraint vertices without an elevation of their own (marked so, or at 0
// in an object without marks; met by no point of `input`) the ground's elevation, in
// copies put in `constraints` (as SurveyConstraints collects them); false, after naming the first that lies off the ground
// to the user, when one does. `older_rule` receives how many vertices of objects
// without marks took the ground; `ground_hull` the place among `constraints` of the
// last hull when every vertex of it lies on the ground (its sides are to follow the
// ground too), else 0.
bool ConstraintsHaveElevations(GrafWindow& Graf, base::Collection& constraints, const terrain::PointList& input,
                               std::int64_t* older_rule = nullptr, std::int32_t* ground_hull = nullptr);

// Gives the vertices 1..last of `list` that `wants` (given the 1-based index and the
// vertex) the elevation `ground` finds under
// them, in a copy made on the first change (`copy`, left as it is when none changes).
// `ground` answers NaN off the ground, where a lookup's default 0 would put the vertex
// at sea level: the first such vertex is returned (1-based) and the copy is not to be
// used; 0 when every vertex has its elevation.
std::int32_t GiveVerticesGround(const terrain::PointList& list, std::int32_t last,
                                const std::function<bool(std::int32_t i, double x, double y, double z)>& wants,
                                const std::function<double(double x, double y)>& ground,
                                std::shared_ptr<terrain::PointList>& copy);

// What makes a TIN of the anisotropic mesher unfit to replace the model's, in words, or
// empty: a vertex off `ground` (the TIN mode 0 makes of the same points and lines),
// survey points of `input` that the ground holds but that are none of the corners of
// its triangles (within 0.001, as the mesher merges them), or a segment of `lines`
// (the lines the mesher was given, when given) that is no chain of its edges.
std::string AnisotropicFault(const terrain::TriangleMesh& tin, const terrain::PointList& input,
                             const terrain::TriangleMesh& ground, const base::Collection* lines = nullptr);

}  // namespace mdv::commands
