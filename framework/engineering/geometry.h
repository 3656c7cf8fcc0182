#pragma once
// Geometry: stateless plane and space calculations for any program. Late-bound as
// "Geometry" with its members in interface order.
//
// Conventions: x grows east, Y up, counter-clockwise is positive; angles are degrees
// unless named otherwise. pi is the double nearest 3.14159265358979 (Atn2 uses
// 3.141592, Atan2 4*atan(1)). Single results are computed in double and narrowed;
// Integer results round half to even. Arithmetic that overflows raises Error 6, a
// division by zero Error 11 and an invalid argument Error 5, unless a member says it
// carries on.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/variant.h"
#include "framework/engineering/coord.h"

namespace mdv::framework {

inline constexpr double kGeometryPi = 3.14159265358979;

// A 2x2 matrix of singles, indices 1 and 2 (row, column); index 0 unused.
using Matrix2 = std::array<std::array<float, 3>, 3>;

class Geometry : public base::Dispatch<Geometry> {
 public:
  // --- small members ---
  static std::int16_t CompareBoxes(const Box& Box1, const Box& Box2);  // 0 apart, 1 inside, 2 overlap
  static double Div(double a, double B);                              // 0 when B is 0
  // Coordinate arithmetic on x and Y (Nome empty, z 0). cAdd returns the difference
  // p1 - p2, exactly as cSub: that is the interface's contract, kept as callers rely on it.
  static Coord cSub(const Coord& p1, const Coord& p2);
  static Coord cAdd(const Coord& p1, const Coord& p2);
  static Coord cMult(const Coord& p1, const Coord& p2);
  // A component whose division fails is 0.
  static Coord cDiv(const Coord& p1, const Coord& p2);
  // v1 when v1 > v2, else v2 (a tie gives v2).
  static base::Variant max(const base::Variant& v1, const base::Variant& v2);
  // v1 when v1 < v2, else v2 (a tie gives v2).
  static base::Variant MinS(const base::Variant& v1, const base::Variant& v2);
  static float MaxS(float v1, float v2);
  static base::Variant Min(const base::Variant& v1, const base::Variant& v2);
  // Uniform in -64000000..0.
  static std::int32_t GenHandle();
  // Blue = Rg / 65536, Green = the rest / 256, Red the rest (truncated divisions).
  static void GetRGB(std::int32_t Rg, std::int32_t& Red, std::int32_t& Green, std::int32_t& Blue);
  // The complement of the low 24 bits.
  static std::int32_t InvertRGB(std::int32_t Rg);
  static void Swap(base::Variant& v1, base::Variant& v2);
  // Grads to degrees and back through the factor 1.11111111111111; 0 stays 0.
  static float An360(float an);
  static float An400(float an);

  // --- angles, rotation, 2x2 matrices ---
  // Clockwise angle of (x, Y) from +x in -pi..pi with pi = 3.141592; a Y of 0 is set
  // to 1e-9 in the caller's variable first.
  static float Atn2(double x, double& Y);
  static double LineAngle(const Coord& p1, const Coord& p2);
  static void LineAngleDistance(float P1_X, float P1_Y, float P2_X, float P2_Y, float& Angle,
                                float& Dist);
  // Counter-clockwise about the origin; by exactly 0 a full copy, else Nome "" and z 0.
  static Coord Ruota(const Coord& p, float Angolo);
  // Degrees to radians, narrowed to single.
  static float Rad(double Angle);
  // The usual counter-clockwise arc tangent of Y over x, pi = 4*atan(1).
  static float Atan2(double Y, double x);
  // c = a.B on indices 1..2, written element by element into c (c may be a or B).
  static void ProdMat(const Matrix2& a, const Matrix2& B, Matrix2& c);
  // Exact integers at 0, pi/2, pi and 3pi/2 (pi = 3.14159265358979), else sin and cos.
  static void CsinCcos(double Caf, base::Variant& Csin, base::Variant& Ccos);
  // Angle at p1 of the triangle p1 p2 P3 in degrees, placed in the quadrant of p1->p2.
  static float CalcolaAngolo(const Coord& p1, const Coord& p2, const Coord& P3);

