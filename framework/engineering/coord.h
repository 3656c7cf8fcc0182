#pragma once
// The framework's named point and plan box, and the late-bound objects that carry
// them across Object calls (a record has no Variant kind of its own).

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"

namespace mdv::framework {

struct Coord {
  std::string Nome;
  double x = 0;
  double Y = 0;
  double z = 0;
};

// Lower-left (smallest x and Y) and upper-right corners; only x and Y are used.
struct Box {
  Coord Min;
  Coord max;
};

// A Coord late-bound: properties Nome, x, Y and z.
class CoordObject : public base::Dispatch<CoordObject> {
 public:
  CoordObject() = default;
  explicit CoordObject(Coord c) : value(std::move(c)) {}
  Coord value;
  static std::vector<base::DispatchMember<CoordObject>> Members();
};

// A Box late-bound: properties Min and max, each a CoordObject.
class BoxObject : public base::Dispatch<BoxObject> {
 public:
  BoxObject() = default;
  explicit BoxObject(const Box& b);
  std::shared_ptr<CoordObject> Min = std::make_shared<CoordObject>();
  std::shared_ptr<CoordObject> max = std::make_shared<CoordObject>();
  static std::vector<base::DispatchMember<BoxObject>> Members();
};

// The Coord an argument holds: Error 13 unless it is a CoordObject.
Coord ToCoord(const base::Variant& v);
Box ToBox(const base::Variant& v);
base::Variant MakeCoord(Coord c);
// Writes c into the CoordObject that `v` holds (a by-reference record argument).
void StoreCoord(base::Variant& v, const Coord& c);

}  // namespace mdv::framework
