#include "terrain/analysis/triangulator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "terrain/analysis/kept_by_place_p.h"
#include "terrain/analysis/polygon_locator_p.h"
#include "terrain/analysis/triangulation_p.h"
#include "terrain/model/fresh_pages_p.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_index_p.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::terrain {
namespace {

// The library-wide Status reporter as the core sees it.
class StatusProgress final : public TriangulationProgress {
 public:
  void SendPhase(const char* code) override { CurrentStatus().SendPhase(code); }
  bool SendEvents(std::int32_t percent, bool check_timer) override {
    CurrentStatus().SendEvents(percent, check_timer);
    return TakeCancel();
  }
  void KeepAlive(std::int32_t percent) override { CurrentStatus().SendProgress(percent, true); }
};

class MeshSink final : public TriangulationSink {
 public:
  explicit MeshSink(TriangleMesh& mesh) : mesh_(mesh) {}
  void AddPoint(const TerrainPoint& p) override { mesh_.AddPoint(p.X, p.Y, p.Z, p.T); }
  // The mesh is new, so it takes V's table over instead of copying it.
  const TerrainPoint* AddPoints(std::vector<TerrainPoint>& V, std::int32_t n) override {
    V.resize(static_cast<size_t>(n) + 1);
    const TerrainPoint* table = V.data();
    mesh_.AddPoints(std::move(V));
    return table;
  }
  // The corners are the mesh's own points (AddPoints took them over).
  void AddTriangle(const TerrainPoint&, std::int32_t ia, const TerrainPoint&, std::int32_t ib,
                   const TerrainPoint&, std::int32_t ic) override {
    mesh_.AddTriangleOfPoints(ia, ib, ic);
  }
  void AddTriangles(TriangleBuffer& table, const TerrainPoint*) override {
    mesh_.AddTriangles(std::move(table));
  }

 private:
  TriangleMesh& mesh_;
};

cEnumModel ModelOf(base::Object& item) {
  // A point list answers typed: the by-name call cost a look-up per line of a cut
  // and fill's hundreds of thousands.
  if (const auto* list = dynamic_cast<const PointList*>(&item)) return list->Model;
  return static_cast<cEnumModel>(
      base::CallByName(item, "Model", base::InvokeKind::PropertyGet).ToLong());
}

}  // namespace

// Reads a constraint list: typed for a PointList, by member name for any other object
// (names looked up once, then called by id).
class Triangulator::ConstraintReader {
 public:
  explicit ConstraintReader(const PointList& list) : list_(&list) {}
  explicit ConstraintReader(base::Object& object) : object_(&object) {
    if ((list_ = dynamic_cast<const PointList*>(&object)) != nullptr) return;
    count_id_ = object.GetMemberId("Count");
    get_point_id_ = object.GetMemberId("GetPoint");
    if (count_id_ == base::kNoMember || get_point_id_ == base::kNoMember) {
      throw base::Error(base::kErrNoSuchMember, "Object doesn't support this property or method");
    }
  }

  std::int32_t Count() const {
    if (list_) return list_->Count();
    return object_->Invoke(count_id_, base::InvokeKind::PropertyGet, {}).ToLong();
  }

  void GetPoint(std::int32_t k, double& x, double& y, double& z, double& t) const {
    if (list_) {
      list_->GetPoint(k, x, y, z, t);
      return;
    }
    std::array<base::Variant, 5> args = {base::Variant(k), base::Variant(x), base::Variant(y),
                                         base::Variant(z), base::Variant(t)};
    object_->Invoke(get_point_id_, base::InvokeKind::Method, args);
    x = args[1].ToDouble();
    y = args[2].ToDouble();
    z = args[3].ToDouble();
    t = args[4].ToDouble();
  }

 private:
  const PointList* list_ = nullptr;
  base::Object* object_ = nullptr;
  int count_id_ = base::kNoMember;
  int get_point_id_ = base::kNoMember;
};

Triangulator::Triangulator() : setup_(std::make_unique<TriangulationSetup>()) {}

Triangulator::~Triangulator() = default;

namespace {

// A ring of three or more vertices whose last is not its first gets its first again:
// a ring left open (the convex hull command stored them so, and projects keep them)
// would lose its closing side, and the points beside it with the triangles they make.
// True when a vertex was appended. `ring` is 1-based.
bool CloseRing(std::vector<std::int32_t>& ring) {
  if (ring.size() < 4 || ring.back() == ring[1]) return false;
  ring.push_back(ring[1]);
  return true;
}

}  // namespace

