// Cut and fill between this TIN and a second one: both are cut along the plan overlay
// of their triangles, re-triangulated on a common vertex set with the overlay lines as
// breaklines, and matching triangles are compared.
//
// The reporter's Enabled setting is switched off around the two triangulations; it is
// put back on every way out, a failing step included (it stayed off when a
// triangulation gave no mesh).

#include <cstdint>
#include <memory>
#include <utility>

#include "base/collection.h"
#include "base/error.h"
#include "platform/host.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

constexpr double kOutside = 1e30;  // the elevation asked for outside a mesh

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

// The ends of the overlay lines, in order.
template <class F>
void ForEachLineEnd(const base::Collection& lines, F&& f) {
  for (const base::Variant& item : lines) {
    const auto line = std::dynamic_pointer_cast<PointList>(item.ToObject());
    if (!line) throw base::Error(base::kErrTypeMismatch);
    for (const std::int32_t k : {1, 2}) {
      double x = 0, y = 0, z = 0;
      line->GetPoint(k, x, y, z);
      f(x, y);
    }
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
  m1->Mesh_Intersects_Mesh_2D(m2.get(), lines);
  P1 = m1->GetPointList();
  P2 = m2->GetPointList();
  std::int32_t limit = P2->Count();

  // Line ends inside mesh 1 join its points.
  status.SendPhase("CAF_STEP1");
  ForEachLineEnd(*lines, [&](double x, double y) {
    if (P1->FindPoint(x, y, 0.001) != 0) return;
    const double z = m1->InterpolateZ(x, y, kOutside);
    if (z != kOutside) P1->AddVertex(x, y, z);
  });

  // Points of mesh 1 outside mesh 2 go; the others get a counterpart in P2.
  status.SendPhase("CAF_STEP2");
  for (std::int32_t i = 1; i <= P1->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    P1->GetPoint(i, x, y, z);
    if (P2->FindPoint(x, y, 0.001) != 0) continue;
    if (m2->TriangleAt(x, y) == 0) {
      P1->RemovePoint(i);
      --i;
    } else {
      P2->AddVertex(x, y, m2->InterpolateZ(x, y, 0));
    }
  }

  // Mesh 2's own points, the other way round.
  status.SendPhase("CAF_STEP3");
  for (std::int32_t i = 1; i <= limit; ++i) {
    double x = 0, y = 0, z = 0;
    P2->GetPoint(i, x, y, z);
    if (P1->FindPoint(x, y, 0.001) != 0) continue;
    if (m1->TriangleAt(x, y) == 0) {
      P2->RemovePoint(i);
      --i;
      --limit;
    } else {
      P1->AddVertex(x, y, m1->InterpolateZ(x, y, 0));
    }
  }

  status.SendPhase("CAF_TRIANGULATING_STEP1");
  std::unique_ptr<TriangleMesh> r1 = Retriangulate(*P1, *lines, status, enabled);

  status.SendPhase("CAF_STEP4");
  ForEachLineEnd(*lines, [&](double x, double y) {
    if (P2->FindPoint(x, y, 0.001) == 0) P2->AddVertex(x, y, m2->InterpolateZ(x, y, 0));
  });

  status.SendPhase("CAF_TRIANGULATING_STEP2");
  std::unique_ptr<TriangleMesh> r2 = Retriangulate(*P2, *lines, status, enabled);

  // Matching triangles: the one of result 2 under the inscribed centre of each of
  // result 1. A triangulation that gave no mesh ends the operation here.
  status.SendPhase("CAF_CALC_VOLUME");
  if (!r1) throw base::Error(base::kErrObjectNotSet);
  double cx = 0, cy = 0, radius = 0;
  for (std::int32_t i = 1; i <= r1->TriangleCount(); ++i) {
    r1->GetBestFitInscribedCircle(i, cx, cy, radius);
    if (!r2) throw base::Error(base::kErrObjectNotSet);
    const std::int32_t j = r2->TriangleAt(cx, cy);
    if (j == 0) continue;
    double v1 = 0, v2 = 0;
    r1->TriangleInfo(i, nullptr, nullptr, &v1, BaseElevation);
    r2->TriangleInfo(j, nullptr, nullptr, &v2, BaseElevation);
    if (v1 > v2) vFill += v1 - v2;
    if (v2 > v1) vCut += v2 - v1;
  }

  status.SendPhase("IDLE");
  Retm1 = std::move(r1);
  Retm2 = std::move(r2);
  Constraints = std::move(lines);
}

}  // namespace mdv::terrain
