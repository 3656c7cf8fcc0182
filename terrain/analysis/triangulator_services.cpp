// The triangulator's services beside the triangulation: the plane's height at a point,
// two meshes clipped to their common area, the crossing of two triangles, the VRML
// reader and the version.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/collection.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/variant.h"
#include "platform/host.h"
#include "terrain/analysis/mesh_intersection.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/analysis/wrl_reader.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {

namespace {

// The terrain library's version.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 0;

// Line ends are not listed because WrlLines has already cut them off before any word is taken.
constexpr std::string_view kBlanks = " \t";

// Returns a view into `s`, so it is valid only as long as the text behind it; a blank or empty
// input gives an empty view.
std::string_view Trim(std::string_view s) {
  const std::size_t a = s.find_first_not_of(kBlanks);
  if (a == std::string_view::npos) return {};
  const std::size_t b = s.find_last_not_of(kBlanks);
  return s.substr(a, b - a + 1);
}

// The file's lines (CR LF, CR or LF ends one), read pass by pass. A search tests the
// line in hand first, the last one read, also by the pass before.
class WrlLines {
 public:
  // The lines are views, so `text` must outlive this object. "a\r\n\nb" gives "a", "" and "b":
  // empty lines are kept, but a line end at the very end of the text adds none.
  explicit WrlLines(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find_first_of("\r\n", at);
      if (end == std::string_view::npos) {
        lines_.push_back(text.substr(at));
        break;
      }
      lines_.push_back(text.substr(at, end - at));
      at = end + 1;
      if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
  }
  // Only the position goes back; the hand keeps its old line, which the next Search tests before
  // it reads line one.
  void NewPass() { next_ = 0; }
  // The next line into the hand; false at the end of the file.
  bool Read() {
    if (next_ >= lines_.size()) return false;
    hand_ = lines_[next_++];
    return true;
  }
  template <class Pred>
  bool Search(Pred found) {
    // A hit does not move on, so a chain of searches can find "point" and "[" on one line,
    // whatever their order there.
    if (found(hand_)) return true;
    while (Read()) {
      if (found(hand_)) return true;
    }
    // After a miss the last line stays in hand and the pass is used up, so later searches test
    // that line alone until NewPass.
    return false;
  }
  bool SearchWord(std::string_view word) {
    return Search([&](std::string_view l) { return l.find(word) != std::string_view::npos; });
  }
  std::string_view& hand() { return hand_; }

 private:
  std::vector<std::string_view> lines_;
  std::size_t next_ = 0;
  std::string_view hand_;
};

std::string FirstWord(std::string_view line, std::string_view sep) {
  std::string rest;
  return GetFirstWord(line, rest, sep);
}

// Returns null after telling the user, so that a failing reader can return this call directly.
std::unique_ptr<TriangleMesh> ReadError() {
  platform::Host().MessageBox("Error reading WRL file", platform::kMbOkOnly, "");
  return nullptr;
}

}  // namespace

// "1 2 3, 4" split at " " gives "1" and leaves "2 3, 4" in `rest`. Without the separator, or with
// an empty one, the whole trimmed text is the word and `rest` becomes empty, which is how the
// callers' loops end. A leading separator gives an empty word.
std::string GetFirstWord(std::string_view text, std::string& rest, std::string_view separator) {
  const std::string_view s = Trim(text);
  const std::size_t p = separator.empty() ? std::string_view::npos : s.find(separator);
  // `text` may view `rest` itself: both results are taken before rest is written.
  if (p == std::string_view::npos) {
    std::string word(s);
    rest.clear();
    return word;
  }
  std::string word(s.substr(0, p));
  std::string after(Trim(s.substr(p + separator.size())));
  rest = std::move(after);
  return word;
}

