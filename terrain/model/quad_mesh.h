#pragma once
// A surface held as a list of quadrilaterals: the regular grids sampled from a TIN and
// the kriging results come back to the program in this form.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class TriangleMesh;

// The four corners of a quad in the order the producer gave them; their T stays 0.
struct QuadRecord {
  std::array<TerrainPoint, 4> Corners;
};

class QuadMesh {
 public:
  QuadMesh();

  // Kind set by the producer (tdSquareQuadMesh for grids); 0 at creation.
  std::int32_t Model() const { return model_; }
  void SetModel(std::int32_t model) { model_ = model; }

  // Number of quads. Setting it does not resize the table: quads beyond the table
  // read as missing, and the next AddQuad appends as quad QuadCount() + 1 (a count
  // below 0 counts as 0).
  std::int32_t QuadCount() const { return quad_count_; }
  void SetQuadCount(std::int32_t count) { quad_count_ = count; }

  // A new mesh with the triangles (1, 2, 3) and (3, 4, 1) of every quad in order,
  // reindexed so that coinciding corners share one point. No quads: an empty mesh.
  std::unique_ptr<TriangleMesh> GetTriangleMesh() const;

  // Writes the "QUAD_MESH" text file: a header record ("QUAD_MESH", quad count,
  // texture name) and one record per quad with its corners centred on the origin in
  // plan, lifted to rest on z = 0 and scaled by ScaleTo, followed by each corner's
  // planar texture coordinates (u west to east, v south to north over the mesh
  // bounds). A ScaleTo of 0 is taken as 1 and written back. The file is replaced
  // through a temporary file, so a failed save keeps the old one; failures throw
  // base::Error (53 missing folder, 5 otherwise).
  void SaveToTXT(const std::string& File, double& ScaleTo, const std::string& TextureName) const;

  // Appends a quad with the corners as given and grows the bounds by them.
  void AddQuad(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
               double y3, double z3, double X4, double Y4, double z4);

  // The corners of quad idx (1-based); outside 1..QuadCount() the outputs keep their
  // values.
  void GetQuad(std::int32_t idx, double& x1, double& y1, double& z1, double& x2, double& y2,
               double& z2, double& x3, double& y3, double& z3, double& X4, double& Y4,
               double& z4) const;

 private:
  // Quads 1..n that are both counted and stored.
  std::size_t StoredCount() const;

  std::int32_t model_ = 0;
  std::int32_t quad_count_ = 0;
  std::vector<QuadRecord> quads_;  // quad i at quads_[i - 1]
  Extents bounds_;
};

}  // namespace mdv::terrain
