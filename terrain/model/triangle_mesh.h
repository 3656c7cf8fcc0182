#pragma once
// TriangleMesh: the triangulated irregular network (TIN) of the terrain library.
//
// Triangles hold full copies of their three vertices; each vertex's T holds the index
// of its point in the point table. The point table and the indexes are derived data:
// Reindex() rebuilds them from the triangles (merging coinciding vertices) and is the
// invariant keeper. A mesh is "indexed" when every vertex's T, rounded, names the point
// with the same coordinates; AddTriangle stores whatever indexes it is given. The
// copies are kept as point numbers alone while they equal their points exactly (see
// MeshTriangleTable).
//
// All tables are numbered from 1. In memory each table holds an unused slot 0, so
// `points()[i]` is point i and a count is the table size minus one.
//
// Failures are reported through LastErrorCode (cExitCodes); index arguments outside
// their table leave out-arguments untouched. Members are listed in interface order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/collection.h"
#include "base/object.h"
#include "base/variant.h"
#include "terrain/model/property_bag.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_buffer.h"

namespace mdv::base {
class BinaryReader;
class Object;
}

namespace mdv::terrain {

struct CheckSpan;
class PointList;
class QuadMesh;
class TriangleIndex;

// A triangle of the triangle table.
struct MeshTriangle {
  TerrainPoint V1;  // T = index of the vertex in the point table
  TerrainPoint V2;
  TerrainPoint V3;
  std::int32_t Color = 0;  // RGB; 0: drawn with the mesh's FillColor
  bool Selected = false;
  std::int32_t Group = 0;
};

// An entry of the edge list (GenerateEdgeList).
struct MeshEdge {
  std::int32_t Vertex1 = 0;
  std::int32_t Vertex2 = 0;
  std::int32_t TriA = 0;  // the triangle the edge was taken from
  bool Visited = false;   // set on both entries of a paired inner edge
  std::int32_t TriB = 0;  // the triangle on the other side; 0 at the border
};

// A contour label (elevation text or slope mark).
struct ContourLabel {
  double Elevation = 0;
  TerrainPoint Position;
  float Angle = 0;
};

// Working records of the contour tracing (InterpolateCurveLevel).
struct ContourSegment {
  double X1 = 0, Y1 = 0, Z1 = 0, X2 = 0, Y2 = 0, Z2 = 0;
};
// The triangle edge a contour point crosses: its end below the level and its end at
// or above it, in plan. Two ends that cross the same edge are one point of the line,
// even where both sit on the same vertex lying on the level.
struct ContourEnd {
  double BX = 0, BY = 0, AX = 0, AY = 0;
};
struct ContourLevel {
  double Level = 0;
  std::vector<ContourSegment> Segments;  // slot 0 unused when allocated
  // By segment s: Ends[2s] its start's edge, Ends[2s + 1] its end's. Empty: the ends
  // are matched by their coordinates.
  std::vector<ContourEnd> Ends;
};
struct ContourPolyline {
  double Level = 0;
  std::vector<PlanPoint> Points;  // slot 0 unused when allocated
  bool Closed = false;
};

// Reads triangles, by value, out of either form of the table. Cheap to copy; valid
// until the table or its points change.
class MeshTriangleReader {
 public:
  MeshTriangleReader() = default;
  // Plain records (slot 0 included).
  explicit MeshTriangleReader(std::span<const MeshTriangle> records)
      : records_(records.data()), n_(records.size()) {}
  // Point numbers (slot 0 included) with the points they name; groups and selection
  // by triangle, null while all are 0.
  MeshTriangleReader(std::span<const CompactTriangle> triangles, const TerrainPoint* points,
                     const std::int32_t* groups = nullptr, const std::uint8_t* selected = nullptr)
      : compact_(triangles.data()), points_(points), groups_(groups), selected_(selected),
        n_(triangles.size()) {}

  // Slot 0 included.
  std::size_t size() const { return n_; }
  MeshTriangle operator[](std::size_t i) const {
    if (records_ != nullptr) return records_[i];
    const CompactTriangle& c = compact_[i];
    return MeshTriangle{Vertex(c.I1), Vertex(c.I2), Vertex(c.I3), c.Color,
                        selected_ != nullptr && selected_[i] != 0, groups_ != nullptr ? groups_[i] : 0};
  }
  // Vertex k (0, 1, 2: V1, V2, V3) of triangle i.
  TerrainPoint Vertex(std::size_t i, int k) const {
    if (records_ != nullptr) return k == 0 ? records_[i].V1 : k == 1 ? records_[i].V2 : records_[i].V3;
    const CompactTriangle& c = compact_[i];
    return Vertex(k == 0 ? c.I1 : k == 1 ? c.I2 : c.I3);
  }
  // Asks for triangle i's own record (not the points it names) ahead of a read.
  void PrefetchRecord(std::size_t i) const {
    if (records_ != nullptr) {
      __builtin_prefetch(records_ + i);
    } else {
      __builtin_prefetch(compact_ + i);
    }
  }
  // Asks for triangle i's memory ahead of a read.
  void Prefetch(std::size_t i) const {
    if (records_ != nullptr) {
      const char* at = reinterpret_cast<const char*>(records_ + i);
      __builtin_prefetch(at);
      __builtin_prefetch(at + sizeof(MeshTriangle) - 1);
      return;
    }
    const CompactTriangle& c = compact_[i];
    __builtin_prefetch(points_ + c.I1);
    __builtin_prefetch(points_ + c.I2);
    __builtin_prefetch(points_ + c.I3);
  }

 private:
  TerrainPoint Vertex(std::int32_t k) const {
    TerrainPoint v = points_[k];
    v.T = k;
    return v;
  }