// How near a constraint vertex a point of the list stands for it.
constexpr double kMergeReach = 0.001;

// FindPoint's answer for an exact (x, y) stays MergeVertex's answer while Points
// only grows at the end: a later point never comes first, and a point appended
// because none was found is the first from then on. Constraint lines share their
// ends, so most merges are answered here.
//
// The constraint lists' vertices are looked up among the list's points all at once,
// before any is appended (LookUp): an index over millions of survey points took
// seconds to build for a few thousand look-ups. A point appended later comes after
// all of those, so it answers only a vertex that found none of them.
class Triangulator::MergeMemo {
 public:
  // The answer remembered for (x, y), 0 when none.
  std::int32_t Find(double x, double y) const {
    const Entry& e = slots_[Slot(x, y)];
    return e.index != 0 && e.x == std::bit_cast<std::uint64_t>(x) && e.y == std::bit_cast<std::uint64_t>(y)
               ? e.index
               : 0;
  }
  void Add(double x, double y, std::int32_t index) {
    slots_[Slot(x, y)] = {std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(y), index};
  }

  // The vertices of the point lists in cCon that MergeVertex will be asked for, found
  // among Points as they are now.
  void LookUp(const PointList& Points, const base::Collection& cCon) {
    std::vector<const PointList*> lists;
    std::size_t vertices = 0;
    for (const base::Variant& item : cCon) {
      const auto* list = dynamic_cast<const PointList*>(item.ToObject().get());
      if (!list || !(list->Model == csHull || list->Model == csHole || (list->Model == csPath && list->Count() >= 2))) {
        continue;
      }
      lists.push_back(list);
      vertices += static_cast<std::size_t>(list->Count());
    }
    if (vertices == 0) return;
    std::size_t size = 16;
    while (size < 2 * vertices) size *= 2;
    known_.assign(size, Known{});
    std::vector<PlanPoint> at;
    for (const PointList* list : lists) {
      for (std::int32_t k = 1; k <= list->Count(); ++k) {
        double x = 0, y = 0, z = 0, t = 0;
        list->GetPoint(k, x, y, z, t);
        if (!AllFinite(x, y, z)) continue;
        Known& e = known_[KnownSlot(x, y)];
        if (e.used) continue;
        e = {std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(y), static_cast<std::int32_t>(at.size()), 1};
        at.push_back({x, y});
      }
    }
    const std::vector<std::int32_t> first =
        FirstInBoxes(Points.StoredPoints(), at, kMergeReach, TriangulationThreads());
    for (Known& e : known_) {
      if (e.used) e.first = first[static_cast<std::size_t>(e.first)];
    }
  }

  // FindPoint(x, y, kMergeReach) on Points as MergeVertex has grown it.
  std::int32_t FindPoint(const PointList& Points, double x, double y) {
    const Known* e = known_.empty() ? nullptr : &known_[KnownSlot(x, y)];
    if (!e || !e->used) return Points.FindPoint(x, y, kMergeReach, 0);
    if (e->first != 0 || added_at_.empty()) return e->first;
    const std::int32_t k = added_index_.Find(added_, x, y, kMergeReach, 0);
    return k == 0 ? 0 : added_at_[static_cast<std::size_t>(k - 1)];
  }
  // MergeVertex appended (x, y, z) to Points as point `index`.
  void Appended(double x, double y, double z, std::int32_t index) {
    if (added_.empty()) added_.resize(1);
    added_.PushIndexed(x, y, z);
    added_at_.push_back(index);
  }

 private:
  // A table of the recent answers, each position in one slot, a newer one taking the
  // slot over: a forgotten answer is FindPoint's again. Lines sharing an end come
  // close together, so this keeps nearly every repeat in a table that stays in
  // cache, where one of every position took 80 MB (zeroed twice over as it grew)
  // and a miss a look-up.
  struct Entry {
    std::uint64_t x = 0, y = 0;
    std::int32_t index = 0;
  };
  static constexpr size_t kSlots = size_t{1} << 16;
  static std::uint64_t Hash(double x, double y) {
    std::uint64_t h = std::bit_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ std::bit_cast<std::uint64_t>(y);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
  }
  static size_t Slot(double x, double y) { return static_cast<size_t>(Hash(x, y)) & (kSlots - 1); }
  std::vector<Entry> slots_ = std::vector<Entry>(kSlots);