  // --- lines, distances and intersections ---
  // 0 off the line, 1 beyond P, 2 on the segment PQ, 3 beyond Q.
  static std::int16_t PntOnLine(double Px, double Py, double qx, double qy, double tx, double Ty);
  // Foot of the perpendicular from P on line M1M2, snapped to P, M1, M2 within 0.01;
  // the empty Coord when M1 = M2.
  static Coord CalcPerpend(double Xm1, double Ym1, double xm2, double ym2, double xp, double yp);
  static double Dist(double x1, double y1, double x2, double y2);
  static double dist3(double x1, double y1, double Z1, double x2, double y2, double Z2);
  static float Distanza_Single(float x1c, float y1c, float x2c, float y2c);
  // Error 6 when a difference or the rounded distance leaves the 16-bit range.
  static std::int16_t Distanza_Int(std::int16_t x1c, std::int16_t y1c, std::int16_t x2c,
                                   std::int16_t y2c);
  // Distance of p from the infinite line through (x1, y1) and (x2, y2).
  static double LINE_DISTANCE(const Coord& p, double x1, double y1, double x2, double y2);
  // CA*x + Cb*y + CC = 0 for the line through the points: from its axis intercepts
  // (CA = -y0, Cb = -x0, CC = x0*y0) when it has two distinct ones, otherwise (a line
  // through the origin or parallel to an axis) CA = y1 - y2, Cb = x2 - x1,
  // CC = x1*y2 - x2*y1. Two equal points give 0, 0, 0.
  static void Coefficenti(double x1, double y1, double x2, double y2, double& CA, double& Cb,
                          double& CC);
  // x of line AB at height dy (axis-parallel lines give the substitute value).
  static double Get_x(double Ax, double Ay, double bx, double By, double dy);
  // x of the point of line AB at distance BC beyond B; Error 11 for a vertical line.
  static double GetX_Extend(double Ax, double Ay, double bx, double By, double BC);
  // y of line AB at abscissa dx; never raises (a vertical line gives inf or NaN).
  static double Get_y(double Ax, double Ay, double bx, double By, double dx);
  // -1 when the lines of the two segments cross at (Rx, Ry) within both segments' y
  // ranges (a vertical segment: its own y range), 0 otherwise; Rx = Ry = 0 for
  // parallel lines.
  static std::int16_t Intersez(double x11, double y11, double x21, double y21, double x12,
                               double y12, double x22, double y22, double& Rx, double& Ry);
  static double Ipotenusa(double x, double Y, double z);  // always 0
  // True for parallel (or coincident) lines, Xi and Yi untouched; false with the
  // crossing written.
  static bool LINE_INTERSECTION(double x1, double y1, double x2, double y2, double X3, double Y3,
                                double X4, double Y4, double& Xi, double& Yi);
  // True when the closed segments meet; collinear segments when they overlap.
  static bool SEGMENT_INTERSECT(double x1, double y1, double x2, double y2, double X3, double Y3,
                                double X4, double Y4);
  // The crossing P of lines AB and CD with its parameters R on AB and S on CD;
  // parallel lines leave R = S = -1 and P untouched. Single precision: pass
  // coordinates relative to a nearby point and add it back to P; survey coordinates
  // as they stand (E 5e6) put P 0.2 m off.
  static void Intersezionirette(float Ax, float Ay, float bx, float By, float Cx, float Cy,
                                float dx, float dy, float& Px, float& Py, float& R, float& S);

  // --- perpendicular offsets, offset polylines, rotation of point sets ---
  // P3 moved by Dis perpendicular to line p1p2: east of a vertical line (p1 = p2
  // included), north of a horizontal one, else to the right of p1->p2.
  static Coord Perpend2(const Coord& p1, const Coord& p2, const Coord& P3, double Dis);
  // The foot of the perpendicular from P3 on line p1p2.
  static Coord Perpend3(const Coord& p1, const Coord& p2, const Coord& P3);
  // 1 on the side a positive Perpend2 moves to (and on the line), else -1.
  static std::int16_t PointSide(const Coord& v1, const Coord& v2, const Coord& p1);
  // v2(1..Nv) parallel to Vert(1..Nv) at OffDim * OffDir (OffDim keeps that product);
  // inner vertices where neighbouring offset lines cross; false for Nv < 2.
  static bool OffsetLine(std::span<const Coord> Vert, std::int16_t Nv, std::vector<Coord>& v2,
                         double& OffDim, std::int16_t OffDir);
  // v1(1..Nv), sized by the caller, parallel to Vert at Dm. Error 5 for Nv < 2.
  static void RetriveMline(std::span<const Coord> Vert, std::int16_t Nv, double Dm,
                           std::span<Coord> v1);
  // pt(1..) turned a degrees counter-clockwise about pt(v); only x and Y change.
  static void RuotaSup(std::span<Coord> pt, std::int16_t v, std::int16_t a);