  const MeshTriangle* records_ = nullptr;
  const CompactTriangle* compact_ = nullptr;
  const TerrainPoint* points_ = nullptr;
  const std::int32_t* groups_ = nullptr;
  const std::uint8_t* selected_ = nullptr;
  std::size_t n_ = 0;
};

// The triangle table, with the point table it may read its vertices from.
//
// Triangles hold copies of their vertices. While every vertex equals the point its T
// names, bit for bit, with T that point's number, a triangle is stored as the three
// numbers alone with its colour (compact: 16 bytes instead of 112). Any other triangle
// written turns the whole table into full records first, as does any change to
// existing points that the vertices would not follow; both forms read the same
// through every member.
// Reindex and the file load make the table compact again where the vertices allow.
//
// A compact triangle's group and selection live beside the records, each table made
// at the first write that is not 0 (a group) or true (a selection) and kept in step
// with every change of the triangles from then on; none is held while every group is
// 0 and nothing is selected, as after a triangulation. Clearing the selection lets its
// table go.
//
// Every triangle write marks the table as changed, so the point-location index
// (InterpolateZ, TriangleAt) is rebuilt before the next query.
//
// The edge list lives here too, built when first read: a triangle change first builds
// a list that is asked for and not yet built, so it always shows the triangles as they
// were when it was asked for (GenerateEdgeList). A copy of the table has no edge list.
class MeshTriangleTable {
 public:
  MeshTriangleTable() : compact_(1), points_(1) {}
  MeshTriangleTable(const MeshTriangleTable&) = default;
  MeshTriangleTable(MeshTriangleTable&&) noexcept = default;
  MeshTriangleTable& operator=(MeshTriangleTable&&) noexcept = default;
  // The triangles and points of `other`; this table's own edge list stays.
  MeshTriangleTable& operator=(const MeshTriangleTable& other) {
    if (this == &other) return *this;
    Settle();
    MeshTriangleTable copy(other);
    copy.edges_ = std::move(edges_);
    return *this = std::move(copy);
  }

  // --- Edge list (slot 0 unused) ---------------------------------------------------------
  // Asks for the edge list of the triangles as they stand; the old list goes.
  void RequestEdges() {
    std::vector<MeshEdge>(1).swap(edges_.list);
    std::vector<std::int32_t>().swap(edges_.old_numbers);
    edges_.pending = true;
  }
  const std::vector<MeshEdge>& edges() const {
    Settle();
    return edges_.list;
  }
  std::vector<MeshEdge>& EditEdges() {
    Settle();
    return edges_.list;
  }

  // --- Triangles -----------------------------------------------------------------------
  // Number of triangles (slot 0 excluded).
  std::int32_t count() const { return static_cast<std::int32_t>(size()) - 1; }
  std::size_t size() const { return expanded_ ? records_.size() : compact_.size(); }
  MeshTriangle operator[](std::size_t i) const { return reader()[i]; }
  MeshTriangleReader reader() const {
    if (expanded_) return MeshTriangleReader(records_);
    return MeshTriangleReader(compact_, points_.data(), groups_.empty() ? nullptr : groups_.data(),
                              selected_.empty() ? nullptr : selected_.data());
  }
  // Appends t, compact when it allows.
  void push_back(const MeshTriangle& t);
  // Appends the triangles[1..] (each number must name a point; group 0, not
  // selected); a table without triangles takes `triangles` over, cut to its size.
  void Append(TriangleBuffer&& triangles);
  // Appends the triangle of points i1, i2, i3 as they stand (each must name a point):
  // push_back of their copies, numbered by them.
  void push_back_points(std::int32_t i1, std::int32_t i2, std::int32_t i3) {
    Touch();
    if (!expanded_) {
      compact_.push_back(CompactTriangle{i1, i2, i3});
      FitMarks();
      return;
    }
    records_.push_back(MeshTriangle{Copy(i1), Copy(i2), Copy(i3)});
  }
  // Keeps slot 0; n triangles afterwards, new ones all zero.
  void resize(std::int32_t n);
  // Room for n triangles in the present form (slot 0 included).
  void reserve(std::size_t n);
  // Removes triangle i (1..count); later ones move down.
  void erase(std::int32_t i);
  // Removes every triangle i with drop[i] set (slot 0 and indexes past drop ignored) in
  // one pass; the others keep their order.
  void erase_marked(const std::vector<bool>& drop);
  void SetColor(std::size_t i, std::int32_t v);
  // SetColor(i, colour(i)) for every triangle, colour called from several threads at
  // once (TriangleMesh::SetColors).
  void SetColors(const std::function<std::int32_t(std::size_t)>& colour);
  void SetGroup(std::size_t i, std::int32_t v);
  void SetSelected(std::size_t i, bool v);
  void ClearSelection();
  // Swaps V1 and V3 of triangle i.
  void SwapEnds(std::size_t i);
  // The full records, for rewriting vertices in place (the table is expanded first).
  std::vector<MeshTriangle>& records();

  // --- Points --------------------------------------------------------------------------
  const std::vector<TerrainPoint>& points() const { return points_; }
  // Appends a point (no vertex names it yet).
  void AppendPoint(const TerrainPoint& p) {
    ++revision_;
    points_.push_back(p);
  }
  void ReservePoints(std::size_t n) { points_.reserve(n); }
  // The point table for any change: the vertices keep their values.
  std::vector<TerrainPoint>& EditPoints();
  // A new point table; the vertices keep their values (the table stays compact when
  // every point a triangle names is still in its place).
  void ReplacePoints(std::vector<TerrainPoint>&& points);
  // Point index becomes p, and every vertex whose T equals index becomes p too.
  void ChangePoint(std::size_t index, const TerrainPoint& p);
  // Adds the offsets to points 1.. ; then every vertex whose rounded T names one of
  // them becomes that point with T the number.
  void Translate(double x, double y, double z);
  // Reindex: vertex k (3 per triangle, in order) becomes point numbers[k] of `points`,
  // which becomes the point table (the table is compact afterwards). `copies`: the
  // caller knows every vertex to be an exact copy of the point its new number names;
  // with `copies`, no numbers mean every corner of a compact table keeps its number.
  void Renumber(const std::vector<std::int32_t>& numbers, std::vector<TerrainPoint>&& points,
                bool copies = false);
  // Point 0 cleared and every other point's T its number; a compact table's vertices
  // keep their values (Reindex of a table that keeps its numbers and points).
  void NumberPoints();
  // Replaces both tables; every number must name a point of `points` (checked by the
  // caller). Triangles read as copies of the points they name, numbered by them, none
  // selected; `groups` by triangle (slot 0 included), or empty while all are 0.
  void Assign(std::vector<TerrainPoint>&& points, TriangleBuffer&& triangles,
              std::vector<std::int32_t>&& groups = {});

