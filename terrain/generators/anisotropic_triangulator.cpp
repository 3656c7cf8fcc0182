#include "terrain/generators/anisotropic_triangulator.h"

#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

AnisotropicTriangulator::AnisotropicTriangulator() = default;
AnisotropicTriangulator::~AnisotropicTriangulator() = default;

base::CollectionPtr AnisotropicTriangulator::TransformationList() {
  if (!transformations_) transformations_ = std::make_shared<base::Collection>();
  return transformations_;
}

std::unique_ptr<TriangleMesh> AnisotropicTriangulator::GetTriangleMesh(
    const PointList& Plist, const base::Collection* cCon, bool Grading, std::int32_t MaxVert,
    double AngleBound, bool Is3DTriangulation) {
  (void)Plist, (void)cCon, (void)Grading, (void)MaxVert, (void)AngleBound, (void)Is3DTriangulation;
  auto mesh = std::make_unique<TriangleMesh>();
  mesh->SetLastErrorCode(ecGeneralFailure);
  last_error_code_ = mesh->LastErrorCode();
  return mesh;
}

}  // namespace mdv::terrain
