#pragma once
// The anisotropic mesher: a constrained triangulation of a point list and constraint
// polygons (csHull, csHole, csPath), refined by new vertices until the smallest angle
// of every triangle, measured in a metric built from TransformationList's keywords,
// reaches AngleBound (Grading on), or until the vertex budget MaxVert is spent.
// One object per call; the call runs to its end on the caller's thread.
//
// Keywords (upper-cased, not trimmed; anything else composes nothing): HSTRETCH,
// VSTRETCH, DSTRETCH, SINK, SWIRL, HLINE, VLINE, DLINE, CENTER, PERIMETER, LEFT,
// RIGHT, TOP, BOTTOM.
//
// Effects on the caller's objects: a hull that is not counter-clockwise is reversed
// in place; with Is3DTriangulation every constraint vertex within 0.001 of a point of
// Plist takes that point's X, Y and Z; the by-reference form turns an unset cCon into
// an empty collection and writes an AngleBound above 30 back as 30.
//
// The result is a new mesh in every case: the vertices from the constraints and the
// points (duplicates within 0.001 in X and Y dropped) and the new ones, triangles
// clockwise; with constraints it is re-indexed. LastErrorCode (the mesh's too):
// ecNoErrors; ecWrongFormat when points or constraint vertices with a NaN or infinite
// coordinate were left out; ecWrongConstraints when the budget did not reach to make
// every constraint segment an edge (the triangles touching the enclosing triangle are
// removed instead of the outside of the hull), when a constraint segment crossing an
// earlier one was left out, or when nothing was left inside the hull; ecMissingData
// when there is no triangle at all. Inconsistencies found in the working tables are
// shown as plain message boxes and the call goes on.
//
// Constraint items must be PointLists (Error 13 otherwise, 91 for Nothing), checked
// before anything is changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/collection.h"
#include "terrain/model/terrain_types.h"

namespace mdv::terrain {

class PointList;
class TriangleMesh;
namespace mesher {
class Mesher;
}

class AnisotropicTriangulator {
 public:
  AnisotropicTriangulator();
  ~AnisotropicTriangulator();
  AnisotropicTriangulator(const AnisotropicTriangulator&) = delete;
  AnisotropicTriangulator& operator=(const AnisotropicTriangulator&) = delete;

  // Stored for the caller; never read.
  cEnumModel Model = static_cast<cEnumModel>(0);

  // The mesher's transformation keywords (text items such as "PERIMETER"); an empty
  // collection made on first use, the same object afterwards.
  base::CollectionPtr TransformationList();
  void SetTransformationList(base::CollectionPtr list) { transformations_ = std::move(list); }

  // The ground a caller's surface lies on: when set and Is3DTriangulation is off, every
  // vertex of a result with constraints takes the elevation it gives at the vertex's
  // position (X, Y as given), new vertices included; a NaN leaves the vertex as it was.
  // Nothing of the caller's is snapped or changed for it.
  void SetGround(std::function<double(double X, double Y)> ground) { ground_ = std::move(ground); }

  // The mesher (above). cCon null counts as empty; AngleBound above 30 is used as 30.
  // Grading, MaxVert and AngleBound as described above; MaxVert counts the three
  // enclosing vertices, and input vertices always get a place.
  std::unique_ptr<TriangleMesh> GetTriangleMesh(const PointList& Plist,
                                                const base::Collection* cCon,
                                                bool Grading = false, std::int32_t MaxVert = 300,
                                                double AngleBound = 30,
                                                bool Is3DTriangulation = true);
  // The same with the caller's variables: a null cCon becomes a new empty collection,
  // AngleBound is written back capped at 30.
  std::unique_ptr<TriangleMesh> GetTriangleMesh(const PointList& Plist, base::CollectionPtr& cCon,
                                                bool Grading, std::int32_t MaxVert,
                                                double& AngleBound, bool Is3DTriangulation);

  // cExitCodes: 0 after a successful GetTriangleMesh, otherwise the failure's code.
  std::int32_t LastErrorCode() const { return last_error_code_; }
  void SetLastErrorCode(std::int32_t code) { last_error_code_ = code; }

  // What the last call could not do, as flags: a code says only that something failed,
  // a caller that words it for a user needs which.
  enum Shortfall : std::uint32_t {
    kBudgetSpent = 1,       // MaxVert reached before every constraint segment was an edge
    kLinesTooClose = 2,     // a missing segment piece too short to split (under 0.004)
    kCrossingLeftOut = 4,   // a constraint piece crossing an earlier one was left out
    kNothingInside = 8,     // no triangle was left (inside the hull)
    kNotFinite = 16,        // points or constraint vertices with no place were left out
    kInconsistent = 32,     // the working tables contradicted themselves (a message said where)
  };
  std::uint32_t Shortfalls() const { return shortfalls_; }

  // Where the messages of a call go: a plain box each when unset. A caller that words
  // the shortfalls itself takes them here.
  void SetMessages(std::function<void(const std::string&)> messages) { messages_ = std::move(messages); }

  // The working tables of the last call (tests).
  const mesher::Mesher& Tables() const { return *mesher_; }
  mesher::Mesher& Tables() { return *mesher_; }

 private:
  base::CollectionPtr transformations_;
  std::function<double(double, double)> ground_;
  std::function<void(const std::string&)> messages_;
  std::uint32_t shortfalls_ = 0;
  std::unique_ptr<mesher::Mesher> mesher_;
  std::int32_t last_error_code_ = 0;
};

}  // namespace mdv::terrain