  // --- Form ----------------------------------------------------------------------------
  bool compact() const { return !expanded_; }
  // The triangles as point numbers (slot 0 included) while compact, else empty.
  std::span<const CompactTriangle> compact_triangles() const {
    return expanded_ ? std::span<const CompactTriangle>() : std::span<const CompactTriangle>(compact_);
  }
  // Turns the table into full records (values unchanged).
  void expand();
  // Bytes held beside a compact table for groups and selection (0 while every group
  // is 0 and nothing is selected, unless a table was made before).
  std::size_t MarkBytes() const {
    return groups_.capacity() * sizeof(std::int32_t) + selected_.capacity();
  }
  // Each of those tables empty or as long as the compact table; none while expanded.
  bool MarksInStep() const {
    const std::size_t n = expanded_ ? 0 : compact_.size();
    return (groups_.empty() || groups_.size() == n) && (selected_.empty() || selected_.size() == n);
  }

  bool changed() const { return changed_; }
  void clear_changed() const { changed_ = false; }
  // Counts every change of either table (the point table's alone too, which the
  // vertices do not see); never cleared.
  std::uint64_t revision() const { return revision_; }

 private:
  // Before a change that may move the vertex numbers.
  void Touch() {
    Settle();
    TouchFields();
  }
  // Before a change of a triangle's own fields alone (colour, group, selection).
  void TouchFields() {
    changed_ = true;
    ++revision_;
  }
  TerrainPoint Copy(std::int32_t i) const {
    TerrainPoint v = points_[static_cast<std::size_t>(i)];
    v.T = i;
    return v;
  }
  // The point number v stands for when it is an exact copy of that point, else -1.
  std::int32_t Named(const TerrainPoint& v) const;
  // t as a compact triangle; false when a vertex is not an exact copy of its point.
  bool Compacted(const MeshTriangle& t, CompactTriangle& c) const;
  // The group and selection tables that are held, sized to the compact table again
  // (new triangles 0 and not selected).
  void FitMarks();
  // Both tables gone.
  void DropMarks();
  // Group and selection of compact triangle i, the tables made when a value needs one.
  void MarkGroup(std::size_t i, std::int32_t v);
  void MarkSelected(std::size_t i, bool v);

  // Builds an edge list asked for and not yet built (before any change of the
  // triangles' vertex numbers).
  void Settle() const {
    if (edges_.pending) BuildEdges();
  }
  // GenerateEdgeList's list of the triangles as they stand (triangle_mesh.cpp).
  void BuildEdges() const;

  // A copy starts without a list and an assignment keeps the target's.
  struct EdgeList {
    EdgeList() = default;
    EdgeList(const EdgeList&) {}
    EdgeList(EdgeList&&) noexcept = default;
    EdgeList& operator=(const EdgeList&) { return *this; }
    EdgeList& operator=(EdgeList&&) noexcept = default;
    std::vector<MeshEdge> list = std::vector<MeshEdge>(1);
    bool pending = false;
    // While pending, by point number the number the point had when the list was asked
    // for (empty: the same): a re-index that only renumbers the corners keeps the list
    // pending (built then, it took more memory than the triangles).
    std::vector<std::int32_t> old_numbers;
  };

  bool expanded_ = false;
  TriangleBuffer compact_;              // slot 0 unused; empty while expanded
  // By compact triangle (slot 0 included), each empty or as long as compact_; both
  // empty while expanded (the records hold the values).
  std::vector<std::int32_t> groups_;
  std::vector<std::uint8_t> selected_;
  std::vector<MeshTriangle> records_;   // slot 0 unused; empty while compact
  std::vector<TerrainPoint> points_;      // slot 0 unused
  mutable bool changed_ = true;
  std::uint64_t revision_ = 0;
  mutable EdgeList edges_;
};

// --- Plan constructions of triangles (shared with the analyses and generators) ----------

// Inscribed circle of the plan triangle A, B, C, built from the bisectors at A and C.
// Sets centre's X and Y (Z and T untouched; left as they were when the bisectors are
// parallel); unless centreOnly, also the tangent points on A-B, B-C, C-A and radius
// (the distance from the centre to tAB).
void InscribedCircle(const TerrainPoint& A, const TerrainPoint& B, const TerrainPoint& C,
                     TerrainPoint& centre, double& radius, TerrainPoint& tAB, TerrainPoint& tBC,
                     TerrainPoint& tCA, bool centreOnly);
// Lengthens the plan segment by d (shortens for d < 0) along its own line: mode 1
// moves P2, mode 2 moves P1 (X and Y only). Nothing for a zero-length segment.
void ExtendSegment(TerrainPoint& P1, TerrainPoint& P2, double d, std::int16_t mode);
// Foot of the perpendicular from (px, py) on the line (x1, y1)-(x2, y2), snapped to
// (px, py) itself when it lies within 0.01 of the line and to an end within 0.01 of
// the foot. X and Y set; a zero-length line gives the zero point.
TerrainPoint PerpendicularFoot(double x1, double y1, double x2, double y2, double px, double py);

// Also a late-bound object: the generators read meshes by member name (PointCount,
// GetPoint ...), and meshes travel in Collections.
class TriangleMesh : public base::Dispatch<TriangleMesh> {
 public:
  static std::vector<base::DispatchMember<TriangleMesh>> Members();

