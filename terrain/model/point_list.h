#pragma once
// PointList: the library's universal container of points. Survey points (Model
// tdPoint), polylines and polygons, triangulation constraints (csHull, csHole,
// csPath), contour lines (tdCurveLevel, Elevation = level) and section traces are all
// point lists. Lists are shared by reference: hold them in std::shared_ptr.
//
// Points are numbered 1..Count(). A point's T is a tag number: AddVertex with t = 0
// stores the point's own index. Bounds grow with AddVertex and are rebuilt only by
// UpdateBounds (and Translate and MergePointList, which call it): ChangePoint,
// RemovePoint, InsertVertex and InvertArray leave them as they were.
// csHull, csHole and tdPolygon are closed rings whose last point repeats the first.
//
// Failures set LastErrorCode (a cExitCodes value) and return normally; nothing resets
// it to 0. Public members are listed in the order of the class's automation
// interface.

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
#include <type_traits>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "terrain/model/point_table.h"
#include "terrain/model/property_bag.h"
#include "terrain/model/terrain_types.h"

namespace mdv::base {
class BinaryReader;
class Object;
}  // namespace mdv::base

namespace mdv::terrain {

class PointIndex;
class QuadMesh;
class TriangleMesh;
// Keys of the library-wide kriging parameters.
enum cKrigingConstants : std::int32_t;

// Also a late-bound object: constraint lists and generator inputs are read by member
// name (Model, Count, GetPoint ...), and lists travel in Collections.
class PointList : public base::Dispatch<PointList> {
 public:
  static std::vector<base::DispatchMember<PointList>> Members();

  PointList();
  // An empty list whose points live in `arena` (a block of the library's own; see
  // terrain/model/block_arena_p.h), with room for `capacity` points: for the producers
  // of lists by the million.
  PointList(BlockArena& arena, std::int32_t capacity);
  ~PointList();
  // A list is an object shared by reference; Clone makes the copies.
  PointList(const PointList&) = delete;
  PointList& operator=(const PointList&) = delete;

  // --- Fields ------------------------------------------------------------------------
  cEnumModel Model = tdPoint;  // decides which lists count as closed
  // Number of points. Read-only: the table and the count cannot disagree.
  std::int32_t Count() const { return static_cast<std::int32_t>(points_.size()) - 1; }
  // The points 1..Count where they are stored (entry 0 unused): for readers that go
  // through a whole list in an order of their own. Valid until the list changes.
  const PointTable& StoredPoints() const { return points_; }
  cExitCodes LastErrorCode = ecNoErrors;  // code of the last failing member
  bool Selected = false;                  // kept for the caller
  std::int32_t Color = 0;                 // RGB drawing colour
  // Declared after the 4-byte fields, where it leaves no padding: lists come by the
  // million.
  double Elevation = 0;  // level of a contour line, free use otherwise
  base::Variant Tag;                      // caller's value or object

  // Outline of the overlap of this polygon and PLPolygon as a new polyline, or null.
  std::shared_ptr<PointList> BooleanXOR(const PointList& PLPolygon);
  // New list of the point-by-point differences to Pt; null when the counts differ.
  std::shared_ptr<PointList> ComparePointLists(const PointList& Pt) const;
  // Least-squares plane: centroid (cx, cy, cz), unit normal (vx, vy, vz) and the
  // signed distances of the points in vD.
  void GetBestFitPlane(std::vector<double>& vD, double& cx, double& cy, double& cz, double& vx,
                       double& vy, double& vz) const;
  // Plan area enclosed by the list and the mean Z of its points.
  void GetSurfaceArea(double& area, double& MidElevation) const;
  // (X, Y) is inside the polygon of the list, on an edge or on a vertex.
  bool IsPointInside(double X, double Y) const;
  // Iso-surface of the points on a grid of step Res, or null.
  std::shared_ptr<TriangleMesh> MC(double Res);

  // Inserts the plan point (X, Y) with Z = zMean: in front when X is left of every
  // point, appended when right of every point, else between the ends of the segment
  // whose perpendicular foot is nearest (closer than MinRadius; the new point takes
  // the T of the point it displaces). False with LastErrorCode = ecGeneralFailure
  // when no segment accepts it.
  bool InsertVertex(double X, double Y, double MinRadius = 1e30, double zMean = 0);
  // Appends every point of Plist through AddVertex (a T of 0 becomes the new index)
  // and calls UpdateBounds, when both lists have the same Model. Otherwise False with
  // LastErrorCode = ecWrongFormat. Property bags are not copied. Plist may be this
  // list (its points are then doubled).
  bool MergePointList(const PointList& Plist);