// Reads the points in one pass and the faces in another, so the order of the two lists in the text
// does not matter. Returns null, after a message, when a required keyword is missing or a corner
// number is out of range.
std::unique_ptr<TriangleMesh> ReadWrlText(std::string_view text) {
  WrlLines file(text);
  // The writer's header comments; their values are not used.
  file.NewPass();
  file.Search([](std::string_view l) { return FirstWord(l, " ") == "#tx"; });
  file.Search([](std::string_view l) { return FirstWord(l, " ") == "#ty"; });

  // Slot 0 is a placeholder: points are numbered from 1, so point k sits at index k.
  std::vector<TerrainPoint> points(1);
  try {
    file.NewPass();
    if (!file.SearchWord("IndexedFaceSet") || !file.SearchWord("Coordinate")) return ReadError();
    if (file.SearchWord("point") && file.SearchWord("[")) {
      std::string_view line = file.hand().substr(file.hand().find('[') + 1);
      do {
        if (FirstWord(line, " ") == "]") break;
        std::string rest;
        std::string w = GetFirstWord(line, rest, " ");
        // "1 2 3, 4 5 6" gives two points: z is cut at the comma, which leaves "4 5 6" for the
        // next round. The second z empties `rest` and ends the loop.
        while (w != "," && !rest.empty()) {
          const double x = base::Val(w);
          w = GetFirstWord(rest, rest, " ");
          const double y = base::Val(w);
          w = GetFirstWord(rest, rest, ",");
          const double z = base::Val(w);
          // VRML's y axis points up, while here Z is the height: (1, 2, 3) in the file becomes X
          // 1, Y -3, Z 2. Negating z makes this a rotation, not a mirror image, so faces keep
          // their turning sense.
          points.push_back(TerrainPoint{x, -z, y, 0});
          w = GetFirstWord(rest, rest, " ");
        }
        if (!file.Read()) break;
        line = file.hand();
      } while (true);
    }

    auto mesh = std::make_unique<TriangleMesh>();
    const auto count = static_cast<double>(points.size() - 1);
    file.NewPass();
    // Without a coordIndex list the mesh is still returned, with its points and no triangles.
    if (file.SearchWord("IndexedFaceSet") && file.SearchWord("coordIndex") && file.SearchWord("[")) {
      std::string_view line = file.hand().substr(file.hand().find('[') + 1);
      // Each face runs up to its -1 (the list's end closes the last) and is fanned
      // from its first corner.
      std::vector<std::int32_t> face;
      // Corners 1, 2, 3, 4 give triangles (1, 2, 3) and (1, 3, 4); a face of fewer than three
      // corners gives none.
      auto close = [&] {
        for (std::size_t k = 2; k < face.size(); ++k) {
          const TerrainPoint& a = points[static_cast<std::size_t>(face[0])];
          const TerrainPoint& b = points[static_cast<std::size_t>(face[k - 1])];
          const TerrainPoint& c = points[static_cast<std::size_t>(face[k])];
          mesh->AddTriangle(a.X, a.Y, a.Z, face[0], b.X, b.Y, b.Z, face[k - 1], c.X, c.Y, c.Z, face[k]);
        }
        face.clear();
      };
      do {
        if (FirstWord(line, ",") == "]") break;
        std::string rest;
        std::string w = GetFirstWord(line, rest, ",");
        while (true) {
          if (!w.empty()) {
            // File indices count from 0, so the shift makes them match `points`, and the -1 end
            // mark becomes 0: "0, 1, 2, -1" reads as 1, 2, 3, then close.
            const double i = base::Val(w) + 1;
            // Tested before the conversion so that the value fits 32 bits; the negated form also
            // refuses a NaN.
            if (!(i > -2e9 && i < 2e9)) return ReadError();
            const std::int32_t k = base::CLng(i);
            if (k == 0) {
              close();  // the -1 that ends a face
            } else if (k < 1 || k > count) {
              return ReadError();
            } else {
              face.push_back(k);
            }
          }
          if (rest.empty()) break;
          w = GetFirstWord(rest, rest, ",");
        }
        // `face` is kept from line to line, so a face may span several.
        if (!file.Read()) break;
        line = file.hand();
      } while (true);
      // Adds nothing when the list ended with -1, since `face` is then empty.
      close();
    }
    // Must follow the last close(), which still reads corner positions from `points`.
    mesh->AddPoints(std::move(points));
    mesh->Reindex();
    return mesh;
  } catch (const base::Error& e) {
    // A number beyond a double's range.
    if (e.number() != base::kErrOverflow) throw;
    return ReadError();
  }
}