  // --- segment resizing, raster lines, point insertion ---
  static Coord MidLine(const Coord& p1, const Coord& p2);
  // Operatore 0 sets the length to rLen keeping p1, 1 lengthens by rLen at p2, 2 at
  // p1; coincident points and other operators do nothing.
  static void RedimLine(Coord& p1, Coord& p2, double rLen, std::int16_t Operatore);
  // Step_ = max(|dx|, |dy|) + 1 and the steps dx / Step_, dy / Step_.
  static void Coefficente_Angolare(double x1, double y1, double x2, double y2, double& Step_x,
                                   double& Step_y, double& Step_);
  // Sets the raster line's points on F through its late-bound PSet(0, x, y, 0).
  static void Line1(base::Object& F, double x1, double y1, double x2, double y2);
  // Inserts (x1, y1) into the profile x(1..NP), Y(1..NP) ordered by x: first, last, or
  // after the nearest segment whose perpendicular foot lies on it (jk its index). When
  // no segment has its foot on it, the host shows "Error in InsertPt" and nothing changes.
  static void InsertPt(std::int16_t& NP, std::vector<float>& x, std::vector<float>& Y, float x1,
                       float y1, std::int16_t& jk);

  // --- orientation tests, angles between directions ---
  // The cross product of u and v with u's components rounded, reported as itself within
  // -250..250 and as +-1 beyond; positive counter-clockwise. Error 6 beyond 32 bits.
  static std::int32_t Orientation(double u1, double U2, double v1, double v2);
  // Orientation of v(Pnr) -> v(Qnr) and v(Pnr) -> v(Rnr); a missing point's
  // differences count 0 and an overflow gives 0: it never raises.
  static std::int32_t orienta(std::span<const Coord> v, std::int16_t Pnr, std::int16_t Qnr,
                              std::int16_t Rnr);
  // Direction of (x, Y) seen from (xOne, yOne) in degrees, in (-270, 90]: east 0, north
  // 90, west -180, south -90.
  static double cAngle2(double xOne, double yOne, double x, double Y);
  // Angle at p1 counter-clockwise from p1->p2 to p1->P3, 0 up to 360; p2.Y gains 0.01
  // in the caller's record when it equals p1.Y. 0 for coincident or collinear points.
  static float CAngolo(const Coord& p1, Coord& p2, const Coord& P3);

  // --- circles ---
  // Centre and radius of the circle through the three points (outputs untouched when
  // all three share a Y); true when (xp, yp) lies inside or on it. Error 11 for
  // collinear points on an oblique line.
  static bool CircumCircle(double xp, double yp, double x1, double y1, double x2, double y2,
                           double X3, double Y3, double& xc, double& yc, double& R);
  // The inscribed circle: centre into Pc.x and Pc.Y (untouched for a degenerate
  // triangle), radius R, touching points Q1 on p1p2, Q2 on p2P3, Q3 on P3p1.
  static void CircleInTriangle(const Coord& p1, const Coord& p2, const Coord& P3, Coord& Pc,
                               double& R, Coord& Q1, Coord& Q2, Coord& Q3);
  // Crossings of the circle with the line p1p2 into x and Y of Int1 and Int2: 0 none
  // (outputs untouched), 1 touching, 2 crossing. Error 11 when p1 = p2.
  static std::int16_t InterCerchioRetta(const Coord& Centro, double Rag, const Coord& p1,
                                        const Coord& p2, Coord& Int1, Coord& Int2);
  static double CircleArea(float R);                              // R^2 * pi
  static double CircleCirconferenza(double x, double Y, float R);  // R * 2pi; x, Y unused

  // --- polygons ---
  // Signed shoelace area of Vert(0..Nv-1), positive counter-clockwise; 0 for Nv <= 0.
  static double PoligonArea(std::span<const Coord> Vert, std::int16_t Nv);
  // Adds the edge (x, Y) -> (x1, y1) to the area Sup, perimeter Perim and first moments
  // Se (of y) and Sn (of x); the centroid of a closed run is (Sn / Sup, Se / Sup). The
  // result depends on the arguments alone: each edge's terms are exact and rounded once
  // into each total. A total is one double holding its loop's running sum (about N L for
  // the area, N^2 L / 2 for a moment, N the northing, L the perimeter so far), so a
  // closed polygon of area A is within about 2^-53 N L / A relative in area and
  // 2^-53 max(E, N)^2 L / A in its centroid.
  static void AreaEx(double x, double Y, double x1, double y1, double& Sup, double& Perim,
                     double& Se, double& Sn);