  // Value of `key` (compared without regard to case) in the property set of point
  // Index; Empty when there is none.
  base::Variant PointProperty(std::int32_t Index, const std::string& key) const;
  // Value of `key` in the list-wide bag; Empty when there is none.
  base::Variant ClassProperty(const std::string& key) const;
  // Stores value under key for point Index (not checked against Count; an Index of 0
  // or below stores nothing).
  void PointProperty(std::int32_t Index, const std::string& key, const base::Variant& value);
  void ClassProperty(const std::string& key, const base::Variant& value);
  // Every property of point Index as stored (null when it has none), and the list-wide
  // ones: what an editor that rebuilds a list carries over.
  const PropertySet* PointProperties(std::int32_t Index) const { return props().ElementSet(Index); }
  const std::vector<PropertyEntry>& ClassProperties() const { return props().ClassEntries(); }
  // Removes entry k (from 0, in stored order) of point Index's set, or of the list-wide
  // entries for Index 0: a damaged entry a reader leaves out.
  void RemoveProperty(std::int32_t Index, std::size_t k);
  // Appends the points (T = their new index), each with a property set holding `keys`
  // in order valued fill(row, column), row from 0: what AddVertex and then PointProperty
  // key by key would store, with the tables grown once and no key lookups. The last
  // same.size() keys take same's values in every row (fill is not asked for them). The
  // keys must be distinct without regard to case. fill gives base::Variant,
  // DecimalText or CellValue values (a run of names counting up is then written only
  // when read).
  template <class Fill>
  void AddVertices(std::span<const std::array<double, 3>> xyz,
                   std::span<const std::string_view> keys, Fill&& fill,
                   std::span<const base::Variant> same = {}) {
    const std::int32_t first = Count() + 1;
    AppendPoints(xyz);
    AddSets(first, keys, fill, same);
  }
  // The same for the points next(p) gives, one per call until it returns false: for a
  // reader that finds its points as it goes, with no table of them first. A throw from
  // next leaves the list as it was.
  template <class Next, class Fill>
    requires std::is_invocable_r_v<bool, Next&, std::array<double, 3>&>
  void AddVertices(Next&& next, std::span<const std::string_view> keys, Fill&& fill,
                   std::span<const base::Variant> same = {}) {
    const std::int32_t first = Count() + 1;
    const Extents bounds = bounds_;
    std::array<std::array<double, 3>, 256> batch;
    std::size_t n = 0;
    try {
      while (next(batch[n])) {
        if (++n < batch.size()) continue;
        AppendPoints(batch);
        n = 0;
      }
      AppendPoints(std::span<const std::array<double, 3>>(batch.data(), n));
    } catch (...) {
      points_.resize(static_cast<std::size_t>(first));
      bounds_ = bounds;
      InvalidateIndex();
      throw;
    }
    AddSets(first, keys, fill, same);
  }
  // Room for `more` points beyond Count, so that appending them moves no points.
  void Reserve(std::int32_t more);

  // Counts (and lists in DupIndexes as "3|7|") points within Radius of an earlier one.
  std::int32_t CheckForDuplicates(double Radius, bool VerifyZ = false, bool CheckAll = false,
                                  std::string* DupIndexes = nullptr);
  // CheckForDuplicates(Radius, false, true) and CheckForDuplicates(Within, false, true) at
  // once: a point within Within (no more than Radius) of another is within Radius of it,
  // so the second looks only among the points the first found near another.
  std::array<std::int32_t, 2> CountDuplicates(double Radius, double Within);
  // The triangulation's question: nothing when CheckForDuplicates(Radius) is 0, else
  // CountDuplicates(Radius, Within).
  std::optional<std::array<std::int32_t, 2>> DuplicatesToAsk(double Radius, double Within);

  // Draws the list on the canvas dCad, reached by member name.
  void Draw(base::Object& dCad, std::int32_t Flag = 0, std::int32_t FillColor = 0,
            const std::string& bmp = {});
  // Kriging grid of the points.
  std::shared_ptr<QuadMesh> GetKriging();
  // Loads the list into the 3D viewer and redraws it.
  void InitQ3D(base::Object& Daviv3IClass);
  // Reads and writes a library-wide kriging parameter.
  void KrigeGet(cKrigingConstants key, base::Variant& value);
  void KrigeSet(cKrigingConstants key, const base::Variant& value = {});

  // Removes points near an earlier kept point; returns the number removed.
  std::int32_t Decimate(double Radius, bool VerifyZ = false, bool KeepsAverage = false);
  // Cuts or lengthens a polyline to the length size.
  void ResizePolyLine(double size);
  // Insets the polygon by size.
  void Shrink(double size);