// (a, b, c) is the normal (P2 - P3) x (P1 - P3), and the height is measured from P1. For (0,0,0),
// (1,0,1), (0,1,0) the normal is (1, 0, -1), so the point (0.5, 0.5) gets 0.5.
double Triangulator::GetZFromPlane(double x1, double y1, double z1, double x2, double y2, double z2,
                                   double x3, double y3, double z3, double xp, double yp) const {
  const double a = (y2 - y3) * (z1 - z3) - (z2 - z3) * (y1 - y3);
  const double b = (x1 - x3) * (z2 - z3) - (z1 - z3) * (x2 - x3);
  const double c = (x2 - x3) * (y1 - y3) - (y2 - y3) * (x1 - x3);
  // The plane is vertical or the points lie on one line in plan, so there is no single height; z1
  // stands in.
  if (c == 0) return z1;
  return z1 - ((xp - x1) * a + (yp - y1) * b) / c;
}

void Triangulator::OptimizeMeshes(std::unique_ptr<TriangleMesh>& m1, std::unique_ptr<TriangleMesh>& m2) {
  if (!m1 || !m2) return;
  const std::unique_ptr<PointList> H1 = m1->GetConcaveHull(false);
  const std::unique_ptr<PointList> H2 = m2->GetConcaveHull(false);
  if (!H1 || !H2) return;
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= H1->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    H1->GetPoint(i, x, y, z);
    if (H2->FindPoint(x, y, 0.001) != 0) ++found;
  }
  // Every hull point of the first mesh has a match on the second within 0.001, so both meshes stay
  // as they are.
  if (found == H1->Count()) return;
  const std::shared_ptr<PointList> outline = H1->BooleanXOR(*H2);
  if (!outline) return;
  outline->Model = csHull;
  // Copied before lifting, because each outline takes its heights from its own mesh.
  const std::shared_ptr<PointList> outline2 = outline->Clone();
  auto lift = [](PointList& pl, const TriangleMesh& m) {
    for (std::int32_t i = 1; i <= pl.Count(); ++i) {
      double x = 0, y = 0, z = 0;
      pl.GetPoint(i, x, y, z);
      const double h = m.InterpolateZ(x, y, z);
      if (h != z) pl.ChangePoint(i, std::nullopt, std::nullopt, h);
    }
  };
  lift(*outline, *m1);
  lift(*outline2, *m2);
  // Triangulates the mesh's own points afresh, with the lifted outline as the one constraint.
  auto again = [](const TriangleMesh& m, const std::shared_ptr<PointList>& hull) {
    const std::unique_ptr<PointList> pts = m.GetPointList();
    base::Collection constraints;
    constraints.Add(base::Variant(hull));
    Triangulator t;
    t.Initialise(*pts, &constraints);
    return t.GetTriangleMesh();
  };
  // Both results are built before either argument is replaced, so an exception in the second
  // leaves the caller's two meshes untouched.
  std::unique_ptr<TriangleMesh> n1 = again(*m1, outline);
  std::unique_ptr<TriangleMesh> n2 = again(*m2, outline2);
  m1 = std::move(n1);
  m2 = std::move(n2);
}

std::int32_t Triangulator::TriangleIntersectTriangle(
    double t1x1, double t1y1, double t1z1, double t1x2, double t1y2, double t1z2, double t1x3,
    double t1y3, double t1z3, double t2x1, double t2y1, double t2z1, double t2x2, double t2y2,
    double t2z2, double t2x3, double t2y3, double t2z3, double& xInt1, double& yInt1,
    double& zInt1, double& xInt2, double& yInt2, double& zInt2) const {
  const std::array<double, 9> T1{t1x1, t1y1, t1z1, t1x2, t1y2, t1z2, t1x3, t1y3, t1z3};
  const std::array<double, 9> T2{t2x1, t2y1, t2z1, t2x2, t2y2, t2z2, t2x3, t2y3, t2z3};
  // Seeded with the caller's values, so an output that the test leaves unset comes back unchanged.
  TerrainPoint Q1{xInt1, yInt1, zInt1, 0}, Q2{xInt2, yInt2, zInt2, 0};
  const std::int16_t code = TriTriIntersect3D(T1, T2, Q1, Q2);
  xInt1 = Q1.X, yInt1 = Q1.Y, zInt1 = Q1.Z;
  xInt2 = Q2.X, yInt2 = Q2.Y, zInt2 = Q2.Z;
  return code;
}

std::unique_ptr<TriangleMesh> Triangulator::LoadFromWRL(const std::string& WRLFile) {
  return ReadWrlText(base::ReadFileBytes(WRLFile));
}

std::string Triangulator::Version() const {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision);
}

}  // namespace mdv::terrain