  // --- in-place quicksorts (32-bit indices; the middle-pivot partition, not stable) ---
  static void QuickSort(std::int32_t Top, std::int32_t Bottom, std::span<std::int16_t> Ar);
  static void QuickSortD(std::int32_t Top, std::int32_t Bottom, std::span<double> Ar);
  // Rows Top..Bottom of a row-major table (row r, column c at r * row_length + c, at
  // least 4 columns) by column 1, moving columns 1 to 3 only.
  static void QuickSort3(std::int32_t Top, std::int32_t Bottom, std::span<double> Ar,
                         std::size_t row_length);

  // --- arcs ---
  // The circle through p1, p2, P3: centre Pa, radius Raggio, and the directions of p1
  // and P3 from the centre, exchanged so the arc runs counter-clockwise from AngS to
  // AngE through p2. Steps that fail are skipped; collinear points change nothing.
  static void CalcolaArco3P(const Coord& p1, const Coord& p2, const Coord& P3, Coord& Pa,
                            float& Raggio, float& AngS, float& AngE);
  // The arc about p1 from the direction of p2 to P3: radius, CAngolo (which may raise
  // the caller's p2.Y by 0.01) and both directions measured clockwise from east.
  static void CalcolaArco2P(const Coord& p1, Coord& p2, const Coord& P3, float& Raggio,
                            float& Angolo, float& AngS, float& AngE);
  // End points v1, v2 (x and Y only), chord L, chord midpoint Cb, rise h and the
  // midpoint moved by h across the chord (CA) of the arc between |Sdeg| and |Edeg|.
  static void GetMisureArco3P(double xc, double yc, float Radius, float Sdeg, float Edeg,
                              Coord& v1, Coord& v2, Coord& CA, Coord& Cb, double& h, double& L);
  // Part of the interface; draws nothing and changes nothing.
  static void DrawArco3P(base::Object* PDraw, const Coord& p1, const Coord& p2, const Coord& P3);
  // The arc (on the ellipse of Aspect; 0 becomes 1 in the caller's variable) from Sdeg
  // counter-clockwise to Edeg as segments ArRet(1..nAr), two points each, in 0.1
  // radian steps; computed in doubles.
  static void Circle2Line(double xc, double yc, float Radius, float Sdeg, float Edeg,
                          float& Aspect, std::vector<Coord>& ArRet, std::int16_t& nAr);
  // Area of the circular segment of radius R and rise h; Error 11 or 5 for h >= 2R.
  static double AreaArco(float R, float h);
  // arctan(-x / sqrt(1 - x^2)) + pi/2; Error 11 at +-1, 5 beyond.
  static double ArcCos(double x);

  // --- point in polygon, circle against box, decimal text ---
  // Point against the polygon apex(0..napex-1) by the sum of the angles its edges
  // subtend: 0 undetermined (napex < 2), 1 outside, 2 on a vertex, 3 on an edge,
  // 4 inside. apex(napex) becomes a copy of apex(0) unless the point is a vertex.
  // The running sum lives in the object: calls on one object must not overlap.
  std::int16_t INSIDEP(std::span<Coord> apex, std::int16_t napex, double xpt, double ypt);
  // Whether the circle meets the box (touching is not meeting); Ret 1..9 names where
  // the box lies around the centre (9: over it).
  static bool CircleIntersectRect(const Box& Rx, const Coord& c, double Rag, std::int16_t& Ret);
  // D1 as text with "." and, when nl is given, exactly nl decimals (cut, not rounded;
  // at most 14 zeros added). Error 94 for Null, 5 for a negative nl.
  static std::string ConvStr(const base::Variant& D1,
                             const base::Variant& nl = base::Variant::Missing());