  TriangleMesh();
  ~TriangleMesh();
  TriangleMesh(const TriangleMesh&) = delete;
  TriangleMesh& operator=(const TriangleMesh&) = delete;
  TriangleMesh(TriangleMesh&&) noexcept;
  TriangleMesh& operator=(TriangleMesh&&) noexcept;

  // --- 1-10: fields ---------------------------------------------------------------
  // Kind (cEnumModel); tdTriangleMesh at creation.
  std::int32_t Model() const { return model_; }
  void SetModel(std::int32_t v) { model_ = v; }
  // Number of triangle groups, kept for the caller.
  std::int32_t GroupCount() const { return group_count_; }
  void SetGroupCount(std::int32_t v) { group_count_ = v; }
  // Number of points. Setting a count resizes its table (new slots zero); no caller
  // of the system writes the counts.
  std::int32_t PointCount() const {
    return static_cast<std::int32_t>(triangles_.points().size()) - 1;
  }
  void SetPointCount(std::int32_t v);
  std::int32_t TriangleCount() const { return triangles_.count(); }
  void SetTriangleCount(std::int32_t v);
  // The caller's value or object.
  const base::Variant& Tag() const { return tag_; }
  void SetTag(const base::Variant& v) { tag_ = v; }
  std::int32_t EdgeColor() const { return edge_color_; }
  void SetEdgeColor(std::int32_t v) { edge_color_ = v; }
  // Fill colour of triangles whose Color is 0.
  std::int32_t FillColor() const { return fill_color_; }
  void SetFillColor(std::int32_t v) { fill_color_ = v; }
  // cExitCodes of the last operation that reports one.
  std::int32_t LastErrorCode() const { return last_error_code_; }
  void SetLastErrorCode(std::int32_t v) { last_error_code_ = v; }
  std::int32_t EdgeCount() const { return static_cast<std::int32_t>(triangles_.edges().size()) - 1; }
  void SetEdgeCount(std::int32_t v);
  std::int32_t LabelCount() const { return static_cast<std::int32_t>(labels_.size()) - 1; }
  void SetLabelCount(std::int32_t v);

  // --- 11-28 ----------------------------------------------------------------------------
  // Refines the mesh in place by butterfly subdivision, nTimes rounds.
  void ButterflySubdivision(std::int32_t nTimes);
  // Diagnostic member: no effect.
  void DebugTriangle(std::int32_t i) const;
  // Contour labels from the contour lists Levels (Collection of PointList).
  void GenerateLabels(const base::Collection* Levels, double xSpacing, double ySpacing,
                      std::int32_t MaxLabels = 300, bool Clear = false);
  void GenerateLabelsOnPath(const base::Collection* Levels, double x1, double y1, double x2,
                            double y2, bool ClearBefore = true);
  void GenerateSlopeOnPath(const base::Collection* Levels, double x1, double y1, double x2,
                           double y2, bool ClearBefore = true);
  // Two-point slope marks (tdPolyline lists); nullptr when none was built.
  base::CollectionPtr GenerateSlope(const base::Collection* Levels, double sstep);
  // The outer outline (tdPolyline); nullptr with fewer than two outline edges.
  std::unique_ptr<PointList> GetConcaveHull(bool ForceRebuildEdgeList = false);
  // Label Index (1..LabelCount): position, elevation and angle in degrees.
  void GetLabel(std::int32_t Index, double& X, double& Y, double& Elevation, float& Angle) const;
  // Only on a mesh with triangles (re-indexed first when unindexed): point Index
  // becomes (X, Y, z) and every vertex naming it is overwritten. Index outside
  // 1..PointCount: LastErrorCode = ecMissingData. Bounds are not touched.
  void ChangePoint(std::int32_t Index, double X, double Y, double z);
  // Entry Index of the mesh-wide bag into key and value; "" and Empty outside it.
  void ClassProperties(std::int32_t Index, std::string& key, base::Variant& value) const;
  // Rise over plan distance between the highest and the lowest vertex, in percent;
  // 0 when they differ by less than 0.001 in Z. Index must be 1..TriangleCount.
  double GetTriangleSlope(std::int32_t Index) const;
  base::CollectionPtr GetVectorMap(std::int32_t xCells, std::int32_t yCells, double ArrowSize);
  void Superfici3D(double& area3d) const;
  // VolPos (>= 0) and VolNeg (<= 0): the volume where this TIN lies above and below the
  // plane through the three points; a triangle the plane crosses is split along it.
  void VolumiSterroRiporto(double xT1, double yT1, double zT1, double xT2, double yT2, double zT2,
                           double xT3, double yT3, double zT3, double& VolPos, double& VolNeg);
  // Adds to vFill the volume where this TIN lies above InputMesh and to vCut where it
  // lies below, over the part of the plan both cover; each matched pair of the two
  // re-triangulations is split along the line where the surfaces cross.
  void CutAndFillVolumes(const TriangleMesh* InputMesh, double BaseElevation,
                         std::unique_ptr<TriangleMesh>& Retm1, std::unique_ptr<TriangleMesh>& Retm2,
                         base::CollectionPtr& Constraints, double& vCut, double& vFill);
  // What the program's commands read of CutAndFillVolumes: the same vCut and vFill and,
  // with `Lines`, the same Constraints, without the two re-triangulations nobody reads
  // there (most of the call's time and memory). The same duplicate check and message,
  // but for the two ends of a vertical wall, which count as one point (a wall holds no
  // volume); the same error where the surveys share no ground. Phases "OPTIMIZING_MESHES",
  // "MESH_INTERSECTIONS" (with Lines), "CAF_CALC_VOLUME", "IDLE", the progress moving
  // through them; Esc stops it at any of them: false, vCut, vFill and *Lines untouched.
  bool CutAndFillVolumesOnly(const TriangleMesh* InputMesh, base::CollectionPtr* Lines, double& vCut,
                             double& vFill) const;
  void Mesh_Intersects_Mesh_2D(const TriangleMesh* CuttingMesh, base::CollectionPtr& RetLines) const;
  void KrigeSet(std::int32_t key, const base::Variant& value = base::Variant::Missing());
  void KrigeGet(std::int32_t key, base::Variant& value) const;