  // The looked-up vertices by their bits (open addressing): the first point of the
  // list within reach, 0 when none.
  struct Known {
    std::uint64_t x = 0, y = 0;
    std::int32_t first = 0;
    std::int32_t used = 0;
  };
  // The slot of (x, y), or the free one where it would go.
  size_t KnownSlot(double x, double y) const {
    const size_t mask = known_.size() - 1;
    const std::uint64_t bx = std::bit_cast<std::uint64_t>(x), by = std::bit_cast<std::uint64_t>(y);
    size_t s = static_cast<size_t>(Hash(x, y)) & mask;
    while (known_[s].used && (known_[s].x != bx || known_[s].y != by)) s = (s + 1) & mask;
    return s;
  }
  std::vector<Known> known_;
  // The points appended (slot 0 unused), their numbers in Points, and their index.
  PointTable added_;
  std::vector<std::int32_t> added_at_;
  PointIndex added_index_;
};

std::int32_t Triangulator::MergeVertex(PointList& Points, double x, double y, double z) {
  if (memo_) {
    if (const std::int32_t known = memo_->Find(x, y)) return known;
  }
  std::int32_t found = memo_ ? memo_->FindPoint(Points, x, y) : Points.FindPoint(x, y, kMergeReach, 0);
  if (found == 0) {
    Points.AddVertex(x, y, z, 0);
    found = Points.Count();
    if (memo_) memo_->Appended(x, y, z, found);
  }
  if (memo_) memo_->Add(x, y, found);
  return found;
}

void Triangulator::LoadHull(PointList& Points, const ConstraintReader& Hull) {
  HullIndexCount = 0;
  HullIndexes.assign(1, 0);
  const std::int32_t count = Hull.Count();
  for (std::int32_t k = 1; k <= count; ++k) {
    double x = 0, y = 0, z = 0, t = 0;
    Hull.GetPoint(k, x, y, z, t);
    // A vertex that is no place is left out; the ring closes over its neighbours.
    if (!AllFinite(x, y, z)) {
      dropped_ = true;
      continue;
    }
    HullIndexes.push_back(MergeVertex(Points, x, y, z));
    ++HullIndexCount;
  }
  if (CloseRing(HullIndexes)) ++HullIndexCount;
}

void Triangulator::MergeOutside(PointList& Points, const PointList& Hull) {
  const std::int32_t count = Hull.Count();
  std::vector<PlanPoint> vertex(static_cast<size_t>(count) + 1);
  for (std::int32_t k = 1; k <= count; ++k) {
    double z = 0, t = 0;
    Hull.GetPoint(k, vertex[static_cast<size_t>(k)].X, vertex[static_cast<size_t>(k)].Y, z, t);
  }
  // The vertices by their bits in an open table (slot: vertex number, 0 free); a
  // repeated vertex stands for its first copy.
  size_t size = 16;
  while (size < 4 * static_cast<size_t>(count)) size *= 2;
  const size_t mask = size - 1;
  std::vector<std::int32_t> slots(size, 0);
  std::vector<std::int32_t> first(static_cast<size_t>(count) + 1, 0);
  auto slot_of = [&](double x, double y) {
    std::uint64_t h = std::bit_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                      std::bit_cast<std::uint64_t>(y);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    size_t s = h & mask;
    for (;; s = (s + 1) & mask) {
      const std::int32_t k = slots[s];
      if (k == 0) return s;
      const PlanPoint& v = vertex[static_cast<size_t>(k)];
      if (std::bit_cast<std::uint64_t>(v.X) == std::bit_cast<std::uint64_t>(x) &&
          std::bit_cast<std::uint64_t>(v.Y) == std::bit_cast<std::uint64_t>(y)) {
        return s;
      }
    }
  };
  std::int32_t distinct = 0;
  for (std::int32_t k = 1; k <= count; ++k) {
    const PlanPoint& v = vertex[static_cast<size_t>(k)];
    const size_t s = slot_of(v.X, v.Y);
    if (slots[s] == 0) {
      slots[s] = k;
      ++distinct;
    }
    first[static_cast<size_t>(k)] = slots[s];
  }
  // Which vertices are points of the list, to the bit.
  std::vector<std::uint8_t> own(static_cast<size_t>(count) + 1, 0);
  const std::int32_t n = Points.Count();
  const PointTable& stored = Points.StoredPoints();
  for (std::int32_t i = 1; i <= n && distinct > 0; ++i) {
    if ((i & 0xFFFF) == 0) ReportQuietly(0);
    const PointXyz& p = stored.Xyz(static_cast<size_t>(i));
    const std::int32_t k = slots[slot_of(p.X, p.Y)];
    if (k != 0 && !own[static_cast<size_t>(k)]) {
      own[static_cast<size_t>(k)] = 1;
      --distinct;
    }
  }
  for (std::int32_t k = 1; k <= count; ++k) {
    if (own[static_cast<size_t>(first[static_cast<size_t>(k)])]) continue;
    double x = 0, y = 0, z = 0, t = 0;
    Hull.GetPoint(k, x, y, z, t);
    if (!AllFinite(x, y, z)) {
      dropped_ = true;
      continue;
    }
    MergeVertex(Points, x, y, z);
  }
}

