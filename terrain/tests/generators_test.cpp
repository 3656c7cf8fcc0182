// Services of the surface generators: the kriging parameters, the grid gradient, the
// shared vertex list, and the outcomes of the generators not available yet.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/binary_io.h"
#include "base/error.h"
#include "base/variant.h"
#include "platform/scripted_host.h"
#include "terrain/generators/anisotropic_triangulator.h"
#include "terrain/generators/generators.h"
#include "terrain/model/point_list.h"
#include "terrain/model/quad_mesh.h"
#include "terrain/model/triangle_mesh.h"
#include "terrain/model/vertex_grid.h"

namespace mdv::terrain {
namespace generators_test {

namespace fs = std::filesystem;

// Expects Error `number` from `call`.
template <class F>
void ExpectError(int number, F&& call) {
  // Only base::Error is caught. An exception of another type leaves this helper and fails the test
  // as an unexpected one.
  try {
    call();
    ADD_FAILURE() << "no error, want " << number;
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), number) << e.what();
  }
}

// The parameter record is library-wide: every test starts from an all-zero record,
// loaded from a file of 220 zero bytes, as a fresh process has it.
class KrigingParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time from deleting or overwriting
    // each other's files.
    dir_ = fs::temp_directory_path() / ("mdv_generators_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    base::BinaryWriter zeros;
    zeros.Zeros(220);
    zeros.SaveToFile(Path("zero.var"));
    // Loading overwrites the whole record, dialog status included, so values set by an earlier
    // test in the same process cannot leak into this one.
    SetKrigingParameter(KG_LoadFile, base::Variant(Path("zero.var")));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(KrigingParametersTest, DefaultsFillTheFirstStructure) {
  // These two reads confirm the zero record from SetUp, so the values checked later must come from
  // KG_DEFAULT.
  EXPECT_EQ(GetKrigingParameter(KG_TotalVariograms), base::Variant(std::int32_t{0}));
  EXPECT_EQ(GetKrigingParameter(KG_Nugget), base::Variant(0.0));
  // Both values are set before the defaults are applied, to show that KG_DEFAULT leaves these
  // fields as they were.
  SetKrigingParameter(KG_MaxPntRadius, base::Variant(50.0));
  SetKrigingParameter(KG_Scale2, base::Variant(7.0));
  // The value passed with KG_DEFAULT is the variogram model, here 1, and not a mere switch.
  SetKrigingParameter(KG_DEFAULT, base::Variant(std::int32_t{1}));
  struct Case {
    cKrigingConstants key;
    base::Variant want;
  };
  const Case cases[] = {
      {KG_xCells, std::int32_t{25}},      {KG_yCells, std::int32_t{25}},
      {KG_MinTrimLim, -1e21},             {KG_MaxTrimLim, 1e21},
      {KG_NdiscX, std::int32_t{1}},       {KG_NdiscY, std::int32_t{1}},
      {KG_MinDataNum, std::int32_t{4}},   {KG_MaxDataNum, std::int32_t{8}},
      {KG_KrigeType, std::int32_t{1}},
      {KG_Nugget, 2.0},                   {KG_TotalVariograms, std::int32_t{1}},
      {KG_VariogramType1, std::int32_t{1}}, {KG_Scale1, 8.0},
      {KG_Azimuth1, 0.0},                 {KG_Coeff1, 1.0},
      {KG_Aniso1, 1.0},
      // Kept: the search radius, the other structures, the dialog status.
      {KG_MaxPntRadius, 50.0},            {KG_Scale2, 7.0},
      {KG_VariogramType2, std::int32_t{0}}, {KG_DialogStatus, std::int32_t{0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetKrigingParameter(c.key), c.want);
  }
  // No mean: simple kriging takes the data's.
  EXPECT_TRUE(std::isnan(GetKrigingParameter(KG_zMean).ToDouble()));
}

TEST_F(KrigingParametersTest, DefaultsTakeAVariogramModelFromOneToFour) {
  struct Case {
    base::Variant value;
    std::int32_t want;
  };
  // Values are converted to a whole number first, so 3.6 becomes 4 and the text "2" becomes 2.
  // Numbers outside 1 to 4, as well as Empty and Missing, fall back to model 1.
  const Case cases[] = {{std::int32_t{3}, 3}, {3.6, 4}, {std::int32_t{5}, 1}, {std::int32_t{0}, 1},
                        {base::Variant(), 1}, {base::Variant::Missing(), 1}, {"2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // Starting each case from model 3 means that a result of 1 is really written by KG_DEFAULT and
    // not left over from the case before.
    SetKrigingParameter(KG_VariogramType1, base::Variant(std::int32_t{3}));
    SetKrigingParameter(KG_DEFAULT, c.value);
    EXPECT_EQ(GetKrigingParameter(KG_VariogramType1), base::Variant(c.want));
  }
}

TEST_F(KrigingParametersTest, FieldsTakeTheirOwnType) {
  // Halves round to the even neighbour: 30.5 gives 30 and 31.5 gives 32. Plain rounding up would
  // give 31 for the first, truncation 31 for the second.
  SetKrigingParameter(KG_xCells, base::Variant(30.5));
  EXPECT_EQ(GetKrigingParameter(KG_xCells), base::Variant(std::int32_t{30}));
  SetKrigingParameter(KG_xCells, base::Variant(31.5));
  EXPECT_EQ(GetKrigingParameter(KG_xCells), base::Variant(std::int32_t{32}));
  // An integer stored in a floating-point field reads back as a double, so the variant's type
  // changes as well as its storage.
  SetKrigingParameter(KG_MaxPntRadius, base::Variant(std::int32_t{7}));
  EXPECT_EQ(GetKrigingParameter(KG_MaxPntRadius), base::Variant(7.0));
  SetKrigingParameter(KG_Aniso4, base::Variant("0.25"));
  EXPECT_EQ(GetKrigingParameter(KG_Aniso4), base::Variant(0.25));

  // A value that does not convert changes nothing.
  ExpectError(13, [] { SetKrigingParameter(KG_Nugget, base::Variant("abc")); });
  EXPECT_EQ(GetKrigingParameter(KG_Nugget), base::Variant(0.0));
  // 1e12 does not fit a 32-bit integer. The conversion fails before the field is written, so the
  // zero from SetUp is still there.
  ExpectError(6, [] { SetKrigingParameter(KG_NdiscX, base::Variant(1e12)); });
  EXPECT_EQ(GetKrigingParameter(KG_NdiscX), base::Variant(std::int32_t{0}));

  // Other keys set nothing and read Empty.
  for (std::int32_t key : {50, 200, 100, 134, static_cast<std::int32_t>(KG_DialogWasCancelled)}) {
    SCOPED_TRACE(key);
    SetKrigingParameter(static_cast<cKrigingConstants>(key), base::Variant(9.0));
    EXPECT_TRUE(GetKrigingParameter(static_cast<cKrigingConstants>(key)).IsEmpty());
  }
  // The last good value survives both the failed sets and the writes under unknown keys, so none
  // of them touched a neighbouring field.
  EXPECT_EQ(GetKrigingParameter(KG_xCells), base::Variant(std::int32_t{32}));
}

TEST_F(KrigingParametersTest, LoadFileReadsTheRecordAsItLies) {
  // The fields are written in record order with no padding, which is what the loader expects. The
  // sizes add up to 220 bytes, and moving one field would shift the ones after it.
  base::BinaryWriter w;
  w.I32(-5);   // DialogStatus
  w.I32(40);   // xCells
  w.I32(30);   // yCells
  w.F64(-10);  // MinTrimLim
  w.F64(900);  // MaxTrimLim
  w.I32(2), w.I32(3), w.I32(5), w.I32(16);  // NdiscX, NdiscY, MinDataNum, MaxDataNum
  w.F64(250);                               // MaxPntRadius
  w.I32(0);                                 // KrigeType
  w.F64(12.5), w.F64(0.5);                  // zMean, Nugget
  w.I32(2);                                 // TotalVariograms
  // The four structures are stored field by field: four types, then four scales, azimuths,
  // coefficients and anisotropies. Structure 2 is therefore the second entry of each group, for
  // example scale 2.5 and azimuth 120.
  for (std::int32_t t : {3, 2, 0, 0}) w.I32(t);
  for (double s : {1.5, 2.5, 0.0, 0.0}) w.F64(s);
  for (double a : {30.0, 120.0, 0.0, 0.0}) w.F64(a);
  for (double c : {100.0, 200.0, 0.0, 0.0}) w.F64(c);
  for (double a : {50.0, 80.0, 0.0, 0.0}) w.F64(a);
  ASSERT_EQ(w.Size(), 220u);
  w.Bytes("trailing bytes are not read");
  w.SaveToFile(Path("model.var"));

  // "\" separators are accepted.
  std::string name = Path("model.var");
  // Only the last separator is changed. On this platform a backslash is an ordinary file name
  // character, so the load succeeds only if the loader translates it.
  name[name.rfind('/')] = '\\';
  SetKrigingParameter(KG_LoadFile, base::Variant(name));
  struct Case {
    cKrigingConstants key;
    base::Variant want;
  };
  const Case cases[] = {
      {KG_xCells, std::int32_t{40}},     {KG_yCells, std::int32_t{30}},   {KG_MinTrimLim, -10.0},
      {KG_MaxTrimLim, 900.0},            {KG_NdiscX, std::int32_t{2}},    {KG_NdiscY, std::int32_t{3}},
      {KG_MinDataNum, std::int32_t{5}},  {KG_MaxDataNum, std::int32_t{16}}, {KG_MaxPntRadius, 250.0},
      {KG_KrigeType, std::int32_t{0}},   {KG_zMean, 12.5},                {KG_Nugget, 0.5},
      {KG_TotalVariograms, std::int32_t{2}}, {KG_VariogramType1, std::int32_t{3}},
      {KG_VariogramType2, std::int32_t{2}},  {KG_Scale2, 2.5},            {KG_Azimuth2, 120.0},
      {KG_Coeff1, 100.0},                {KG_Aniso2, 80.0},               {KG_DialogStatus, std::int32_t{-5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetKrigingParameter(c.key), c.want);
  }
}

TEST_F(KrigingParametersTest, LoadFileFailuresChangeNothing) {
  // A non-zero marker: the short file holds only zeros, so a partly applied load would turn 12
  // into 0.
  SetKrigingParameter(KG_xCells, base::Variant(std::int32_t{12}));
  base::BinaryWriter w;
  // 100 bytes end in the middle of the 220-byte record, which gives error 62. A file that is not
  // there gives 53 instead.
  w.Zeros(100);
  w.SaveToFile(Path("short.var"));
  ExpectError(62, [&] { SetKrigingParameter(KG_LoadFile, base::Variant(Path("short.var"))); });
  ExpectError(53, [&] { SetKrigingParameter(KG_LoadFile, base::Variant(Path("missing.var"))); });
  // Names of two characters or fewer are not files at all.
  SetKrigingParameter(KG_LoadFile, base::Variant("ab"));
  // Neither short name raises an error, whereas a missing file with a longer name does. The set
  // returns without trying to open anything.
  SetKrigingParameter(KG_LoadFile, base::Variant(""));
  EXPECT_EQ(GetKrigingParameter(KG_xCells), base::Variant(std::int32_t{12}));
  EXPECT_FALSE(fs::exists("ab"));
}

TEST_F(KrigingParametersTest, DialogEndsCancelledUntilTheNextSet) {
  SetKrigingParameter(KG_DEFAULT, base::Variant(std::int32_t{1}));
  // With no user to confirm it, the dialog ends as cancelled. The status is then readable through
  // KG_DialogStatus, while the defaults set before it stay in force.
  SetKrigingParameter(KG_DialogShow, base::Variant(std::int32_t{KG_DialogLangEnglish}));
  EXPECT_EQ(GetKrigingParameter(KG_DialogStatus), base::Variant(std::int32_t{KG_DialogWasCancelled}));
  EXPECT_EQ(GetKrigingParameter(KG_xCells), base::Variant(std::int32_t{25}));
  // Any other set copies the working record, status included, over the dialog's.
  SetKrigingParameter(static_cast<cKrigingConstants>(50), base::Variant());
  // Key 50 sets no field but still triggers the copy. The status returns to 0 because the working
  // record has held 0 since SetUp.
  EXPECT_EQ(GetKrigingParameter(KG_DialogStatus), base::Variant(std::int32_t{0}));
}

TEST_F(KrigingParametersTest, KrigingWithoutVariogramSaysSo) {
  platform::ScriptedHost host;
  // The host is a local object registered globally, so it must be unregistered before the test
  // ends or the pointer would dangle.
  platform::SetHost(&host);
  PointList points;
  points.AddVertex(0, 0, 1);
  TriangleMesh mesh;
  // The zero record has no variograms, so both overloads return false and show one message each,
  // whether or not there are points to krige.
  EXPECT_FALSE(KrigeToQuadMesh(points));
  EXPECT_FALSE(KrigeToQuadMesh(mesh));
  ASSERT_EQ(host.calls("MessageBox").size(), 2u);
  EXPECT_EQ(host.calls("MessageBox")[0].args[0], "Missing Krige's parameters. ");
  platform::SetHost(nullptr);
}

// --- Grid gradient -----------------------------------------------------------------------------

struct Grid {
  // Nodes count from 1, and row 0 and column 0 are unused padding. Node (i, j) lies at i + j * (nx
  // + 1), so with nx = 5 node (2, 3) is element 20.
  std::int32_t nx, ny;
  std::vector<double> X, Y, Z;  // Z dimensioned (0..nx, 0..ny)
  std::vector<GradientVector> G;
  GradientVector at(std::int32_t i, std::int32_t j) const {
    return G[static_cast<std::size_t>(i + j * (nx + 1))];
  }
};

// Samples f on an nx by ny grid whose first node is at (x0, y0). Slot 0 of each array keeps its
// zero. A step of 0 is allowed here and gives coinciding nodes.
Grid Sample(std::int32_t nx, std::int32_t ny, double x0, double dx, double y0, double dy,
            double (*f)(double, double)) {
  Grid g{nx, ny, std::vector<double>(nx + 1), std::vector<double>(ny + 1),
         std::vector<double>(static_cast<std::size_t>((nx + 1) * (ny + 1))),
         std::vector<GradientVector>(static_cast<std::size_t>((nx + 1) * (ny + 1)))};
  for (std::int32_t i = 1; i <= nx; ++i) g.X[i] = x0 + (i - 1) * dx;
  for (std::int32_t j = 1; j <= ny; ++j) g.Y[j] = y0 + (j - 1) * dy;
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) g.Z[static_cast<std::size_t>(i + j * (nx + 1))] = f(g.X[i], g.Y[j]);
  }
  return g;
}

TEST(GridGradientTest, PlaneHasItsSlopeEverywhere) {
  // Steps of 0.5 and 0.25 and the small coordinates are exact in binary, so the slopes can be
  // compared with EXPECT_EQ and no tolerance.
  Grid g = Sample(5, 4, 10, 0.5, -3, 0.25, [](double x, double y) { return 2 * x + 3 * y; });
  GridGradient(g.X, g.Y, g.Z, g.nx, g.ny, g.G);
  for (std::int32_t j = 1; j <= g.ny; ++j) {
    for (std::int32_t i = 1; i <= g.nx; ++i) {
      EXPECT_EQ(g.at(i, j).DzDx, 2) << i << "," << j;
      EXPECT_EQ(g.at(i, j).DzDy, 3) << i << "," << j;
    }
  }
}

TEST(GridGradientTest, CentralInsideOneSidedAcrossTheBorder) {
  // z = x^2 + y^3 on x = 0..3, y = 0..2: central differences give 2x exactly for x^2;
  // one cell across the border gives 2x + 1 at x = 0 and 2x - 1 at x = 3.
  Grid g = Sample(4, 3, 0, 1, 0, 1, [](double x, double y) { return x * x + y * y * y; });
  GridGradient(g.X, g.Y, g.Z, g.nx, g.ny, g.G);
  // Indices are from 1, so (2, 2) is the point x = 1, y = 1. There dz/dx = (4 - 0) / 2 = 2 and
  // dz/dy = (8 - 0) / 2 = 4.
  struct Case {
    std::int32_t i, j;
    double dzdx, dzdy;
  };
  const Case cases[] = {
      {2, 2, 2, 4},  // inside
      {3, 2, 4, 4},  // inside
      {1, 2, 1, 4},  // west border: across one-sided, along central
      {4, 2, 5, 4},  // east border
      {2, 1, 2, 1},  // south border: y one-sided (1 - 0) / 1
      {3, 3, 4, 7},  // north border: (8 - 1) / 1
      {1, 1, 1, 1},  // corners: one-sided both ways
      {4, 3, 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.i << "," << c.j);
    EXPECT_EQ(g.at(c.i, c.j).DzDx, c.dzdx);
    EXPECT_EQ(g.at(c.i, c.j).DzDy, c.dzdy);
  }
}

TEST(GridGradientTest, BadGridsAreErrors) {
  auto plane = [](double x, double y) { return x + y; };
  Grid two = Sample(2, 3, 0, 1, 0, 1, plane);
  GridGradient(two.X, two.Y, two.Z, two.nx, two.ny, two.G);  // two nodes: one-sided only
  EXPECT_EQ(two.at(2, 2).DzDx, 1);
  // A single column has no neighbour to difference against, so it is refused with error 5. Two
  // columns, as above, are the least that work.
  Grid one = Sample(1, 3, 0, 1, 0, 1, plane);
  ExpectError(5, [&] { GridGradient(one.X, one.Y, one.Z, one.nx, one.ny, one.G); });
  // A step of 0 in x puts all columns at the same place, so the difference would divide by zero:
  // error 11.
  Grid flat = Sample(3, 3, 0, 0, 0, 1, plane);
  ExpectError(11, [&] { GridGradient(flat.X, flat.Y, flat.Z, flat.nx, flat.ny, flat.G); });
  Grid g = Sample(3, 3, 0, 1, 0, 1, plane);
  // The output array must already have its full size. One element short gives error 9 and is not
  // resized.
  g.G.pop_back();
  ExpectError(9, [&] { GridGradient(g.X, g.Y, g.Z, g.nx, g.ny, g.G); });
}

// --- Shared vertex list ------------------------------------------------------------------------

TEST(GridVerticesTest, PointListReplacesTheSharedVertexList) {
  PointList first;
  // Five points go in first, so a list that is appended to would count 7 afterwards, and one that
  // is only partly overwritten would still count 5.
  for (int i = 0; i < 5; ++i) first.AddVertex(i, 0, 0);
  PointListToGridVertices(first);
  PointList pl;
  // This point carries a T of 40, so the zero checked below shows that T is dropped and not merely
  // unset.
  pl.AddVertex(1, 2, 3, 40);
  pl.AddVertex(-1, -2, -3);
  PointListToGridVertices(pl);
  ASSERT_EQ(GridVertexCount(), 2);
  // The shared list also counts from 1: the two points are in v[1] and v[2].
  const std::vector<TerrainPoint>& v = GridVertices();
  EXPECT_EQ(v[1].X, 1);
  EXPECT_EQ(v[1].Y, 2);
  EXPECT_EQ(v[1].Z, 3);
  EXPECT_EQ(v[1].T, 0);  // T is not taken
  EXPECT_EQ(v[2].Z, -3);
  EXPECT_EQ(v[2].T, 0);
}

// --- Generators not available yet: the outcomes their callers handle ----------------------

TEST(UnavailableGeneratorsTest, GiveTheirEmptyOutcomes) {
  // The count starts at -1 and the array at five entries, so both must be actively reset. An empty
  // result keeps one element, the unused slot 0 of an array counted from 1.
  std::vector<double> descriptor(12, 2.0), field(27, 1.0);
  std::vector<PointTriangle> triangles(5);
  std::int32_t count = -1;
  ExtractIsoSurface(descriptor, field, 0.5, triangles, count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(triangles.size(), 1u);
}

}  // namespace generators_test
}  // namespace mdv::terrain
