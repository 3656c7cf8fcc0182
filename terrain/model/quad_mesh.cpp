/*
 * Stores quads corner by corner and turns them into triangles or a text file on request. AddQuad
 * grows both the table and the running bounds, and SaveToTXT later takes its centring, base height
 * and texture mapping from those bounds without rescanning the quads. Since the count can be set
 * apart from the table, readers go through StoredCount.
 */
#include "terrain/model/quad_mesh.h"

#include <algorithm>
#include <span>

#include "base/text_records.h"
#include "terrain/model/geometry.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

QuadMesh::QuadMesh() { ResetBounds(bounds_); }

std::size_t QuadMesh::StoredCount() const {
  // Tested before the cast: a negative count would become a huge unsigned number and let the whole
  // table through.
  if (quad_count_ <= 0) return 0;
  return std::min(static_cast<std::size_t>(quad_count_), quads_.size());
}

void QuadMesh::AddQuad(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                       double y3, double z3, double X4, double Y4, double z4) {
  QuadRecord q;
  q.Corners = {TerrainPoint{x1, y1, z1, 0}, TerrainPoint{x2, y2, z2, 0},
               TerrainPoint{x3, y3, z3, 0}, TerrainPoint{X4, Y4, z4, 0}};
  // The new quad is number QuadCount + 1 whatever the table held, as a count set
  // from outside would have it.
  const std::size_t n = static_cast<std::size_t>(std::max(quad_count_, 0)) + 1;
  // Also cuts or pads the table to fit the count: with 5 quads stored and the count set to 2, the
  // new quad becomes number 3 and the old 3 to 5 are gone.
  quads_.resize(n);
  quads_[n - 1] = q;
  quad_count_ = static_cast<std::int32_t>(n);
  for (const TerrainPoint& c : q.Corners) ExtendBounds(bounds_, c);
}

void QuadMesh::GetQuad(std::int32_t idx, double& x1, double& y1, double& z1, double& x2, double& y2,
                       double& z2, double& x3, double& y3, double& z3, double& X4, double& Y4,
                       double& z4) const {
  if (idx < 1 || static_cast<std::size_t>(idx) > StoredCount()) return;
  const auto& c = quads_[static_cast<std::size_t>(idx) - 1].Corners;
  x1 = c[0].X, y1 = c[0].Y, z1 = c[0].Z;
  x2 = c[1].X, y2 = c[1].Y, z2 = c[1].Z;
  x3 = c[2].X, y3 = c[2].Y, z3 = c[2].Z;
  X4 = c[3].X, Y4 = c[3].Y, z4 = c[3].Z;
}

std::unique_ptr<TriangleMesh> QuadMesh::GetTriangleMesh() const {
  auto mesh = std::make_unique<TriangleMesh>();
  const std::size_t n = StoredCount();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& c = quads_[i].Corners;
    mesh->AddTriangle(c[0].X, c[0].Y, c[0].Z, 0, c[1].X, c[1].Y, c[1].Z, 0, c[2].X, c[2].Y, c[2].Z,
                      0);
    // Starts at corner 3 so that both halves share the diagonal 1-3 and run the same way round.
    mesh->AddTriangle(c[2].X, c[2].Y, c[2].Z, 0, c[3].X, c[3].Y, c[3].Z, 0, c[0].X, c[0].Y, c[0].Z,
                      0);
  }
  mesh->Reindex();
  return mesh;
}

void QuadMesh::SaveToTXT(const std::string& File, double& ScaleTo,
                         const std::string& TextureName) const {
  if (ScaleTo == 0) ScaleTo = 1;
  const std::size_t n = StoredCount();

  base::TextRecordWriter out;
  out.Field(std::string_view("QUAD_MESH"));
  // Writes n rather than the set count, so the header matches the records that follow.
  out.Field(static_cast<double>(n));
  out.Field(std::string_view(TextureName));
  out.EndRecord();

  // Middle of the bounds: for X from 100 to 300 it is 200, and a corner at 300 with scale 0.5 is
  // written as 50.
  const double cx = (bounds_.Max.X - bounds_.Min.X) * 0.5 + bounds_.Min.X;
  const double cy = (bounds_.Max.Y - bounds_.Min.Y) * 0.5 + bounds_.Min.Y;
  const double z0 = bounds_.Min.Z;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& c = quads_[i].Corners;
    // Texture coordinates come from the corners as stored, before the move.
    std::array<TerrainPoint, 5> pts{};
    // Corners sit in slots 1 to 4; slot 0 is only filler.
    std::array<TerrainPoint, 5> uv{};
    std::copy(c.begin(), c.end(), pts.begin() + 1);
    PlanarTextureCoords(std::span<const TerrainPoint>(pts), 4, bounds_, std::span(uv));
    for (const TerrainPoint& p : c) {
      out.Field((p.X - cx) * ScaleTo);
      out.Field((p.Y - cy) * ScaleTo);
      out.Field((p.Z - z0) * ScaleTo);
    }
    // Completes a record of 20 fields: 12 coordinates, then 8 texture values.
    for (int k = 1; k <= 4; ++k) {
      out.Field(uv[k].X);
      out.Field(uv[k].Y);
    }
    out.EndRecord();
  }
  out.SaveToFile(File);
}

}  // namespace mdv::terrain