void Triangulator::Initialise(PointList& Points, const base::Collection* cCon) {
  if (Points.Model != tdPoint) return;
  stopped_ = false;
  // The setup of millions of points takes seconds: Esc read in its reports stops it,
  // and GetTriangleMesh then says so.
  try {
    const QuietWorkStops stops;
    Prepare(Points, cCon);
  } catch (const QuietWorkStopped&) {
    stopped_ = true;
  }
}

void Triangulator::Prepare(PointList& Points, const base::Collection* cCon) {
  MergeMemo memo;
  memo_ = &memo;
  struct Forget {
    MergeMemo*& memo;
    ~Forget() { memo = nullptr; }
  } forget{memo_};
  consumed_ = false;
  dropped_ = false;
  TriangulationSetup& s = *setup_;
  HullIndexCount = 0;
  PathIndexCount = 0;
  HullIndexes.assign(1, 0);
  PathIndexes.assign(1, 0);
  HoleIndexes.assign(1, {});
  s.HoleCount = 0;
  s.HoleTable.assign(1, {0, 0, 0});

  if (cCon) {
    // The segment ends of the point-list paths, for their tables to be sized once: a
    // cut and fill hands millions of lines over.
    std::size_t path_ends = 0;
    for (const base::Variant& item : *cCon) {
      const std::shared_ptr<base::Object> object = item.ToObject();
      if (!object)
        throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
      const cEnumModel model = ModelOf(*object);
      if (model == csHole) ++s.HoleCount;
      if (model != csPath) continue;
      if (const auto* list = dynamic_cast<const PointList*>(object.get()); list && list->Count() >= 2) {
        path_ends += 2 * static_cast<std::size_t>(list->Count() - 1);
      }
    }
    ReserveFresh(PathIndexes, path_ends + 1);
    memo.LookUp(Points, *cCon);
    s.HoleTable.assign(static_cast<size_t>(s.HoleCount) + 1, {0, 0, 0});
    HoleIndexes.assign(static_cast<size_t>(s.HoleCount) + 1, {});
    std::int32_t h = 0;
    for (const base::Variant& item : *cCon) {
      base::Object& object = *item.ToObject();
      const cEnumModel model = ModelOf(object);
      if (model == csHull) {
        // A hull is used as a point list; any other object is a type mismatch.
        const auto* hull = dynamic_cast<const PointList*>(&object);
        if (!hull) throw base::Error(base::kErrTypeMismatch);
        LoadHull(Points, ConstraintReader(*hull));
        HullKind = 2;
      } else if (model == csPath) {
        const ConstraintReader path(object);
        const std::int32_t count = path.Count();
        // A single vertex makes no segment; its entry would pair with the next list.
        if (count < 2) continue;
        // A vertex that is no place breaks the line: the segments at it are left out.
        std::int32_t previous = 0;
        for (std::int32_t k = 1; k <= count; ++k) {
          double x = 0, y = 0, z = 0, t = 0;
          path.GetPoint(k, x, y, z, t);
          if (!AllFinite(x, y, z)) {
            dropped_ = true;
            previous = 0;
            continue;
          }
          const std::int32_t idx = MergeVertex(Points, x, y, z);
          if (previous != 0) PathIndexes.insert(PathIndexes.end(), {previous, idx});
          previous = idx;
        }
        PathIndexCount = static_cast<std::int32_t>(PathIndexes.size()) - 1;
      } else if (model == csHole) {
        ++h;
        const ConstraintReader hole(object);
        const std::int32_t count = hole.Count();
        std::vector<std::int32_t>& indexes = HoleIndexes[static_cast<size_t>(h)];
        indexes.assign(1, 0);
        for (std::int32_t k = 1; k <= count; ++k) {
          double x = 0, y = 0, z = 0, t = 0;
          hole.GetPoint(k, x, y, z, t);
          // As on the hull: the ring closes over a vertex that is no place.
          if (!AllFinite(x, y, z)) {
            dropped_ = true;
            continue;
          }
          indexes.push_back(MergeVertex(Points, x, y, z));
        }
        CloseRing(indexes);
        s.HoleTable[static_cast<size_t>(h)][0] = static_cast<std::int32_t>(indexes.size()) - 1;
      }
    }
  }

  // Survey points that are no place (a coordinate or the elevation not finite) stay in
  // the caller's list but take no part: the convex hull is that of the others.
  const std::int32_t survey_count = Points.Count();
  std::shared_ptr<PointList> finite_points;
  bool all_finite = true;
  const PointTable& listed = Points.StoredPoints();
  for (std::int32_t i = 1; i <= survey_count; ++i) {
    const PointXyz& p = listed.Xyz(static_cast<size_t>(i));
    all_finite &= AllFinite(p.X, p.Y, p.Z);
  }
  if (survey_count >= kQuietItems) ReportQuietly(0);
  if (!all_finite) {
    finite_points = std::make_shared<PointList>();
    for (std::int32_t k = 1; k <= survey_count; ++k) {
      if ((k & 0xFFFF) == 0) ReportQuietly(0);
      double x = 0, y = 0, z = 0, t = 0;
      Points.GetPoint(k, x, y, z, t);
      if (AllFinite(x, y, z)) finite_points->AddVertex(x, y, z, t);
    }
  }
  if (finite_points) dropped_ = true;

  if (HullIndexCount == 0) {
    HullKind = 1;
    const PointList& source = finite_points ? *finite_points : Points;
    if (source.Count() > 0) {
      if (const std::shared_ptr<PointList> hull = source.GetConvexHull()) {
        MergeOutside(Points, *hull);
      }
      // The hull of millions of points takes a while, and the sort into the core's
      // order follows: a report between them.
      if (source.Count() >= kQuietItems) ReportQuietly(0);
    }
  }

  AllPointCount = Points.Count();
  s.AllPointCount = AllPointCount;
  // What a previous call prepared does not survive a call that stops here.
  s.Vertices.assign(1, TerrainPoint{});
  s.VertexCount = 0;
  s.Sorted = false;
  std::vector<PlanPoint>().swap(s.Framed);
  std::vector<std::int32_t>().swap(s.SourceIndex);
  s.SegmentEnds.assign(1, PlanPoint{});
  s.SegmentEndCount = 0;
  s.HullSegmentEnd = 0;
  if (AllPointCount < 3) return;

  // The points are read from the list where they are: a copy of a million of them
  // is 32 MB of fresh pages.
  auto point = [&](std::int32_t index) {
    TerrainPoint p;
    Points.GetPoint(index, p.X, p.Y, p.Z, p.T);
    return p;
  };
  auto plan = [&](std::int32_t index) {
    const TerrainPoint p = point(index);
    return PlanPoint{p.X, p.Y};
  };
  std::vector<PlanPoint> hull(1);
  for (std::int32_t i = 1; i <= HullIndexCount; ++i)
    hull.push_back(plan(HullIndexes[static_cast<size_t>(i)]));

  // Constraint segments: hull, breaklines, holes (see the header of triangulation_p.h).
  std::vector<PlanPoint>& S = s.SegmentEnds;
  std::int32_t e = 1;
  if (HullKind == 2) {
    S.push_back(hull[1]);
    for (std::int32_t i = 2; i <= HullIndexCount; ++i) {
      e += 2;
      S.push_back(hull[static_cast<size_t>(i)]);
      S.push_back(hull[static_cast<size_t>(i)]);
    }
  }
  s.HullSegmentEnd = static_cast<std::int32_t>(S.size()) - 2;
  e = HullKind == 2 ? e - 1 : 0;
  S.resize(static_cast<size_t>(e) + 1);
  ReserveFresh(S, S.size() + static_cast<size_t>(std::max(PathIndexCount, 0)));
  for (std::int32_t i = 1; i + 1 <= PathIndexCount; i += 2) {
    e += 2;
    S.push_back(plan(PathIndexes[static_cast<size_t>(i)]));
    S.push_back(plan(PathIndexes[static_cast<size_t>(i + 1)]));
  }
  for (std::int32_t h = 1; h <= s.HoleCount; ++h) {
    const std::vector<std::int32_t>& indexes = HoleIndexes[static_cast<size_t>(h)];
    const auto q = static_cast<std::int32_t>(indexes.size()) - 1;
    // A hole without vertices is skipped: its row stays empty.
    if (q < 1) continue;
    s.HoleTable[static_cast<size_t>(h)][1] = e + 1;
    ++e;
    S.push_back(plan(indexes[1]));
    for (std::int32_t k = 2; k <= q; ++k) {
      e += 2;
      S.push_back(plan(indexes[static_cast<size_t>(k)]));
      S.push_back(plan(indexes[static_cast<size_t>(k)]));
    }
    --e;
    s.HoleTable[static_cast<size_t>(h)][2] = e;
    S.resize(static_cast<size_t>(e) + 1);
  }
  s.SegmentEndCount = e;

  Extents& bounds = s.VertexBounds;
  if (HullKind == 1) {
    Points.GetExtents(bounds.Min.X, bounds.Min.Y, bounds.Min.Z, bounds.Max.X, bounds.Max.Y,
                      bounds.Max.Z);
    bounds.Min.T = bounds.Max.T = 0;
  } else {
    ResetBounds(bounds);
  }

  // Kept vertices: inside or on a given hull (the code carries over when undecided).
  // The points that are no place are passed over before the hull test. They are
  // noted by number and sorted straight from the list into the core's order: a copy
  // in list order first would be 32 MB of fresh pages at a million points, sorted
  // into another table and dropped.
  const PointTable& stored = Points.StoredPoints();
  StatusProgress progress;
  if (HullKind == 1 && !finite_points) {
    // Every point is a place and none lies outside: all are kept, the list's bounds
    // are theirs.
    if (!SortSetupVertices(s, stored, AllPointCount, nullptr, progress)) throw QuietWorkStopped{};
    return;
  }
  const PolygonLocator locator(hull, HullIndexCount);
  std::vector<std::int32_t> kept(1, 0);
  // The list's own bounds count the points left out too.
  Extents own;
  ResetBounds(own);
  // A point that is no place is passed over; an undecided place carries the previous
  // point's over.
  KeepByPlace(
      AllPointCount, TriangulationThreads(),
      [&](std::int32_t i, std::int16_t& code) -> const PointXyz* {
        const PointXyz& p = stored.Xyz(static_cast<size_t>(i));
        if (!AllFinite(p.X, p.Y, p.Z)) return nullptr;
        if (HullKind == 2) {
          const std::int16_t found = locator.Locate(p.X, p.Y);
          if (found != PolygonLocator::kUndecided) code = found;
        } else {
          code = 2;
        }
        return &p;
      },
      kept, own);
  if (HullKind == 2 || finite_points) bounds = own;
  if (AllPointCount >= kQuietItems) ReportQuietly(0);
  if (!SortSetupVertices(s, stored, static_cast<std::int32_t>(kept.size()) - 1, kept.data(), progress)) {
    throw QuietWorkStopped{};
  }
}

