#pragma once
// A terrain model of the project: its survey points, TIN, contour and Voronoi lines,
// and for a section model the profile view. The project keeps them in creation order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mdv::base {
class BinaryReader;
class BinaryWriter;
}
namespace mdv::terrain {
class PointList;
class TriangleMesh;
}  // namespace mdv::terrain

namespace mdv::workspace {

struct RecordFlaw;
using PointListPtr = std::shared_ptr<terrain::PointList>;

// The section view of a model: what the project file keeps of it (the profile's plan
// trace and section points). Drawing and regenerating it belong to the section
// commands, which reach it through the document's GenerateSection seam.
struct ViewSez {
  ViewSez();
  PointListPtr PT2D;
  PointListPtr PTSez;

  // Set from the section settings before every generation.
  double ScaX = 0, ScaY = 0;  // scale denominators; 0 is taken as 1
  double BaseQ = 0;           // reference elevation (drawing units after generation)
  double TextSize = 0;        // hundredths of a drawing unit
  double DimRow = 0;          // hundredths of a drawing unit
  bool NomePunto = false, Quota = false, DistParz = false, DistPro = false, DistIncl = false;
  std::int32_t ColorSlope = 0, ColorTable = 0, ColorText = 0, ColorVert = 0;

  // What generation builds from the fields and the profile.
  struct Vertex {
    std::string Name;
    double Z = 0;
    double DistIncl = 0;  // 3D distance from the previous vertex
    double DistPlan = 0;  // plan distance from the previous vertex
    double X = 0, Y = 0;  // drawing position
  };
  std::vector<Vertex> Vertices;
  bool Rows[5] = {};
  double RowHeight = 0, TextHeight = 0, CaptionWidth = 0;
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
  // (Windows-1252, cut at 100 characters) and the length of the text it holds, the
  // blanks after it left out, as an i32.
  void SaveToBinary(base::BinaryWriter& out) const;
  // Throws base::Error for a record shorter than 312 bytes and for damage: a length no
  // save writes (below 0, one that cuts the text or takes in the padding, 0 for the key
  // or the kind) and a kind other than "mesh" and "Section". The model is then
  // unchanged. An empty name keeps the model's.
  void LoadFromBinary(std::string_view bytes);
  // The same from where `in` stands, taking the record's 312 bytes. Damage leaves `in`
  // at the length or the kind it lies in. With `flaws`, a damaged length is listed
  // there instead (where it lies, the text that says what it is) and its field read as
  // the field shows it, blanks after the text left out (a key of none keeps the new
  // model's), and `in` ends after the record; only a kind that is neither throws.
  void LoadFromReader(base::BinaryReader& in, std::vector<RecordFlaw>* flaws = nullptr);

  void EraseLevels() { Levels.clear(); }
  void EraseVoronoi() { Vor.clear(); }
  // Levels := the TIN's contour lines every vHeight from zStart (smoothing 2, plain
  // lines); empty when there are none.
  void InterpolateCurveLevel(double vHeight, double zStart);

  bool IsSection() const;
};

using MeshPtr = std::shared_ptr<Mesh>;

inline constexpr std::size_t kMeshRecordBytes = 312;

// What a model record's damaged length (a RecordFlaw's text) is, in the user's words.
std::string FieldFaultText(int text);

// A survey's name as the user types it: without the blanks and tabs around it, a tab
// inside as a blank, other control characters left out. The project file keeps no
// blank after a name (it pads its field with them) and no control character, so a
// name is made so when typed rather than changed by a save and open.
std::string TypedMeshName(std::string_view text);

}  // namespace mdv::workspace