  // Adds (X, Y, z) to every point, then UpdateBounds.
  void Translate(double X, double Y, double z);
  // Reverses the order of the points (each keeps its T; property sets stay put).
  void InvertArray();
  // True when left turns (by TurnDirection, first vector rounded to whole map units)
  // are at least as many as right turns; an empty or one-point list gives True.
  // Error 6 when a vector component does not fit a 32-bit whole number.
  bool IsCCWPoly() const;
  // A new list with the same points (added through AddVertex), Model and both
  // property bags (Deleted flags included). Elevation, Color, Tag, Selected and
  // LastErrorCode keep their values at creation.
  std::shared_ptr<PointList> Clone() const;

  // Writes the list as a text block for section files.
  void EsportaTxt(const std::string& NomeFile, double Scx, double Scy) const;

  // Binary file of the list.
  void SaveToBinary(const std::string& File) const;
  void LoadFromBinary(const std::string& File);
  // The same bytes through memory (a project file carries them as one of its chunks).
  // A failed read leaves the list whole and throws base::Error. The save reckons its
  // property sets' bytes first, reporting as it goes (ReportQuietly: 0 to 1 is that
  // part), then streams them; the bytes written are the stream's to count.
  void SaveToStream(std::ostream& out) const;
  // The same, `sized` told how many bytes follow before the first goes out (a caller that
  // frames them as they come needs no copy of the whole).
  void SaveToStream(std::ostream& out, const std::function<void(std::uint64_t)>& sized) const;
  void LoadFromBytes(std::string_view bytes);
  // The same bytes as `in` gives them from its position on (a project file's chunk
  // read where it lies). `found`, when given, takes where the property sets hold what
  // the writer never writes, as `in` counts (0: nowhere), so that a reader that says
  // so need not read the sets again: the first set whose table does not begin at
  // subscript 0 or counts other entries than it holds, and the Deleted mark of the
  // empty set before the first point's when it is not 0.
  struct SetFindings {
    std::size_t count_off_at = 0;
    std::size_t first_mark_at = 0;
  };
  void LoadFromReader(base::BinaryReader& in, SetFindings* found = nullptr);

  // Convex hull as a new csHull list, or null for an empty list. Its passes over the
  // points report quietly (ReportQuietly: inside a QuietWorkStops, Esc stops it).
  std::shared_ptr<PointList> GetConvexHull() const;

  // Replaces an open line by the closed outline of its band of width Thickness.
  void OffSet(double Thickness, std::int32_t Mode = 0);

  // Drops the property sets marked Deleted, then rebuilds the bounds from the points.
  void UpdateBounds();
  // The T extents, which no point sets (0 and 0 unless a file held others); a reader
  // that finds stored ones damaged gives them their usual values.
  void GetTExtents(double& tmin, double& tmax) const { tmin = bounds_.Min.T, tmax = bounds_.Max.T; }
  void SetTExtents(double tmin, double tmax) { bounds_.Min.T = tmin, bounds_.Max.T = tmax; }

  // Removes points by tolerance (Mode 1) or radius (Modes 2, 3). Mode 1 flags the
  // property sets of the removed points for the next UpdateBounds; modes 2 and 3 leave
  // the property sets as they are.
  std::int32_t Reduce(std::int32_t Mode, double xTol, double yTol, double Radius);

  // Removes point Index (1..Count) and its property set; later points and sets move
  // down. Other indexes do nothing.
  void RemovePoint(std::int32_t Index);
  // Removes every point whose index `ascending` lists (ascending; indexes outside
  // 1..Count are passed over) with its property set in one pass, later points and sets
  // moving down, then UpdateBounds: what RemovePoint and UpdateBounds for each index
  // from the last to the first leave.
  void RemovePoints(std::span<const std::int32_t> ascending);
  // What RemovePoint leaves for each index that `ascending` lists (ascending, within
  // 1..Count), taken from the last to the first: the bounds as they were. The points
  // move once.
  void ErasePoints(std::span<const std::int32_t> ascending);

  // NumberOfIntersection-th crossing of the plan segment (x1, y1)-(x2, y2) with the
  // list's polyline.
  bool GetIntersectingPoint(double x1, double y1, double x2, double y2, double& XI, double& YI,
                            bool CheckOnly = false, std::int32_t* Idx1 = nullptr,
                            std::int32_t* Idx2 = nullptr,
                            std::int32_t NumberOfIntersection = 1) const;