  // --- 29-38: files, reindexing, properties ------------------------------------------
  bool LoadFromBinary(const std::string& File);
  // Rebuilds the point table from the triangles: coinciding vertices (within 0.001
  // in X, Y and Z, same cell of the 101 x 101 vertex grid) become one point, points
  // are numbered in order of first use, every vertex becomes (moves onto) the point
  // its T names, a triangle left naming one point twice is removed with its property
  // set, Bounds covers exactly the used points, deleted per-triangle property sets are
  // dropped. LastErrorCode = 0.
  void Reindex();
  // Nothing in the tables or Bounds changed since the last Reindex: the mesh is as an
  // open of its saved bytes would leave it, so saving it again gives the same bytes.
  bool AsReindexed() const;
  // Keeps only the points equal (PointsEqual with Z) to some triangle vertex, in
  // order. T values and Bounds are not renumbered or touched.
  void RemoveUnusedPoints();
  void SaveToBinary(const std::string& File);
  // The same bytes through memory (a project file carries them as one of its chunks).
  // SaveToStream writes nothing and answers false when the mesh is unindexed. With
  // `copy_repeated`, a triangle whose vertices carry one point number (other than 0) at
  // two corners names a copy of its vertex, appended to the table, at the second: no
  // stored triangle names one point twice (a re-index merges the copy back).
  bool SaveToStream(std::ostream& out, bool copy_repeated = false);
  // The same, `sized` told how many bytes follow before the first goes out (a caller that
  // frames them as they come needs no copy of the whole).
  bool SaveToStream(std::ostream& out, bool copy_repeated, const std::function<void(std::uint64_t)>& sized);
  bool LoadFromBytes(std::string_view bytes);
  // The same bytes as `in` gives them from its position on (a project file's chunk
  // read where it lies).
  // With `leave_out_repeated`, triangles naming one point at two corners or a point
  // beyond the table are left out as those naming point 0 are. A failed load leaves `in` at the triangle record that
  // names a point beyond the table, else where the reading stopped.
  bool LoadFromReader(base::BinaryReader& in, bool leave_out_repeated = false);
  // Triangles the last load left out because they name point 0, which is no point
  // (files saved with a vertex the numbering missed hold such triangles): the rest of
  // the mesh reads, with the property sets of the triangles it keeps.
  std::int32_t DroppedTriangles() const { return dropped_triangles_; }
  // What the last load met that SaveToStream never writes, each with where the first
  // lies as the reader counted: triangles naming point 0 (DroppedTriangles), triangles
  // naming one point at two corners, and points of the table that no triangle names.
  struct ReadFindings {
    std::size_t dropped_at = 0;
    std::int32_t repeated = 0;
    std::size_t repeated_at = 0;
    std::int32_t unused = 0;
    std::size_t unused_at = 0;
    // Triangles left out for naming a point beyond the table (with `leave_out_repeated`).
    std::int32_t beyond = 0;
    std::size_t beyond_at = 0;
  };
  const ReadFindings& Findings() const { return findings_; }
  // Points of the table that no triangle names.
  std::int32_t UnusedPointCount() const;
  void ReadProperties(const std::string& File);
  // Planar texture coordinates of the three vertices against Bounds.
  void TextureCoord(std::int32_t Index, float& u1, float& v1, float& u2, float& v2, float& u3,
                    float& v3) const;
  void TriangleIntersectTriangle2D(std::int32_t TriIdx, double x1, double y1, double z1, double x2,
                                   double y2, double z2, double x3, double y3, double z3,
                                   base::CollectionPtr& RetPlist) const;
  void WriteProperties(const std::string& File) const;
  // Mesh-wide bag (exact key comparison).
  base::Variant ClassProperty(const std::string& key) const;
  void SetClassProperty(const std::string& key, const base::Variant& value);
  // Per-triangle bag (exact key comparison); Index 0 or below is ignored.
  void SetTriProperty(std::int32_t Index, const std::string& key, const base::Variant& value);
  base::Variant TriProperty(std::int32_t Index, const std::string& key) const;
  // Removes entry k (from 0, in stored order) of triangle `Index`'s set, or of the
  // mesh-wide entries for Index 0; nothing outside the tables (a reader leaving out what
  // no save writes).
  void RemoveProperty(std::int32_t Index, std::size_t k);
  // Removes every triangle's set, the mesh-wide entries kept.
  void RemoveTriangleProperties();

