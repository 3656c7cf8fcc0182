#pragma once
// The anisotropic mesher: quality triangulation of a region bounded by a csHull
// outline, used by the solids to mesh their faces. One object per face.

#include <cstdint>
#include <memory>

#include "base/collection.h"

namespace mdv::terrain {

class PointList;
class TriangleMesh;

class AnisotropicTriangulator {
 public:
  AnisotropicTriangulator();
  ~AnisotropicTriangulator();
  AnisotropicTriangulator(const AnisotropicTriangulator&) = delete;
  AnisotropicTriangulator& operator=(const AnisotropicTriangulator&) = delete;

  // The mesher's transformation keywords (text items such as "PERIMETER"); an empty
  // collection made on first use, the same object afterwards.
  base::CollectionPtr TransformationList();

  // A new mesh in every case: the quality triangulation of the region bounded by the
  // csHull outline in cCon (null counts as empty), with the points of Plist inside it;
  // an AngleBound of 30 or more is used as 30. LastErrorCode takes the mesh's code.
  // Not available yet: an empty mesh with ecGeneralFailure.
  std::unique_ptr<TriangleMesh> GetTriangleMesh(const PointList& Plist,
                                                const base::Collection* cCon,
                                                bool Grading = false, std::int32_t MaxVert = 300,
                                                double AngleBound = 30,
                                                bool Is3DTriangulation = true);

  // cExitCodes: 0 after a successful GetTriangleMesh, otherwise the failure's code.
  std::int32_t LastErrorCode() const { return last_error_code_; }

 private:
  base::CollectionPtr transformations_;
  std::int32_t last_error_code_ = 0;
};

}  // namespace mdv::terrain
