#pragma once
// The triangulator benchmark's inputs, shared by the in-process benchmark and the
// cold runner (mdv_cold_bench): uniform points, a shuffled regular grid, and
// survey-like data (1000-vertex hull, 20 holes, 2000 breaklines), and a given hull
// through half of the points.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "bench/cgal_yardstick.h"
#include "terrain/model/terrain_types.h"

namespace mdv::bench {

struct TriangulationCase {
  std::vector<terrain::TerrainPoint> points;
  base::CollectionPtr constraints;  // nullptr: none
  // The constraints again as segments, for the peer.
  std::vector<std::pair<PeerPoint, PeerPoint>> segments;
};

TriangulationCase UniformCase(std::int64_t n);
TriangulationCase GridCase(std::int64_t n);
TriangulationCase SurveyCase(std::int64_t n);
// A 960-sided star ring as the given hull with half of the points on its sides; without
// it, the same points alone.
TriangulationCase RingCase(std::int64_t n, bool with_ring);
// The same with a square whose top and bottom run in steps, most of the 960 sides along
// two lines.
TriangulationCase StepsCase(std::int64_t n, bool with_ring);
// Half of the points on a circle 2 mm apart, the rest inside; without the outline (false),
// all of them scattered over the same disk.
TriangulationCase CircleCase(std::int64_t n, bool outline);
// Points in rows of constant X (profiles), row by row.
TriangulationCase RowsCase(std::int64_t n);
// A regular grid turned 30 degrees about (ox, oy), rounded to the millimetre.
TriangulationCase TurnedGridCase(std::int64_t n, double ox, double oy);
// Concentric circles 1 m apart, points about 1 m apart on each.
TriangulationCase CirclesCase(std::int64_t n);
// By name: "uniform", "grid", "survey", "ring", "ring_free", "steps", "steps_free",
// "circle", "disk", "rows", "turned" (at the origin), "turned_far" (in survey
// coordinates) or "circles"; false for any other name.
bool MakeCase(const std::string& name, std::int64_t n, TriangulationCase& out);

}  // namespace mdv::bench