  // --- 39-48 --------------------------------------------------------------------------
  // ViewAs 0 outlines, 1 fills, 2 both, 3 shaded relief, 4 shaded and outlined, others
  // nothing. For 3 and 4 the light used (half the X and Y ranges of Bounds, minus half
  // the Z range) is written to the non-null light arguments.
  void Draw(base::Object* dCad, std::int32_t ViewAs = 0, std::int32_t Axe = 0,
            double* xLight = nullptr, double* yLight = nullptr, double* zLight = nullptr);
  // The first triangle each of whose three given points equals one of its vertices
  // (PointsEqual, Z compared when CheckZ); 0 when none.
  std::int32_t FindTriangle(double x1, double y1, double z1, double x2, double y2, double z2,
                            double x3, double y3, double z3, bool CheckZ = true) const;
  void InitQ3D(base::Object* Q3D);
  void DrawImageMap(base::Object* Device, std::int32_t Axe = 0);
  // X, Y and Z of Bounds as they stand.
  void GetExtents(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax,
                  double& zmax) const;
  // 1 counter-clockwise or collinear, -1 clockwise, 0 for an index outside the table.
  std::int32_t GetTriangleOrientation(std::int32_t Index) const;
  // Inscribed circle and its tangent points on V1-V2, V2-V3, V3-V1; the tangent
  // outputs are optional. Nothing for an index outside the table.
  void GetBestFitInscribedCircle(std::int32_t IndexOfTriangle, double& xCenter, double& yCenter,
                                 double& Radius, double* xTangentAB = nullptr,
                                 double* yTangentAB = nullptr, double* xTangentBC = nullptr,
                                 double* yTangentBC = nullptr, double* xTangentCA = nullptr,
                                 double* yTangentCA = nullptr) const;
  // Circumscribed circle; nothing for an index outside the table or without plan area.
  void GetCircumCenter(std::int32_t IndexOfTriangle, double& xCenter, double& yCenter,
                       double& Radius) const;
  // Group and Color of a triangle: 0 outside 1..TriangleCount, writes ignored there.
  std::int32_t Group(std::int32_t TriangleIndex) const;
  void SetGroup(std::int32_t TriangleIndex, std::int32_t value);
  std::int32_t Color(std::int32_t Index) const;
  void SetColor(std::int32_t Index, std::int32_t value);
  // SetColor(i, colour(i)) for i = 1..TriangleCount: a large mesh's on the threads, so
  // colour is then called from several at once and must only read. Reports quietly
  // (ReportQuietly) as it goes, as work of that many triangles does.
  void SetColors(const std::function<std::int32_t(std::int32_t)>& colour);

  // --- 49-60 --------------------------------------------------------------------------
  std::unique_ptr<TriangleMesh> Excavation(PointList* path, double Height,
                                           base::CollectionPtr* pCon = nullptr,
                                           std::int32_t Mode = 0, double Shrink = 0);
  std::unique_ptr<TriangleMesh> Excavation2(PointList* path, double Height,
                                            base::CollectionPtr* pCon = nullptr,
                                            std::int32_t Mode = 0, double Shrink = 0);
  // A re-indexed copy: Model, Tag, colours, GroupCount, points, triangles with Color
  // and Group, both property bags and the labels. Selection, edge list, error code
  // and contour results are not copied; an unindexed mesh (first triangle's vertex
  // T all 0) clones to an empty mesh. Never fails.
  std::unique_ptr<TriangleMesh> Clone() const;
  std::unique_ptr<TriangleMesh> Extrude(std::int32_t Mode, double Height,
                                        const PointList* ConstrainPerimeter,
                                        std::int32_t Copies = 1);
  std::unique_ptr<TriangleMesh> ExtrudeOnMesh(double zMean, const TriangleMesh* DownMesh,
                                              const PointList* ConstrainPerimeter);
  // The fields of edge Index (1..EdgeCount).
  void GetEdge(std::int32_t Index, std::int32_t& TriA, std::int32_t& TriB, std::int32_t& Vertex1,
               std::int32_t& Vertex2) const;
  std::unique_ptr<QuadMesh> GetKriging();
  // A new tdPoint list of every point of the table, in order, T included.
  std::unique_ptr<PointList> GetPointList() const;
  // The T of V1, V2, V3 rounded half to even.
  void GetTriangleIndexes(std::int32_t Index, std::int32_t& IndexA, std::int32_t& IndexB,
                          std::int32_t& IndexC) const;
  // Unit normal (V2 - V1) x (V3 - V1); (0, 0, 0) when degenerate.
  void GetTriangleNormal(std::int32_t Index, double& nx, double& ny, double& nz) const;
  // 360 minus the counterclockwise vertex angle at V1, V2, V3. Index must be valid.
  void GetTriDegrees(std::int32_t i, float& Angle1, float& Angle2, float& Angle3) const;
  void HorizontalSplit(double Elevation, std::unique_ptr<TriangleMesh>& LowerTriangleMesh,
                       std::unique_ptr<TriangleMesh>& UpperTriangleMesh,
                       const base::Collection* Constrains = nullptr);
  void HorizontalSplitSimple(double Elevation, std::unique_ptr<TriangleMesh>& LowerTriangleMesh,
                             std::unique_ptr<TriangleMesh>& UpperTriangleMesh);

  // --- 62-76 --------------------------------------------------------------------------
  // Swaps V1 and V3 (whole vertices).
  void InvertTriangleOrientation(std::int32_t Index);
  // Appends TriMesh's points (unless one of this mesh lies within 0.001 in X, Y and Z)
  // and its triangles (unindexed, Color and Group kept), then re-indexes when asked.
  // Reports progress; a cancel stops with LastErrorCode = ecInterruptByUser.
  // LastErrorCode = 0 on entry. TriMesh may be this mesh.
  void MergeTriangleMesh(const TriangleMesh* TriMesh, bool DoReindex = true);
  // (X, Y) inside, on an edge or on a vertex of triangle idx, decided exactly; false
  // outside the table and for positions or corners that are not finite.
  bool PointInsideTriangle(std::int32_t idx, double X, double Y) const;
  // Removes triangle Index; re-indexes when a vertex it used is used no more.
  void RemoveTriangle(std::int32_t Index);
  // Removes every triangle i with drop[i] set in one pass (later ones moving down) and
  // marks their property sets deleted; the point table is left as it is, so the caller
  // re-indexes once afterwards to drop the unused points and the marked sets.
  void RemoveTriangles(const std::vector<bool>& drop);
  // Color: omitted writes no colour lines.
  void SaveToDXF(const std::string& FileName, std::int32_t OpenMode, std::int32_t SaveMode,
                 bool AddHeader, bool AddEOF, std::optional<std::int32_t> Color = std::nullopt);
  void SaveToTXT(const std::string& File, double& Scala, bool OpenForAppend = false);
  std::unique_ptr<QuadMesh> GetSquareQuadMesh(std::int32_t NumCells, double BaseQuote);
  void LevellingSystem(base::Object* pDest, double zPlane, double zlivell, std::int32_t CUp1,
                       std::int32_t CUp2, std::int32_t cDwn1, std::int32_t cDwn2);
  std::unique_ptr<TriangleMesh> MultiPass(const base::Collection* Constr, double Tolerance = 0,
                                          std::int32_t Mode = 0);
  std::unique_ptr<PointList> GetCrossSection(const PointList* PolyLine,
                                             bool OutsideSectionVertexAsElevation0 = true);
  // Elevation at (X, Y) on the plane of TriangleAt(X, Y); DefaultValue when no
  // triangle holds the point or lies within rounding of it. A vertex reads its own
  // elevation; where that triangle's plane is lost to rounding (a sliver, no plan
  // area), the plane of the nearest triangle within rounding whose plane is sound,
  // or else along the sliver's path through its middle corner (ElevationIn).
  double InterpolateZ(double X, double Y, double DefaultValue = 0) const;
  // Elevation of the plane of triangle TriIndex at (X, Y), extrapolated outside it;
  // Z of V1 without plan area; 0 for an index outside the table.
  double GetZ(std::int32_t TriIndex, double X, double Y) const;
  void SaveToWRL(const std::string& File) const;
  void SetSelected(std::int32_t Index, bool value);
  bool Selected(std::int32_t Index) const;
  std::unique_ptr<TriangleMesh> BSPSurface(double CellSize, std::int32_t Accuracy = 100,
                                           bool SmoothCurrentTriangleSet = false,
                                           bool CutToBoundary = false);

