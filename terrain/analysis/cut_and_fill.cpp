// Cut and fill between this TIN and a second one: both are cut along the plan overlay
// of their triangles and re-triangulated on a common vertex set with the overlay lines
// as breaklines, for the caller; the volumes are integrated over the overlay pieces
// themselves (overlay_volumes.cpp), split where the two surfaces cross, over the plan
// area both surfaces cover.
//
// The reporter's Enabled setting is switched off around the two triangulations; it is
// put back on every way out, a failing step included (it stayed off when a
// triangulation gave no mesh).
//
// The steps give what the plain walks give, faster: the overlay lines are read from
// arrays of their ends (the line objects are made once, for the triangulations and the
// caller), an end met again with the very same coordinates is passed over (its second
// visit cannot change a list), an end lying exactly on a point of the first list (a
// corner of its mesh) or on that point's copy in the second is known to be found there
// without a look-up, a point's triangle and elevation come from one walk of
// the other mesh's index, and the points that leave a list go in one pass.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "platform/host.h"
#include "terrain/analysis/mesh_intersection_p.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/analysis/overlay_volumes_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

constexpr double kOutside = 1e30;  // the elevation asked for outside a mesh
// Overlay ends are crossings worked out on the meshes' sides, which rounding may put
// just outside them: within this reach a side's triangle still takes them.
constexpr double kNear = 1e-6;

// Puts the reporter's Enabled setting back when the operation ends, however it ends.
class EnabledGuard {
 public:
  explicit EnabledGuard(Status& s) : status_(s), enabled_(s.Enabled()) {}
  ~EnabledGuard() { status_.SetEnabled(enabled_); }
  EnabledGuard(const EnabledGuard&) = delete;
  EnabledGuard& operator=(const EnabledGuard&) = delete;
  bool Remembered() const { return enabled_; }

 private:
  Status& status_;
  bool enabled_;
};

// Remembers recent plan positions by their bits. Seen() is true only for a position
// met before (a finite one, bit for bit); a position pushed out of the small table just
// counts as new.
class RecentEnds {
 public:
  RecentEnds() : slots_(kSize, Slot{kEmpty, kEmpty}) {}
  bool Seen(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const std::uint64_t bx = std::bit_cast<std::uint64_t>(x), by = std::bit_cast<std::uint64_t>(y);
    std::uint64_t h = bx * 0x9E3779B97F4A7C15ull ^ by * 0xC2B2AE3D27D4EB4Full;
    Slot& s = slots_[static_cast<std::size_t>((h ^ (h >> 29)) >> 50)];
    if (s.x == bx && s.y == by) return true;
    s = Slot{bx, by};
    return false;
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 14;
  static constexpr std::uint64_t kEmpty = 0x7FF8DEADBEEF0001ull;  // a NaN: never finite
  struct Slot {
    std::uint64_t x, y;
  };
  std::vector<Slot> slots_;
};

// The line ends in order, each position once as far as RecentEnds tells. A second
// visit of a position finds the point that the first one found or added, or, when the
// first added nothing, finds a point or adds nothing again: the callers' lists come
// out the same.
template <class F>
void ForEachLineEnd(const std::vector<PlanPoint>& ends, F&& f) {
  RecentEnds recent;
  for (std::size_t e = 0; e < ends.size(); ++e) {
    if (!recent.Seen(ends[e].X, ends[e].Y)) f(e, ends[e].X, ends[e].Y);
  }
}

// A triangulation of the working points with the overlay lines as breaklines; the
// reporter is silent meanwhile.
std::unique_ptr<TriangleMesh> Retriangulate(PointList& points, const base::Collection& lines,
                                            Status& status, bool enabled) {
  status.SetEnabled(false);
  Triangulator t;
  t.Initialise(points, &lines);
  std::unique_ptr<TriangleMesh> mesh = t.GetTriangleMesh();
  status.SetEnabled(enabled);
  return mesh;
}


}  // namespace

