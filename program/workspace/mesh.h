#pragma once
// A terrain model of the project: its survey points, TIN, contour and Voronoi lines,
// and for a section model the profile view. The project keeps them in creation order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::base {
class BinaryWriter;
}
namespace mdv::terrain {
class PointList;
class TriangleMesh;
}  // namespace mdv::terrain

namespace mdv::workspace {

using PointListPtr = std::shared_ptr<terrain::PointList>;

// The section view of a model: what the project file keeps of it (the profile's plan
// trace and section points). Drawing and regenerating it belong to the section
// commands, which reach it through the document's GenerateSection seam.
struct ViewSez {
  ViewSez();
  PointListPtr PT2D;
  PointListPtr PTSez;
};

class Mesh {
 public:
  // "mesh", an empty name, a random key, empty lists.
  Mesh();

  std::string Model = "mesh";  // "mesh" or "Section", compared without regard to case
  std::string Id;
  std::string Name;
  std::shared_ptr<terrain::TriangleMesh> Tr;
  PointListPtr pt;
  std::vector<PointListPtr> Levels;
  std::vector<PointListPtr> Vor;
  bool Selected = false;
  ViewSez sec;

  // The 312-byte model record: Name, Id, Model, each a 100-byte blank-padded field
  // (Windows-1252, cut at 100 characters) and its length before padding as an i32.
  void SaveToBinary(base::BinaryWriter& out) const;
  // A field whose stored length is 0 or less keeps its value. Throws base::Error for a
  // record shorter than 312 bytes; the model is then unchanged.
  void LoadFromBinary(std::string_view bytes);

  void EraseLevels() { Levels.clear(); }
  void EraseVoronoi() { Vor.clear(); }
  // Levels := the TIN's contour lines every vHeight from zStart (smoothing 2, plain
  // lines); empty when there are none.
  void InterpolateCurveLevel(double vHeight, double zStart);

  bool IsSection() const;
};

using MeshPtr = std::shared_ptr<Mesh>;

inline constexpr std::size_t kMeshRecordBytes = 312;

}  // namespace mdv::workspace