  // --- 77-90 --------------------------------------------------------------------------
  // Appends point PointCount + 1; t = 0 stores the new index as T. Bounds grow.
  void AddPoint(double X, double Y, double z, double t = 0);
  // Point idx (1..PointCount); t optional.
  void GetPoint(std::int32_t idx, double& X, double& Y, double& z, double* t = nullptr) const;
  // Appends a triangle with the given vertices and indexes, Color 0, Group 0, not
  // selected. Points and Bounds are not touched.
  void AddTriangle(double x1, double y1, double z1, std::int32_t i1, double x2, double y2,
                   double z2, std::int32_t i2, double x3, double y3, double z3, std::int32_t i3);
  void GetTriangle(std::int32_t idx, double& x1, double& y1, double& z1, double& x2, double& y2,
                   double& z2, double& x3, double& y3, double& z3) const;
  // Triangles 0..TriangleCount() by value, inline, for loops over many of them.
  MeshTriangleReader TriangleReader() const { return triangles_.reader(); }
  // Bulk filling (the triangulator): room for `count` more triangles, and the points
  // points[1..] appended as AddPoint would (slot 0 ignored). A mesh without points
  // takes the table over instead of copying it.
  void ReserveTriangles(std::int32_t count);
  void AddPoints(std::vector<TerrainPoint>&& points);
  // The triangles[1..] (slot 0 ignored) appended with their Color (Group 0, not
  // selected), each vertex the point its number names (1..PointCount). A mesh without
  // triangles takes the table over instead of copying it, and cuts it to its size: the
  // room past it goes back.
  void AddTriangles(TriangleBuffer&& triangles) {
    triangles_.Append(std::move(triangles));
  }
  // AddTriangle with the coordinates of points i1, i2, i3 (each 1..PointCount), read
  // from the table instead of passed in.
  void AddTriangleOfPoints(std::int32_t i1, std::int32_t i2, std::int32_t i3) {
    triangles_.push_back_points(i1, i2, i3);
  }
  // Contour lines every OffSet from zStart (-999: the lowest elevation); the returned
  // collection belongs to the mesh and is refilled by the next call. A run of more
  // than 100,000 levels raises Error 6 before anything is changed; an edge lying on
  // a level is returned once.
  base::CollectionPtr InterpolateCurveLevel(double OffSet, double zStart, std::int32_t Smooth = 2,
                                            std::int32_t ResultFormat = 1);
  // One entry per directed triangle edge (3 per triangle, in triangle order); the two
  // entries of an inner edge name each other's triangle in TriB, a border edge has
  // TriB 0. The mesh must be indexed.
  void GenerateEdgeList();
  // Adds the offsets to every point, then copies every vertex again from the point
  // its rounded T names. Bounds are not touched.
  void Translate(double X, double Y, double z);
  // The first triangle (index order) for which PointInsideTriangle holds; 0 when none.
  // So a point exactly on a shared side or corner takes the lowest-numbered triangle.
  std::int32_t TriangleAt(double X, double Y) const;
  // Adds the plan area to *Surface and the perimeter to *Perimeter; sets *Volume (prism
  // above BaseVolumeLevel, negative below it), *Quote (mean height above it) and the
  // barycentre. Every pointer may be null. Nothing for an index outside the table.
  void TriangleInfo(std::int32_t idx, double* Surface = nullptr, double* Perimeter = nullptr,
                    double* Volume = nullptr, double BaseVolumeLevel = 0,
                    double* xBaricenter = nullptr, double* yBaricenter = nullptr,
                    double* Quote = nullptr) const;
  bool TriangleIntersectTriangle(std::int32_t srcTriangleIndex, double x1, double y1, double z1,
                                 double x2, double y2, double z2, double x3, double y3, double z3,
                                 double& xInt1, double& yInt1, double& zInt1, double& xInt2,
                                 double& yInt2, double& zInt2) const;
  void Mesh_Intersects_Mesh(const TriangleMesh* CuttingMesh,
                            base::CollectionPtr& RetConstraints) const;
  double Volume(double BaseElevation) const;
  base::CollectionPtr VoronoiDiagram(std::int32_t ReturnAs = 0);
  // The diagram bounded by the box (xMin, yMin)-(xMax, yMax), which is to hold the
  // vertices: every vertex of a triangle lies in a closed cell of its own. A cell the
  // triangles leave open (on the outline, or beside a triangle without plan area) is the
  // part of the box nearer to its vertex than to the vertex's neighbours; a closed cell
  // reaching beyond the box is cut at it. With ReturnAs 1, the centres within the box.
  base::CollectionPtr VoronoiDiagram(std::int32_t ReturnAs, double xMin, double yMin, double xMax,
                                     double yMax);
  // Bounds of the triangle's three vertices.
  void GetTriangleExtents(std::int32_t Index, double& xmin, double& ymin, double& zmin,
                          double& xmax, double& ymax, double& zmax) const;