void TriangleMesh::CutAndFillVolumes(const TriangleMesh* InputMesh, double BaseElevation,
                                     std::unique_ptr<TriangleMesh>& Retm1,
                                     std::unique_ptr<TriangleMesh>& Retm2,
                                     base::CollectionPtr& Constraints, double& vCut, double& vFill) {
  if (InputMesh == nullptr) throw base::Error(base::kErrObjectNotSet);
  // Matched prisms stand on the same plan triangle, so their base level cancels.
  static_cast<void>(BaseElevation);
  const std::unique_ptr<TriangleMesh> m1 = Clone();
  const std::unique_ptr<TriangleMesh> m2 = InputMesh->Clone();
  std::unique_ptr<PointList> P1 = m1->GetPointList();
  std::unique_ptr<PointList> P2 = m2->GetPointList();
  if (P1->CheckForDuplicates(0.001, false, true) >= 1) {
    platform::Host().MessageBox("Punti doppi sulla 1° mesh, impossibile continuare", platform::kMbOkOnly, "");
    return;
  }
  if (P2->CheckForDuplicates(0.001, false, true) >= 1) {
    platform::Host().MessageBox("Punti doppi sulla 2° mesh, impossibile continuare", platform::kMbOkOnly, "");
    return;
  }

  Status& status = CurrentStatus();
  const EnabledGuard guard(status);
  const bool enabled = guard.Remembered();
  status.SendPhase("OPTIMIZING_MESHES");
  status.SetEnabled(false);
  status.SetEnabled(enabled);

  status.SendPhase("MESH_INTERSECTIONS");
  base::CollectionPtr lines;
  std::vector<PlanPoint> line_ends;  // end 1 and end 2 of each line, in line order
  std::vector<std::int32_t> corners;  // the corner of mesh 1 each end lies on, if any
  {
    std::vector<TerrainPoint> ends1, ends2;
    OverlaySegments(*m1, m2.get(), ends1, ends2, &corners);
    lines = PathLines(ends1, ends2);
    line_ends.reserve(2 * ends1.size());
    for (std::size_t s = 0; s < ends1.size(); ++s) {
      line_ends.push_back({ends1[s].X, ends1[s].Y});
      line_ends.push_back({ends2[s].X, ends2[s].Y});
    }
  }
  P1 = m1->GetPointList();
  P2 = m2->GetPointList();
  const std::int32_t limit = P2->Count();

  // The point of P1 that a line end lies on exactly: the end is a corner of a triangle
  // of mesh 1 and the corner's vertex number names a point at that very position (0
  // when not known so). FindPoint would find that point or an earlier one; only
  // whether it finds one matters below.
  const std::int32_t n1_start = P1->Count();
  std::vector<std::int32_t> on_p1(line_ends.size(), 0);
  {
    const MeshTriangleReader tris = m1->triangles_.reader();
    for (std::size_t e = 0; e < line_ends.size(); ++e) {
      const std::int32_t c = corners[e];
      if (c == 0) continue;
      const TerrainPoint v = tris.Vertex(static_cast<std::size_t>(c / 4), static_cast<int>(c % 4) - 1);
      if (!(v.T >= 1 && v.T <= n1_start) || v.T != std::floor(v.T)) continue;
      const auto k = static_cast<std::int32_t>(v.T);
      double x = 0, y = 0, z = 0;
      P1->GetPoint(k, x, y, z);
      if (x == line_ends[e].X && y == line_ends[e].Y) on_p1[e] = k;
    }
    std::vector<std::int32_t>().swap(corners);  // not needed again
  }

  // Line ends inside mesh 1 join its points.
  status.SendPhase("CAF_STEP1");
  ForEachLineEnd(line_ends, [&](std::size_t e, double x, double y) {
    // P1 only grows in this step: an end on one of its points is found there.
    if (on_p1[e] != 0 || P1->FindPoint(x, y, 0.001) != 0) return;
    double z = kOutside;
    if (m1->TriangleAtAndZ(x, y, kOutside, z, kNear) != 0) P1->AddVertex(x, y, z);
  });

  // Points of mesh 1 outside mesh 2 go; the others get a counterpart in P2.
  status.SendPhase("CAF_STEP2");
  std::vector<std::int32_t> gone;
  // The first points of P1 whose exact copy joined P2: step 3 removes only P2's own
  // points, so the copy is still there in step 4.
  std::vector<char> copied(static_cast<std::size_t>(n1_start) + 1, 0);
  const std::int32_t n1 = P1->Count();
  for (std::int32_t i = 1; i <= n1; ++i) {
    double x = 0, y = 0, z = 0;
    P1->GetPoint(i, x, y, z);
    if (P2->FindPoint(x, y, 0.001) != 0) continue;
    double z2 = 0;
    if (m2->TriangleAtAndZ(x, y, 0, z2, kNear) == 0) {
      gone.push_back(i);
    } else {
      P2->AddVertex(x, y, z2);
      if (i <= n1_start) copied[static_cast<std::size_t>(i)] = 1;
    }
  }
  P1->ErasePoints(gone);

  // Mesh 2's own points, the other way round.
  status.SendPhase("CAF_STEP3");
  gone.clear();
  for (std::int32_t i = 1; i <= limit; ++i) {
    double x = 0, y = 0, z = 0;
    P2->GetPoint(i, x, y, z);
    if (P1->FindPoint(x, y, 0.001) != 0) continue;
    double z1 = 0;
    if (m1->TriangleAtAndZ(x, y, 0, z1, kNear) == 0) {
      gone.push_back(i);
    } else {
      P1->AddVertex(x, y, z1);
    }
  }
  P2->ErasePoints(gone);

  status.SendPhase("CAF_TRIANGULATING_STEP1");
  std::unique_ptr<TriangleMesh> r1 = Retriangulate(*P1, *lines, status, enabled);

  status.SendPhase("CAF_STEP4");
  ForEachLineEnd(line_ends, [&](std::size_t e, double x, double y) {
    if (on_p1[e] != 0 && copied[static_cast<std::size_t>(on_p1[e])] != 0) return;  // found at the copy
    if (P2->FindPoint(x, y, 0.001) != 0) return;
    double z = 0;
    m2->TriangleAtAndZ(x, y, 0, z, kNear);
    P2->AddVertex(x, y, z);
  });

  status.SendPhase("CAF_TRIANGULATING_STEP2");
  std::unique_ptr<TriangleMesh> r2 = Retriangulate(*P2, *lines, status, enabled);

  // The volumes come from the two surfaces themselves, over the plan overlay of their
  // triangles: neither the snapping of the working points nor a line that a
  // triangulation could not keep moves them. A triangulation that gave no mesh still
  // ends the operation here.
  status.SendPhase("CAF_CALC_VOLUME");
  if (!r1) throw base::Error(base::kErrObjectNotSet);
  if (r1->TriangleCount() >= 1 && !r2) throw base::Error(base::kErrObjectNotSet);
  {
    double cut = 0, fill = 0;
    OverlayVolumes(*m1, *m2, fill, cut);
    vCut += cut;
    vFill += fill;
  }

  status.SendPhase("IDLE");
  Retm1 = std::move(r1);
  Retm2 = std::move(r2);
  Constraints = std::move(lines);
}

}  // namespace mdv::terrain