  // Writes the list's entities as DXF text. Color: omitted (or -1) writes no colour
  // lines.
  void SaveToDXF(const std::string& FileName, std::int32_t OpenMode, std::int32_t SaveMode,
                 bool AddHeader, bool AddEOF, std::optional<std::int32_t> Color = std::nullopt);

  // Index of the first point, in list order, with X - Tolerance <= point X <= X +
  // Tolerance and the same for Y (edges included) and, only when z > 0, for Z; 0
  // when none. Served by a spatial index, with the same answer as a plain scan.
  std::int32_t FindPoint(double X, double Y, double Tolerance = 0.001, double z = 0) const;
  // Appends (X, Y, z, t) as point Count + 1; a t of 0 stores the new index. Grows the
  // bounds. Error 6 when the list already holds the most points a Long can count.
  void AddVertex(double X, double Y, double z, double t = 0);
  // Stores the given coordinates of point idx (1..Count; others do nothing). In a
  // closed list, changing point 1 copies it over the last point (T = Count) and
  // changing the last point copies it over point 1 (T = 1). Bounds are not touched.
  void ChangePoint(std::int32_t idx, std::optional<double> X = {}, std::optional<double> Y = {},
                   std::optional<double> z = {}, std::optional<double> t = {});
  // The bounds as they stand.
  void GetExtents(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax,
                  double& zmax) const;
  // Point idx into X, Y, z (and t); outside 1..Count the outputs keep their values.
  void GetPoint(std::int32_t idx, double& X, double& Y, double& z) const;
  void GetPoint(std::int32_t idx, double& X, double& Y, double& z, double& t) const;
  // Plan length of the line; csHull and csHole add the closing segment.
  double Length() const;
  // The same with X, Y and Z.
  double Length3D() const;

  // First relation found between the constraint list pCon and this list.
  std::int32_t PointListRelations(const PointList& pCon,
                                  std::int32_t* PointWithError = nullptr) const;

  // Property file of the two bags.
  void WriteProperties(const std::string& File) const;
  void ReadProperties(const std::string& File);

 private:
  friend struct PointListTestPeer;  // lets unit tests reach the property sets' flags

  bool IsClosed() const { return Model == csHull || Model == csHole || Model == tdPolygon; }
  // CountDuplicates, the points near another within Radius (their numbers, ascending)
  // given when already found (taken over).
  std::array<std::int32_t, 2> CountDuplicatesFrom(double Radius, double Within,
                                                  std::vector<std::int32_t>* near_radius);
  // Every member that moves, removes or reorders stored points calls this, so the
  // FindPoint index never answers from stale cells. Appending needs no call.
  void InvalidateIndex();
  // AddVertex of each point with T = 0, the table grown once.
  void AppendPoints(std::span<const std::array<double, 3>> xyz);
  // AddVertices' property sets, for points first..Count.
  template <class Fill>
  void AddSets(std::int32_t first, std::span<const std::string_view> keys, Fill& fill,
               std::span<const base::Variant> same) {
    const std::int32_t rows = Count() + 1 - first;
    if (rows <= 0 || keys.empty() || same.size() > keys.size()) return;
    const std::size_t filled = keys.size() - same.size();
    PropertyBag& props = Props();
    // A bulk append gives every point a set: the sets take the room the points have,
    // not a doubling table's.
    props.ReserveSets(static_cast<std::int32_t>(points_.capacity()) - 1);
    std::int32_t r = 0;
    // Sets a removal left past the old count take the keys one by one.
    for (; r < rows && first + r <= props.SetCount(); ++r) {
      for (std::size_t c = 0; c < keys.size(); ++c) {
        props.SetElementProperty(first + r, keys[c],
                                 c < filled ? AsValue(fill(r, c)) : same[c - filled]);
      }
    }
    auto rest = [&](std::int32_t row, std::size_t c) { return fill(r + row, c); };
    props.AppendSets(first + r, rows - r, keys, rest, same);
  }

  // The property bags and the FindPoint index, made at their first use: most lists
  // (a million Voronoi cells, the lines of an overlay) need neither, and an empty bag
  // alone would add a quarter to the list.
  struct Rare {
    Rare();
    ~Rare();
    PropertyBag props{KeyCompare::kIgnoreCase};  // PointProps and ClassProps
    std::unique_ptr<PointIndex> index;           // built on the first FindPoint
  };
  // The bags as they stand (empty ones when never written), and for writing.
  const PropertyBag& props() const;
  PropertyBag& Props();

  PointTable points_;  // slot 0 unused, then points 1..Count; T apart (see PointTable)
  Extents bounds_;
  mutable std::unique_ptr<Rare> rare_;
};

}  // namespace mdv::terrain