 private:
  // False for a mesh whose first triangle names no points (nothing numbers its vertices).
  bool Indexed() const;
  // Removes per-triangle set Index; later sets move down.
  void RemoveTriangleProps(std::int32_t Index);
  // The point-location index for a query at (X, Y), or nullptr when the plain scan
  // should answer: for non-finite positions, and until plain scans since the last
  // change of the triangles have cost about as much as building the index.
  const TriangleIndex* Locator(double X, double Y) const;
  // Adds the triangles a plain scan looked at.
  void CountScan(std::int64_t looked) const;
  // True when (X, Y) lies beyond every triangle's reach (see TriangleIndex::Reach), as
  // known since a plain scan found nothing: later misses then need no scan. Called
  // after Locator, which forgets the reach when the triangles change.
  bool BeyondReach(double X, double Y) const;
  // After a plain scan that found nothing: works the reach out once.
  void NoteMiss() const;
  // TriangleAt(X, Y), with z set to InterpolateZ(X, Y, DefaultValue) from one walk.
  // A position no triangle holds takes the nearest triangle within rounding of it
  // (RoundingReach in mesh_geometry.cpp), one with a sound plane first. With a reach
  // (at most 0.001), it takes instead the first triangle, in index order, whose
  // outline lies within that reach, and z is that triangle's plane there: for
  // positions computed on a side, which rounding may put just outside it.
  std::int32_t TriangleAtAndZ(double X, double Y, double DefaultValue, double& z,
                              double reach = 0) const;
  // The elevation at (X, Y) read on triangle `at`, which holds the point (or lies
  // within rounding or the reach of it): a vertex's own elevation at a vertex, else
  // its plane when rounding leaves it sound, else the plane of the nearest sound
  // triangle within rounding (with a reach: the first within it), else along the path
  // of `at` through the corner facing its longest side.
  double ElevationIn(std::int32_t at, double X, double Y, double reach) const;
  // The triangle whose closed outline lies nearest to (X, Y) in plan (0 inside it),
  // the first in index order among equals; 0 when no triangle has a finite distance.
  std::int32_t NearestTriangle(double X, double Y) const;
  // The elevation at (X, Y) off the mesh that continues its surface: the least-squares
  // plane of the mesh's corners nearest to where the mesh comes nearest (eight, more
  // while they lie nearly in a row), or the nearest triangle's plane when all corners
  // do; `fallback` when no triangle is at a finite distance.
  double ContinuedElevation(double X, double Y, double fallback) const;
  // Whether two of the points a compact mesh's triangles name lie within `radius` of
  // each other, as CheckForDuplicates(radius, false, true) on a list of them says
  // (cut_and_fill.cpp).
  static bool NamedPointsNear(const TriangleMesh& mesh, double radius);
  // The triangulation of `second` with the lines `mesh` (the triangulation of `first`)
  // was made with, when `second` is `first` in plan point for point; null when that
  // cannot be shown (cut_and_fill.cpp).
  static std::unique_ptr<TriangleMesh> SamePlanTriangulation(const TriangleMesh* mesh, const PointList& first,
                                                             const PointList& second);
  // Copies content (not selection, edges, error code, contour results) into `to`.
  void CopyContentTo(TriangleMesh& to) const;
  // One numbering of Reindex, collapsed triangles kept.
  void ReindexOnce();
  // Remembers the state Reindex leaves (AsReindexed).
  void NoteReindexed();
  const std::vector<TerrainPoint>& points() const { return triangles_.points(); }

  // Tests compare the two forms of the triangle table.
  friend struct TriangleMeshTestAccess;
  friend struct MeshQueryTestAccess;
  friend struct ExcavationTestAccess;
  // Reads the point table as it stands (footprints.h).
  friend std::int32_t PlanDuplicateBesideWalls(const TriangleMesh& tin, const CheckSpan* span);

  std::int32_t model_ = tdTriangleMesh;
  std::int32_t group_count_ = 0;
  base::Variant tag_;
  std::int32_t edge_color_ = 0;
  std::int32_t fill_color_ = 0;
  std::int32_t last_error_code_ = 0;
  std::int32_t dropped_triangles_ = 0;
  ReadFindings findings_;

  Extents bounds_;
  MeshTriangleTable triangles_;  // and the point table; slot 0 unused in both
  // The tables' revision and Bounds the last Reindex left (none yet: no revision).
  std::uint64_t reindexed_at_ = ~std::uint64_t{0};
  Extents reindexed_bounds_{};

  // Contour tracing: working data of one InterpolateCurveLevel call.
  double smooth_divisor_ = 0;
  std::vector<ContourLevel> contour_levels_;        // slot 0 unused when allocated
  std::vector<ContourPolyline> contour_polylines_;  // slot 0 unused when allocated
  std::array<PlanPoint, 2> cut_points_{};
  base::CollectionPtr contour_results_;             // returned by InterpolateCurveLevel
  std::vector<TerrainPoint> section_points_;        // polyline of the last cross-section
  std::int32_t result_format_ = 1;                  // clCurveMode of the last contour run

  PropertyBag props_{KeyCompare::kExact};
  std::vector<ContourLabel> labels_;   // slot 0 unused

  mutable std::unique_ptr<TriangleIndex> locator_;
  mutable std::int64_t scan_work_ = 0;
  // The extent of the triangles' reach, once a scan missed: unknown, known but
  // unbounded (a corner not finite), or bounded by reach_[0..3] (x0, y0, x1, y1).
  enum class Reach : std::uint8_t { kUnknown, kUnbounded, kBounded };
  mutable Reach reach_state_ = Reach::kUnknown;
  mutable double reach_[4] = {};
};

}  // namespace mdv::terrain