std::unique_ptr<TriangleMesh> Triangulator::GetTriangleMes_ASC() { return nullptr; }

std::unique_ptr<TriangleMesh> Triangulator::GetTriangleMesh() {
  LastErrorCode = ecNoErrors;
  // The call consumes the prepared vertices and constraints.
  if (consumed_) {
    LastErrorCode = ecMissingData;
    return nullptr;
  }
  auto mesh = std::make_unique<TriangleMesh>();
  MeshSink sink(*mesh);
  StatusProgress progress;
  const TriangulationOutcome outcome =
      stopped_ ? TriangulationOutcome{ecInterruptByUser, false} : BuildTriangulation(*setup_, progress, sink);
  LastErrorCode = outcome.code;
  if (LastErrorCode == ecNoErrors && dropped_) LastErrorCode = ecWrongFormat;
  if (outcome.code != ecMissingData) {
    consumed_ = true;
    // What the build did not take over goes with it: kept, a run stopped by Esc held a
    // copy of the survey's points (32 bytes a point) until the next triangulation.
    TriangulationSetup spent;
    spent.SettleTies = setup_->SettleTies;
    *setup_ = std::move(spent);
  }
  if (!outcome.has_mesh) return nullptr;
  return mesh;
}

}  // namespace mdv::terrain