  // --- vectors, triangles, segments and planes in space ---
  static void cross_3d(double x1, double y1, double Z1, double x2, double y2, double Z2,
                       double& X3, double& Y3, double& Z3);
  // (P1 - P0) x (P2 - P0).
  static void cross0_3d(double X0, double y0, double Z0, double x1, double y1, double Z1,
                        double x2, double y2, double Z2, double& X3, double& Y3, double& Z3);
  static double enorm_3d(double x1, double y1, double Z1);
  static double enorm0_3d(double X0, double y0, double Z0, double x1, double y1, double Z1);
  static void triangle_area_3d(double x1, double y1, double Z1, double x2, double y2, double Z2,
                               double X3, double Y3, double Z3, double& area);
  // Area-weighted centroid of the fan from vertex n over x, Y, z (1..n); the outputs
  // are 0 and Error 6 follows when the fan has no area.
  static void polygon_centroid_3d(double n, std::span<const double> x, std::span<const double> Y,
                                  std::span<const double> z, double& Cx, double& Cy, double& CZ);
  // u: P3's parameter along P1P2; v: its distance from the line per segment length
  // (u 0.5 and v 0 or 1e38 for P1 = P2).
  static void line_seg_contains_point_3D(double x1, double y1, double Z1, double x2, double y2,
                                         double Z2, double X3, double Y3, double Z3, double& u,
                                         double& v);
  static void line_seg_contains_point_2d(double x1, double y1, double x2, double y2, double X3,
                                         double Y3, double& u, double& v);
  // Distance from (x, Y, z) to the closed segment P1P2.
  static void line_seg_point_dist_3d(double x1, double y1, double Z1, double x2, double y2,
                                     double Z2, double x, double Y, double z, double& Dist);
  // a x + B y + c z + D = 0 through the three points (all 0 for collinear points).
  static void plane_exp2imp_3d(double x1, double y1, double Z1, double x2, double y2, double Z2,
                               double X3, double Y3, double Z3, double& a, double& B, double& c,
                               double& D);
  // P1 and the unit normal; false (zero normal) for collinear points.
  static bool plane_exp2norm_3d(double x1, double y1, double Z1, double x2, double y2, double Z2,
                                double X3, double Y3, double Z3, double& xp, double& yp,
                                double& zp, double& xn, double& yn, double& zn);
  static bool plane_exp_normal_3d(double x1, double y1, double Z1, double x2, double y2,
                                  double Z2, double X3, double Y3, double Z3, double& xn,
                                  double& yn, double& zn);
  // Dist untouched for collinear points.
  static void plane_exp_point_dist_3d(double x1, double y1, double Z1, double x2, double y2,
                                      double Z2, double X3, double Y3, double Z3, double x,
                                      double Y, double z, double& Dist);
  // False (Dist untouched) for a = B = c = 0.
  static bool plane_imp_point_dist_3d(double a, double B, double c, double D, double x, double Y,
                                      double z, double& Dist);
  // The 0 to 3 points where the plane meets the triangle's edges, appended to x, Y, z
  // (1..num_int); the arrays are resized only when a point is appended.
  static void plane_imp_triangle_int_3d(double x1, double y1, double Z1, double x2, double y2,
                                        double Z2, double X3, double Y3, double Z3, double a,
                                        double B, double c, double D, std::int32_t& num_int,
                                        std::vector<double>& x, std::vector<double>& Y,
                                        std::vector<double>& z);
  // The edges' points nearest the plane and their feet (1..num_near, at most 6; the
  // caller's arrays need that room: Error 9).
  static void plane_imp_triangle_near_3d(double x1, double y1, double Z1, double x2, double y2,
                                         double Z2, double X3, double Y3, double Z3, double a,
                                         double B, double c, double D, double& Dist,
                                         std::int32_t& num_near, std::span<double> x,
                                         std::span<double> Y, std::span<double> z);
  // The segment's point nearest the plane (xls...) and its foot (xp...); false for a
  // degenerate plane (Dist untouched).
  static bool plane_imp_line_seg_near_3d(double x1, double y1, double Z1, double x2, double y2,
                                         double Z2, double a, double B, double c, double D,
                                         double& Dist, double& xp, double& yp, double& zp,
                                         double& xls, double& yls, double& zls);

  // --- Bezier samples, dimension figures ---
  // Appends 22 samples of the cubic from (x1, y1) to (x2, y2) to Ret after its Nr
  // records (the start twice); Error 6 past 32767 records.
  static void BezierG(double x1, double y1, double x2, double y2, double c1x, double c1y,
                      double c2x, double c2y, std::vector<Coord>& Ret, std::int16_t& Nr);
  // The lines of a linear (1), aligned (2) or angular (3) dimension of Vert(0..2) (and
  // Vert(3) for the angular one's radius) as pairs v(1..n); other tipo give none.
  static void Quota2Linee(std::int16_t tipo, std::span<const Coord> Vert, std::int16_t Nv,
                          float Ds, std::vector<Coord>& v, std::int16_t& n);

  static std::vector<base::DispatchMember<Geometry>> Members();

 private:
  double angle_sum_ = 0;  // INSIDEP's running sum
};

}  // namespace mdv::framework
