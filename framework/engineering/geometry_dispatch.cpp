// Geometry's late-bound member table, in interface order. Record arguments travel as
// CoordObject and BoxObject; by-reference outputs are written back into the caller's
// Variants.
#include <cmath>
#include <span>

#include "base/error.h"
#include "framework/engineering/geometry.h"

namespace mdv::framework {

namespace {

using base::HasArg;
using base::RequiredArg;
using base::Variant;
using Args = std::span<Variant>;

double D(Args a, size_t i) { return RequiredArg(a, i).ToDouble(); }
float S(Args a, size_t i) { return RequiredArg(a, i).ToSingle(); }
int16_t I(Args a, size_t i) { return RequiredArg(a, i).ToInteger(); }
// Gives a copy, so a member that changes its Coord needs the result stored back explicitly.
Coord C(Args a, size_t i) { return ToCoord(RequiredArg(a, i)); }

// A record output: written into the caller's CoordObject, or a new one.
void Put(Args a, size_t i, const Coord& c) {
  Variant& v = RequiredArg(a, i);
  // Filling the existing object lets every other holder of that record see the new values;
  // replacing the Variant would not.
  if (v.IsObject()) StoreCoord(v, c); else v = MakeCoord(c);
}
// Starting value for a record that the member may leave partly or wholly unset. An argument that
// is not yet an object starts as an empty Coord.
Coord Existing(Args a, size_t i) {
  const Variant& v = RequiredArg(a, i);
  return v.IsObject() ? ToCoord(v) : Coord{};
}

Matrix2 ReadMatrix(const Variant& v) {
  if (!v.IsArray()) throw base::Error(base::kErrTypeMismatch);
  // Row 0 and column 0 exist but stay zero; the four elements are read and used with subscripts 1
  // and 2, as in ProdMat.
  Matrix2 m{};
  for (int32_t i = 1; i <= 2; ++i) {
    for (int32_t j = 1; j <= 2; ++j) {
      const int32_t sub[2] = {i, j};
      m[static_cast<size_t>(i)][static_cast<size_t>(j)] = v.array().at(sub).ToSingle();
    }
  }
  return m;
}


// A late-bound array of Coord records by index (missing or empty elements give an
// empty Coord).
std::vector<Coord> ReadCoords(const Variant& v) {
  if (!v.IsArray()) throw base::Error(base::kErrTypeMismatch);
  const base::VariantArray& array = v.array();
  const int32_t lo = array.LBound(), hi = array.UBound();
  // Subscripts are kept, so element i of the caller's array is out[i]. An array 1 to 3 gives four
  // elements with an empty one at 0, and negative subscripts are dropped. The result has at least
  // one element, even for a negative upper bound.
  std::vector<Coord> out(static_cast<size_t>(hi < 0 ? 0 : hi) + 1);
  for (int32_t i = lo < 0 ? 0 : lo; i <= hi; ++i) {
    const Variant& e = array.at(i);
    if (e.IsObject()) out[static_cast<size_t>(i)] = ToCoord(e);
  }
  return out;
}

// An array 0..n of new Coord records.
Variant CoordArray(const std::vector<Coord>& coords) {
  base::VariantArray array = base::VariantArray::Vector(
      base::VarKind::Variant, 0, static_cast<int32_t>(coords.size()) - 1);
  for (size_t i = 0; i < coords.size(); ++i) array.Set(static_cast<int32_t>(i), MakeCoord(coords[i]));
  return Variant(std::move(array));
}

std::vector<double> ReadDoubles(const Variant& v) {
  if (!v.IsArray()) throw base::Error(base::kErrTypeMismatch);
  const base::VariantArray& array = v.array();
  const int32_t hi = array.UBound();
  // Uses the same subscript rule as ReadCoords, with 0.0 in places the array does not cover. Here,
  // though, every element must convert to a number; none is skipped for being of another kind.
  std::vector<double> out(static_cast<size_t>(hi < 0 ? 0 : hi) + 1, 0.0);
  for (int32_t i = array.LBound() < 0 ? 0 : array.LBound(); i <= hi; ++i) {
    out[static_cast<size_t>(i)] = array.at(i).ToDouble();
  }
  return out;
}

// Writes several double outputs starting at argument `first`.
void Out(Args a, size_t first, std::initializer_list<double> values) {
  // The values go to consecutive arguments, so their order must match the parameter order: a call
  // with first = 9 and four values fills 9 to 12.
  for (double v : values) RequiredArg(a, first++) = Variant(v);
}

std::vector<float> ReadSingles(const Variant& v) {
  if (!v.IsArray()) throw base::Error(base::kErrTypeMismatch);
  const base::VariantArray& array = v.array();
  const int32_t hi = array.UBound();
  std::vector<float> out(static_cast<size_t>(hi < 0 ? 0 : hi) + 1, 0.0f);
  for (int32_t i = array.LBound() < 0 ? 0 : array.LBound(); i <= hi; ++i) {
    out[static_cast<size_t>(i)] = array.at(i).ToSingle();
  }
  return out;
}

Variant SingleArray(const std::vector<float>& values) {
  // The lower bound is 0 and the element kind is Single, whatever the array passed in by the
  // caller looked like.
  base::VariantArray array = base::VariantArray::Vector(
      base::VarKind::Single, 0, static_cast<int32_t>(values.size()) - 1);
  for (size_t i = 0; i < values.size(); ++i) array.Set(static_cast<int32_t>(i), Variant(values[i]));
  return Variant(std::move(array));
}

}  // namespace

// Each row pairs a name with a lambda that converts the arguments, calls the C++ member on local
// values and then writes the outputs back. Because of that order, a member that throws normally
// leaves the caller's arguments alone; rows that must pass something back on failure catch and
// rethrow. Rows also differ in whether outputs are seeded from the caller, written under a
// condition, filled in place or replaced, and each difference is visible to the caller.
std::vector<base::DispatchMember<Geometry>> Geometry::Members() {
  constexpr base::InvokeKind M = base::InvokeKind::Method;
  using G = Geometry;
  return {
      {"RuotaSup", M,
       [](G&, Args a) {
         Variant& arr = RequiredArg(a, 0);
         std::vector<Coord> pts = ReadCoords(arr);
         RuotaSup(pts, I(a, 1), I(a, 2));
         // Element 0 is not written back. Elements that are not objects are skipped, since there
         // is no record to fill.
         for (int32_t i = 1; i < static_cast<int32_t>(pts.size()); ++i) {
           const Variant& e = arr.array().at(i);
           if (e.IsObject()) {
             // The array element is const here. The copied Variant refers to the same object, so
             // storing through it updates the record the array holds.
             Variant copy = e;
             StoreCoord(copy, pts[static_cast<size_t>(i)]);
           }
         }
         return Variant();
       }},
      {"CompareBoxes", M,
       [](G&, Args a) { return Variant(CompareBoxes(ToBox(RequiredArg(a, 0)), ToBox(RequiredArg(a, 1)))); }},
      {"Div", M, [](G&, Args a) { return Variant(Div(D(a, 0), D(a, 1))); }},
      {"orienta", M,
       [](G&, Args a) {
         const std::vector<Coord> v = ReadCoords(RequiredArg(a, 0));
         return Variant(orienta(v, I(a, 1), I(a, 2), I(a, 3)));
       }},
      {"Orientation", M,
       [](G&, Args a) { return Variant(Orientation(D(a, 0), D(a, 1), D(a, 2), D(a, 3))); }},
      {"CircleInTriangle", M,
       [](G&, Args a) {
         Variant& pc_arg = RequiredArg(a, 3);
         // The centre is seeded from the caller's record and stored back into it, whereas the
         // three touching points always become new records.
         Coord pc = pc_arg.IsObject() ? ToCoord(pc_arg) : Coord{};
         Coord q1, q2, q3;
         double r = 0;
         CircleInTriangle(C(a, 0), C(a, 1), C(a, 2), pc, r, q1, q2, q3);
         if (pc_arg.IsObject()) StoreCoord(pc_arg, pc); else pc_arg = MakeCoord(pc);
         RequiredArg(a, 4) = Variant(r);
         RequiredArg(a, 5) = MakeCoord(q1);
         RequiredArg(a, 6) = MakeCoord(q2);
         RequiredArg(a, 7) = MakeCoord(q3);
         return Variant();
       }},
      {"cAngle2", M,
       [](G&, Args a) { return Variant(cAngle2(D(a, 0), D(a, 1), D(a, 2), D(a, 3))); }},
      {"OffsetLine", M,
       [](G&, Args a) {
         const int16_t nv = I(a, 1);
         // Too few vertices ends the call before the other arguments are even converted, so the
         // output array and the distance stay as they were.
         if (nv < 2) return Variant(false);
         const std::vector<Coord> vert = ReadCoords(RequiredArg(a, 0));
         std::vector<Coord> out;
         double dim = D(a, 3);
         bool ok = false;
         try {
           ok = OffsetLine(vert, nv, out, dim, I(a, 4));
         } catch (...) {
           // The distance is an in-out argument and goes back even when the member fails. The
           // output array is replaced only after a normal return, though also when that return is
           // false.
           RequiredArg(a, 3) = Variant(dim);
           throw;
         }
         RequiredArg(a, 3) = Variant(dim);
         RequiredArg(a, 2) = CoordArray(out);
         return Variant(ok);
       }},
      {"PointSide", M, [](G&, Args a) { return Variant(PointSide(C(a, 0), C(a, 1), C(a, 2))); }},
      {"QuickSort3", M,
       [](G&, Args a) {
         // These are the first and last rows to sort, both inclusive.
         const int32_t top = RequiredArg(a, 0).ToLong(), bottom = RequiredArg(a, 1).ToLong();
         Variant& arr = RequiredArg(a, 2);
         if (!arr.IsArray() || arr.array().rank() != 2) throw base::Error(base::kErrTypeMismatch);
         base::VariantArray& t = arr.array();
         if (bottom <= top) return Variant();
         // Runs after the empty-range exit, so a range with nothing to sort is accepted whatever
         // the array's bounds. Otherwise rows top to bottom and columns 1 to 3 must all exist
         // before anything is copied.
         if (t.LBound(1) > top || t.UBound(1) < bottom || t.LBound(2) > 1 || t.UBound(2) < 3) {
           throw base::Error(base::kErrSubscript);
         }
         // Rows top..bottom, columns 0..3, copied row-major and back.
         const size_t rows = static_cast<size_t>(bottom) + 1;
         std::vector<double> table(rows * 4, 0.0);
         for (int32_t r = top; r <= bottom; ++r) {
           for (int32_t c = 1; c <= 3; ++c) {
             const int32_t sub[2] = {r, c};
             // The row stride is 4, matching the last argument of QuickSort3: row 2, column 3 is
             // at 2 * 4 + 3 = 11. Keeping the caller's row numbers means top and bottom can be
             // passed on unchanged.
             table[static_cast<size_t>(r) * 4 + static_cast<size_t>(c)] = t.at(sub).ToDouble();
           }
         }
         QuickSort3(top, bottom, table, 4);
         // Writes back the sorted rows and columns 1 to 3 alone; a column 0 or further columns in
         // the caller's array do not move with their row.
         for (int32_t r = top; r <= bottom; ++r) {
           for (int32_t c = 1; c <= 3; ++c) {
             const int32_t sub[2] = {r, c};
             t.Set(sub, Variant(table[static_cast<size_t>(r) * 4 + static_cast<size_t>(c)]));
           }
         }
         return Variant();
       }},
      {"BezierG", M,
       [](G&, Args a) {
         // An argument that is not an array yet starts as one empty element, so a first call can
         // pass an unset variable.
         std::vector<Coord> ret = RequiredArg(a, 8).IsArray() ? ReadCoords(RequiredArg(a, 8)) : std::vector<Coord>(1);
         int16_t nr = I(a, 9);
         // Drops spare elements after the count: with nr = 4 and an array 0 to 10, elements 0 to 4
         // are kept. This has to happen before the call, which receives the vector and the count
         // together.
         if (nr >= 0 && ret.size() > static_cast<size_t>(nr) + 1) ret.resize(static_cast<size_t>(nr) + 1);
         BezierG(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), ret, nr);
         RequiredArg(a, 8) = CoordArray(ret);
         RequiredArg(a, 9) = Variant(nr);
         return Variant();
       }},
      {"Quota2Linee", M,
       [](G&, Args a) {
         const std::vector<Coord> vert = ReadCoords(RequiredArg(a, 1));
         std::vector<Coord> out;
         int16_t n = 0;
         try {
           // The scalar arguments are converted inside the try, so a bad one also resets the
           // outputs.
           Quota2Linee(I(a, 0), vert, I(a, 2), S(a, 3), out, n);
         } catch (...) {
           // On failure the caller gets an array holding one empty record and a count of 0, not
           // the results of an earlier call, and then the error itself.
           RequiredArg(a, 4) = CoordArray(std::vector<Coord>(1));
           RequiredArg(a, 5) = Variant(int16_t{0});
           throw;
         }
         RequiredArg(a, 4) = CoordArray(out);
         RequiredArg(a, 5) = Variant(n);
         return Variant();
       }},
      {"cSub", M, [](G&, Args a) { return MakeCoord(cSub(C(a, 0), C(a, 1))); }},
      {"cAdd", M, [](G&, Args a) { return MakeCoord(cAdd(C(a, 0), C(a, 1))); }},
      {"cMult", M, [](G&, Args a) { return MakeCoord(cMult(C(a, 0), C(a, 1))); }},
      {"cDiv", M, [](G&, Args a) { return MakeCoord(cDiv(C(a, 0), C(a, 1))); }},
      {"max", M, [](G&, Args a) { return max(RequiredArg(a, 0), RequiredArg(a, 1)); }},
      {"MinS", M, [](G&, Args a) { return MinS(RequiredArg(a, 0), RequiredArg(a, 1)); }},
      {"MaxS", M, [](G&, Args a) { return Variant(MaxS(S(a, 0), S(a, 1))); }},
      {"Min", M, [](G&, Args a) { return Min(RequiredArg(a, 0), RequiredArg(a, 1)); }},
      {"GenHandle", M, [](G&, Args) { return Variant(GenHandle()); }},
      {"GetRGB", M,
       [](G&, Args a) {
         int32_t r = 0, g = 0, b = 0;
         GetRGB(RequiredArg(a, 0).ToLong(), r, g, b);
         RequiredArg(a, 1) = Variant(r);
         RequiredArg(a, 2) = Variant(g);
         RequiredArg(a, 3) = Variant(b);
         return Variant();
       }},
      {"InvertRGB", M, [](G&, Args a) { return Variant(InvertRGB(RequiredArg(a, 0).ToLong())); }},
      {"InterCerchioRetta", M,
       [](G&, Args a) {
         Variant& i1 = RequiredArg(a, 4);
         Variant& i2 = RequiredArg(a, 5);
         Coord c1 = i1.IsObject() ? ToCoord(i1) : Coord{};
         Coord c2 = i2.IsObject() ? ToCoord(i2) : Coord{};
         const int16_t n = InterCerchioRetta(C(a, 0), D(a, 1), C(a, 2), C(a, 3), c1, c2);
         // With no crossing the caller's two arguments keep their contents and kind. With a
         // tangent both are written, as the member fills both.
         if (n > 0) {
           if (i1.IsObject()) StoreCoord(i1, c1); else i1 = MakeCoord(c1);
           if (i2.IsObject()) StoreCoord(i2, c2); else i2 = MakeCoord(c2);
         }
         return Variant(n);
       }},
      {"CircumCircle", M,
       [](G&, Args a) {
         double xc = 0, yc = 0, r = 0;
         const bool inside = CircumCircle(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5),
                                          D(a, 6), D(a, 7), xc, yc, r);
         // Arguments 3, 5 and 7 are the three y values, and this is the same test and tolerance as
         // the early exit in CircumCircle. The locals start at 0, so writing them after that exit
         // would wipe the caller's centre and radius. The returned false cannot be used instead,
         // because it also means a point outside a valid circle.
         const bool written = !(std::fabs(D(a, 3) - D(a, 5)) < 0.0000001 &&
                                std::fabs(D(a, 5) - D(a, 7)) < 0.0000001);
         if (written) {
           RequiredArg(a, 8) = Variant(xc);
           RequiredArg(a, 9) = Variant(yc);
           RequiredArg(a, 10) = Variant(r);
         }
         return Variant(inside);
       }},
      {"AreaEx", M,
       [](G&, Args a) {
         // All four are in-out: the caller's values go in as starting values, so they must be set
         // to something numeric before the first call.
         double sup = D(a, 4), perim = D(a, 5), se = D(a, 6), sn = D(a, 7);
         AreaEx(D(a, 0), D(a, 1), D(a, 2), D(a, 3), sup, perim, se, sn);
         RequiredArg(a, 4) = Variant(sup);
         RequiredArg(a, 5) = Variant(perim);
         RequiredArg(a, 6) = Variant(se);
         RequiredArg(a, 7) = Variant(sn);
         return Variant();
       }},
      {"GetMisureArco3P", M,
       [](G&, Args a) {
         // The member sets just x and Y of v1 and v2, so these are seeded to carry the caller's
         // other fields through. The other two points are assigned whole and need no seed.
         Coord v1 = Existing(a, 5), v2 = Existing(a, 6), ca, cb;
         double h = 0, l = 0;
         GetMisureArco3P(D(a, 0), D(a, 1), S(a, 2), S(a, 3), S(a, 4), v1, v2, ca, cb, h, l);
         Put(a, 5, v1);
         Put(a, 6, v2);
         Put(a, 7, ca);
         Put(a, 8, cb);
         RequiredArg(a, 9) = Variant(h);
         RequiredArg(a, 10) = Variant(l);
         return Variant();
       }},
      {"RetriveMline", M,
       [](G&, Args a) {
         const std::vector<Coord> vert = ReadCoords(RequiredArg(a, 0));
         Variant& out = RequiredArg(a, 3);
         // The output must already be an array, since its present contents are the member's
         // starting point.
         std::vector<Coord> v1 = ReadCoords(out);
         // Snapshot for finding what the member changed. An element that did not change keeps its
         // own object, so other references to it stay connected; a changed one is replaced by a
         // new record, and element 0 is not compared.
         const std::vector<Coord> before = v1;
         RetriveMline(vert, I(a, 1), D(a, 2), v1);
         for (size_t i = 1; i < v1.size(); ++i) {
           const Coord& c = v1[i];
           const Coord& b = before[i];
           if (c.x != b.x || c.Y != b.Y || c.Nome != b.Nome || c.z != b.z) {
             out.array().Set(static_cast<int32_t>(i), MakeCoord(c));
           }
         }
         return Variant();
       }},
      {"PoligonArea", M,
       [](G&, Args a) {
         const std::vector<Coord> v = ReadCoords(RequiredArg(a, 0));
         return Variant(PoligonArea(v, I(a, 1)));
       }},
      {"ArcCos", M, [](G&, Args a) { return Variant(ArcCos(D(a, 0))); }},
      {"AreaArco", M, [](G&, Args a) { return Variant(AreaArco(S(a, 0), S(a, 1))); }},
      {"CalcolaArco3P", M,
       [](G&, Args a) {
         // Seeded because the member stops early when the points lie on one line and skips steps
         // that fail. The caller then gets back its own radius and angles, so unchanged values are
         // the one sign that no arc was found.
         Coord pa = Existing(a, 3);
         float r = S(a, 4), s = S(a, 5), e = S(a, 6);
         CalcolaArco3P(C(a, 0), C(a, 1), C(a, 2), pa, r, s, e);
         Put(a, 3, pa);
         RequiredArg(a, 4) = Variant(r);
         RequiredArg(a, 5) = Variant(s);
         RequiredArg(a, 6) = Variant(e);
         return Variant();
       }},
      {"CalcolaArco2P", M,
       [](G&, Args a) {
         // CAngolo, called inside the member, takes this point by reference, so it is stored back
         // into the caller's record like an output.
         Coord p2 = C(a, 1);
         float r = S(a, 3), ang = S(a, 4), s = S(a, 5), e = S(a, 6);
         CalcolaArco2P(C(a, 0), p2, C(a, 2), r, ang, s, e);
         StoreCoord(RequiredArg(a, 1), p2);
         RequiredArg(a, 3) = Variant(r);
         RequiredArg(a, 4) = Variant(ang);
         RequiredArg(a, 5) = Variant(s);
         RequiredArg(a, 6) = Variant(e);
         return Variant();
       }},
      {"CircleArea", M, [](G&, Args a) { return Variant(CircleArea(S(a, 0))); }},
      {"CircleCirconferenza", M,
       [](G&, Args a) { return Variant(CircleCirconferenza(D(a, 0), D(a, 1), S(a, 2))); }},
      {"DrawArco3P", M, [](G&, Args) { return Variant(); }},
      {"Circle2Line", M,
       [](G&, Args a) {
         float aspect = S(a, 5);
         std::vector<Coord> out;
         int16_t n = 0;
         Circle2Line(D(a, 0), D(a, 1), S(a, 2), S(a, 3), S(a, 4), aspect, out, n);
         // The aspect goes back because a 0 is turned into 1. The count is the last subscript in
         // use, not the array length: element 0 is a filler, so n = 32 comes with an array 0 to
         // 32.
         RequiredArg(a, 5) = Variant(aspect);
         RequiredArg(a, 6) = CoordArray(out);
         RequiredArg(a, 7) = Variant(n);
         return Variant();
       }},
      {"Perpend2", M,
       [](G&, Args a) { return MakeCoord(Perpend2(C(a, 0), C(a, 1), C(a, 2), D(a, 3))); }},
      {"Perpend3", M, [](G&, Args a) { return MakeCoord(Perpend3(C(a, 0), C(a, 1), C(a, 2))); }},
      {"QuickSort", M,
       [](G&, Args a) {
         const int32_t top = RequiredArg(a, 0).ToLong(), bottom = RequiredArg(a, 1).ToLong();
         Variant& arr = RequiredArg(a, 2);
         if (!arr.IsArray()) throw base::Error(base::kErrTypeMismatch);
         // An empty or reversed range is not an error, even with a negative start, because this
         // exit comes before the subscript check.
         if (bottom <= top) return Variant();
         if (top < 0) throw base::Error(base::kErrSubscript);
         std::vector<int16_t> v(static_cast<size_t>(bottom) + 1);
         // The whole range is converted to 16-bit integers before anything is written, so a
         // failing element leaves the caller's array as it was. Subscripts match the caller's;
         // places below top are zeros that are neither sorted nor copied back.
         for (int32_t i = top; i <= bottom; ++i) v[static_cast<size_t>(i)] = arr.array().at(i).ToInteger();
         QuickSort(top, bottom, v);
         for (int32_t i = top; i <= bottom; ++i) arr.array().Set(i, Variant(v[static_cast<size_t>(i)]));
         return Variant();
       }},
      {"QuickSortD", M,
       [](G&, Args a) {
         const int32_t top = RequiredArg(a, 0).ToLong(), bottom = RequiredArg(a, 1).ToLong();
         Variant& arr = RequiredArg(a, 2);
         if (!arr.IsArray()) throw base::Error(base::kErrTypeMismatch);
         if (bottom <= top) return Variant();
         if (top < 0) throw base::Error(base::kErrSubscript);
         std::vector<double> v(static_cast<size_t>(bottom) + 1);
         // Works as in QuickSort, but through doubles, so fractions and large values survive the
         // round trip.
         for (int32_t i = top; i <= bottom; ++i) v[static_cast<size_t>(i)] = arr.array().at(i).ToDouble();
         QuickSortD(top, bottom, v);
         for (int32_t i = top; i <= bottom; ++i) arr.array().Set(i, Variant(v[static_cast<size_t>(i)]));
         return Variant();
       }},
      {"Swap", M,
       [](G&, Args a) {
         // The Variants themselves are exchanged, so each value's kind moves with it.
         Swap(RequiredArg(a, 0), RequiredArg(a, 1));
         return Variant();
       }},
      {"An360", M, [](G&, Args a) { return Variant(An360(S(a, 0))); }},
      {"An400", M, [](G&, Args a) { return Variant(An400(S(a, 0))); }},
      {"CAngolo", M,
       [](G&, Args a) {
         Coord p2 = C(a, 1);
         const float r = CAngolo(C(a, 0), p2, C(a, 2));
         // The member may change p2, so the caller's record is updated along with the returned
         // angle.
         StoreCoord(RequiredArg(a, 1), p2);
         return Variant(r);
       }},
      {"Atn2", M,
       [](G&, Args a) {
         double y = D(a, 1);
         const double before = y;
         const float r = Atn2(D(a, 0), y);
         // A Y of 0 comes back as 1e-9. A number that did not change is not rewritten, so an
         // argument holding an integer does not turn into a double.
         if (y != before) RequiredArg(a, 1) = Variant(y);
         return Variant(r);
       }},
      {"LineAngle", M, [](G&, Args a) { return Variant(LineAngle(C(a, 0), C(a, 1))); }},
      {"LineAngleDistance", M,
       [](G&, Args a) {
         float angle = 0, dist = 0;
         LineAngleDistance(S(a, 0), S(a, 1), S(a, 2), S(a, 3), angle, dist);
         RequiredArg(a, 4) = Variant(angle);
         RequiredArg(a, 5) = Variant(dist);
         return Variant();
       }},
      {"Ruota", M, [](G&, Args a) { return MakeCoord(Ruota(C(a, 0), S(a, 1))); }},
      {"Rad", M, [](G&, Args a) { return Variant(Rad(D(a, 0))); }},
      {"CircleIntersectRect", M,
       [](G&, Args a) {
         int16_t ret = HasArg(a, 3) ? I(a, 3) : int16_t{0};
         const bool meets = CircleIntersectRect(ToBox(RequiredArg(a, 0)), C(a, 1), D(a, 2), ret);
         RequiredArg(a, 3) = Variant(ret);
         return Variant(meets);
       }},
      {"MidLine", M, [](G&, Args a) { return MakeCoord(MidLine(C(a, 0), C(a, 1))); }},
      {"RedimLine", M,
       [](G&, Args a) {
         Coord p1 = C(a, 0), p2 = C(a, 1);
         RedimLine(p1, p2, D(a, 2), I(a, 3));
         // Both ends are stored, because which of them moves depends on the member and its last
         // argument. The caller must pass records, not expressions whose result is thrown away.
         StoreCoord(RequiredArg(a, 0), p1);
         StoreCoord(RequiredArg(a, 1), p2);
         return Variant();
       }},
      {"PntOnLine", M,
       [](G&, Args a) {
         return Variant(PntOnLine(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5)));
       }},
      {"CalcPerpend", M,
       [](G&, Args a) {
         return MakeCoord(CalcPerpend(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5)));
       }},
      {"Atan2", M, [](G&, Args a) { return Variant(Atan2(D(a, 0), D(a, 1))); }},
      {"Dist", M, [](G&, Args a) { return Variant(Dist(D(a, 0), D(a, 1), D(a, 2), D(a, 3))); }},
      {"dist3", M,
       [](G&, Args a) {
         return Variant(dist3(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5)));
       }},
      {"Distanza_Single", M,
       [](G&, Args a) { return Variant(Distanza_Single(S(a, 0), S(a, 1), S(a, 2), S(a, 3))); }},
      {"Distanza_Int", M,
       [](G&, Args a) { return Variant(Distanza_Int(I(a, 0), I(a, 1), I(a, 2), I(a, 3))); }},
      {"INSIDEP", M,
       [](G& g, Args a) {
         Variant& arr = RequiredArg(a, 0);
         std::vector<Coord> apex = ReadCoords(arr);
         const int16_t n = I(a, 1);
         // The member takes the vertex list by reference, and element n is the one watched for a
         // change. The bounds test avoids reading past the list when n is negative or too large.
         const Coord before = n >= 0 && static_cast<size_t>(n) < apex.size() ? apex[static_cast<size_t>(n)] : Coord{};
         // This row uses the Geometry instance; the other rows call through the class and ignore
         // their first parameter.
         const int16_t r = g.INSIDEP(apex, n, D(a, 2), D(a, 3));
         if (n >= 2) {
           const Coord& now = apex[static_cast<size_t>(n)];
           if (now.x != before.x || now.Y != before.Y || now.Nome != before.Nome || now.z != before.z) {
             // A changed element is replaced by a new record instead of being filled in place, so
             // a record shared with another subscript is not altered there.
             arr.array().Set(n, MakeCoord(now));
           }
         }
         return Variant(r);
       }},
      {"LINE_DISTANCE", M,
       [](G&, Args a) {
         return Variant(LINE_DISTANCE(C(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4)));
       }},
      {"Coefficente_Angolare", M,
       [](G&, Args a) {
         double sx = 0, sy = 0, st = 0;
         Coefficente_Angolare(D(a, 0), D(a, 1), D(a, 2), D(a, 3), sx, sy, st);
         RequiredArg(a, 4) = Variant(sx);
         RequiredArg(a, 5) = Variant(sy);
         RequiredArg(a, 6) = Variant(st);
         return Variant();
       }},
      {"Coefficenti", M,
       [](G&, Args a) {
         double ca = 0, cb = 0, cc = 0;
         Coefficenti(D(a, 0), D(a, 1), D(a, 2), D(a, 3), ca, cb, cc);
         RequiredArg(a, 4) = Variant(ca);
         RequiredArg(a, 5) = Variant(cb);
         RequiredArg(a, 6) = Variant(cc);
         return Variant();
       }},
      {"Get_x", M,
       [](G&, Args a) { return Variant(Get_x(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4))); }},
      {"GetX_Extend", M,
       [](G&, Args a) {
         return Variant(GetX_Extend(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4)));
       }},
      {"Get_y", M,
       [](G&, Args a) { return Variant(Get_y(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4))); }},
      {"Intersez", M,
       [](G&, Args a) {
         double rx = D(a, 8), ry = D(a, 9);
         int16_t r = 0;
         try {
           r = Intersez(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7),
                        rx, ry);
         } catch (...) {
           // The crossing coordinates go back even on failure, holding either the caller's own
           // values or whatever the member had set by then.
           RequiredArg(a, 8) = Variant(rx);
           RequiredArg(a, 9) = Variant(ry);
           throw;
         }
         RequiredArg(a, 8) = Variant(rx);
         RequiredArg(a, 9) = Variant(ry);
         return Variant(r);
       }},
      {"Ipotenusa", M, [](G&, Args a) { return Variant(Ipotenusa(D(a, 0), D(a, 1), D(a, 2))); }},
      {"Line1", M,
       [](G&, Args a) {
         const std::shared_ptr<base::Object> f = RequiredArg(a, 0).ToObject();
         // Line1 takes a reference, so an unset object has to be refused before it is
         // dereferenced.
         if (!f) throw base::Error(base::kErrObjectNotSet);
         Line1(*f, D(a, 1), D(a, 2), D(a, 3), D(a, 4));
         return Variant();
       }},
      {"LINE_INTERSECTION", M,
       [](G&, Args a) {
         double xi = 0, yi = 0;
         const bool parallel = LINE_INTERSECTION(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4),
                                                 D(a, 5), D(a, 6), D(a, 7), xi, yi);
         // For parallel lines the caller's coordinates are kept; the locals still start at 0 and
         // would otherwise overwrite them.
         if (!parallel) {
           RequiredArg(a, 8) = Variant(xi);
           RequiredArg(a, 9) = Variant(yi);
         }
         return Variant(parallel);
       }},
      {"SEGMENT_INTERSECT", M,
       [](G&, Args a) {
         return Variant(SEGMENT_INTERSECT(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5),
                                          D(a, 6), D(a, 7)));
       }},
      {"ConvStr", M,
       [](G&, Args a) {
         // An omitted argument is passed on as an explicit missing marker, so the member can tell
         // it from an empty value.
         return Variant(ConvStr(RequiredArg(a, 0), HasArg(a, 1) ? a[1] : Variant::Missing()));
       }},
      {"InsertPt", M,
       [](G&, Args a) {
         int16_t np = I(a, 0);
         const int16_t old_np = np;
         std::vector<float> x = ReadSingles(RequiredArg(a, 1));
         std::vector<float> y = ReadSingles(RequiredArg(a, 2));
         int16_t jk = HasArg(a, 5) ? I(a, 5) : int16_t{0};
         InsertPt(np, x, y, S(a, 3), S(a, 4), jk);
         // A changed count is the sign that a point went in. Without one, the caller's arrays keep
         // their bounds and element kind; with one, both are replaced by Single arrays starting at
         // 0.
         if (np != old_np) {
           RequiredArg(a, 0) = Variant(np);
           RequiredArg(a, 1) = SingleArray(x);
           RequiredArg(a, 2) = SingleArray(y);
           RequiredArg(a, 5) = Variant(jk);
         }
         return Variant();
       }},
      {"ProdMat", M,
       [](G&, Args a) {
         // Both factors are copied before the product is formed, so a caller may pass the same
         // array as factor and result and still get the true product. A direct C++ call to ProdMat
         // with shared matrices does not have this property.
         const Matrix2 x = ReadMatrix(RequiredArg(a, 0));
         const Matrix2 y = ReadMatrix(RequiredArg(a, 1));
         Variant& out = RequiredArg(a, 2);
         // The old values are cleared by the product, but reading them first checks that the
         // output is an array whose four elements exist and convert.
         Matrix2 c = ReadMatrix(out);
         ProdMat(x, y, c);
         for (int32_t i = 1; i <= 2; ++i) {
           for (int32_t j = 1; j <= 2; ++j) {
             const int32_t sub[2] = {i, j};
             out.array().Set(sub, Variant(c[static_cast<size_t>(i)][static_cast<size_t>(j)]));
           }
         }
         return Variant();
       }},
      {"CsinCcos", M,
       [](G&, Args a) {
         // The Variants are handed over directly so that the member decides their kind, whole
         // number or double.
         CsinCcos(D(a, 0), RequiredArg(a, 1), RequiredArg(a, 2));
         return Variant();
       }},
      {"CalcolaAngolo", M,
       [](G&, Args a) { return Variant(CalcolaAngolo(C(a, 0), C(a, 1), C(a, 2))); }},
      {"Intersezionirette", M,
       [](G&, Args a) {
         // The crossing point is seeded from the caller, so it survives if the member leaves it
         // unset; the two parameters after it start at 0.
         float px = S(a, 8), py = S(a, 9), r = 0, s = 0;
         Intersezionirette(S(a, 0), S(a, 1), S(a, 2), S(a, 3), S(a, 4), S(a, 5), S(a, 6),
                           S(a, 7), px, py, r, s);
         RequiredArg(a, 8) = Variant(px);
         RequiredArg(a, 9) = Variant(py);
         RequiredArg(a, 10) = Variant(r);
         RequiredArg(a, 11) = Variant(s);
         return Variant();
       }},
      {"polygon_centroid_3d", M,
       [](G&, Args a) {
         const std::vector<double> x = ReadDoubles(RequiredArg(a, 1));
         const std::vector<double> y = ReadDoubles(RequiredArg(a, 2));
         const std::vector<double> z = ReadDoubles(RequiredArg(a, 3));
         double cx = 0, cy = 0, cz = 0;
         try {
           polygon_centroid_3d(D(a, 0), x, y, z, cx, cy, cz);
         } catch (...) {
           // On failure the centroid is set to zero before the error goes on. The arrays are read
           // before the try, so an argument that is not an array leaves the outputs alone.
           Out(a, 4, {0.0, 0.0, 0.0});
           throw;
         }
         Out(a, 4, {cx, cy, cz});
         return Variant();
       }},
      {"triangle_area_3d", M,
       [](G&, Args a) {
         double area = 0;
         triangle_area_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), area);
         Out(a, 9, {area});
         return Variant();
       }},
      {"cross_3d", M,
       [](G&, Args a) {
         double x = 0, y = 0, z = 0;
         cross_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), x, y, z);
         Out(a, 6, {x, y, z});
         return Variant();
       }},
      {"enorm_3d", M, [](G&, Args a) { return Variant(enorm_3d(D(a, 0), D(a, 1), D(a, 2))); }},
      {"line_seg_contains_point_3D", M,
       [](G&, Args a) {
         double u = 0, v = 0;
         line_seg_contains_point_3D(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), u, v);
         Out(a, 9, {u, v});
         return Variant();
       }},
      {"line_seg_point_dist_3d", M,
       [](G&, Args a) {
         double d = 0;
         line_seg_point_dist_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), d);
         Out(a, 9, {d});
         return Variant();
       }},
      {"enorm0_3d", M,
       [](G&, Args a) { return Variant(enorm0_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5))); }},
      {"line_seg_contains_point_2d", M,
       [](G&, Args a) {
         double u = 0, v = 0;
         line_seg_contains_point_2d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), u, v);
         Out(a, 6, {u, v});
         return Variant();
       }},
      {"plane_exp2imp_3d", M,
       [](G&, Args a) {
         double pa = 0, pb = 0, pc = 0, pd = 0;
         plane_exp2imp_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), pa, pb, pc, pd);
         Out(a, 9, {pa, pb, pc, pd});
         return Variant();
       }},
      {"plane_exp2norm_3d", M,
       [](G&, Args a) {
         double xp = 0, yp = 0, zp = 0, xn = 0, yn = 0, zn = 0;
         const bool ok = plane_exp2norm_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), xp, yp, zp, xn, yn, zn);
         // Written whether or not the plane was found, so the caller must look at the returned
         // flag before using the point and normal.
         Out(a, 9, {xp, yp, zp, xn, yn, zn});
         return Variant(ok);
       }},
      {"plane_exp_normal_3d", M,
       [](G&, Args a) {
         double xn = 0, yn = 0, zn = 0;
         const bool ok = plane_exp_normal_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), xn, yn, zn);
         Out(a, 9, {xn, yn, zn});
         return Variant(ok);
       }},
      {"cross0_3d", M,
       [](G&, Args a) {
         double x = 0, y = 0, z = 0;
         cross0_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), x, y, z);
         Out(a, 9, {x, y, z});
         return Variant();
       }},
      {"plane_exp_point_dist_3d", M,
       [](G&, Args a) {
         // Seeded with the caller's distance when one was passed, so a member that does not set it
         // hands the same value back.
         double d = HasArg(a, 12) ? D(a, 12) : 0.0;
         plane_exp_point_dist_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), D(a, 9), D(a, 10), D(a, 11), d);
         Out(a, 12, {d});
         return Variant();
       }},
      {"plane_imp_point_dist_3d", M,
       [](G&, Args a) {
         double d = 0;
         const bool ok = plane_imp_point_dist_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), d);
         // A false return leaves the caller's distance untouched.
         if (ok) Out(a, 7, {d});
         return Variant(ok);
       }},
      {"plane_imp_triangle_int_3d", M,
       [](G&, Args a) {
         std::vector<double> x, y, z;
         int32_t n = 0;
         plane_imp_triangle_int_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), D(a, 9), D(a, 10), D(a, 11), D(a, 12), n, x, y, z);
         RequiredArg(a, 13) = Variant(n);
         // With no intersection points the count becomes 0 and the three arrays keep their old
         // contents, so callers must go by the count.
         if (n > 0) {
           Variant* outs[3] = {&RequiredArg(a, 14), &RequiredArg(a, 15), &RequiredArg(a, 16)};
           const std::vector<double>* vals[3] = {&x, &y, &z};
           for (int k = 0; k < 3; ++k) {
             // New arrays run from 1 to n, matching the member's vectors, whose element 0 is not
             // passed on.
             base::VariantArray arr = base::VariantArray::Vector(base::VarKind::Double, 1, n);
             for (int32_t i = 1; i <= n; ++i) arr.Set(i, Variant((*vals[k])[static_cast<size_t>(i)]));
             *outs[k] = Variant(std::move(arr));
           }
         }
         return Variant();
       }},
      {"plane_imp_triangle_near_3d", M,
       [](G&, Args a) {
         // Seven slots give subscripts 1 to 6, with 0 unused.
         std::vector<double> x(7), y(7), z(7);
         double d = 0;
         int32_t n = 0;
         plane_imp_triangle_near_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), D(a, 9), D(a, 10), D(a, 11), D(a, 12), d, n, x, y, z);
         Out(a, 13, {d});
         RequiredArg(a, 14) = Variant(n);
         for (int32_t i = 1; i <= n; ++i) {
           // Points go into the arrays the caller already holds, so these must be dimensioned for
           // n beforehand. The intersection row above differs, as it creates its own arrays.
           RequiredArg(a, 15).array().Set(i, Variant(x[static_cast<size_t>(i)]));
           RequiredArg(a, 16).array().Set(i, Variant(y[static_cast<size_t>(i)]));
           RequiredArg(a, 17).array().Set(i, Variant(z[static_cast<size_t>(i)]));
         }
         return Variant();
       }},
      {"plane_imp_line_seg_near_3d", M,
       [](G&, Args a) {
         double d = HasArg(a, 10) ? D(a, 10) : 0.0, xp = 0, yp = 0, zp = 0, xs = 0, ys = 0, zs = 0;
         const bool ok = plane_imp_line_seg_near_3d(D(a, 0), D(a, 1), D(a, 2), D(a, 3), D(a, 4), D(a, 5), D(a, 6), D(a, 7), D(a, 8), D(a, 9), d, xp, yp, zp, xs, ys, zs);
         // All seven outputs are written even when the result is false; the distance then falls
         // back to the caller's value if the member did not set it, and the points to 0.
         Out(a, 10, {d, xp, yp, zp, xs, ys, zs});
         return Variant(ok);
       }},
  };
}

}  // namespace mdv::framework
