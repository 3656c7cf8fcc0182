// The point-list file, the mesh file and the property file: golden files, the layouts of
// their edge cases, saves that never lose the old file, and readers fed with every
// truncated prefix and with junk.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/binary_io.h"
#include "base/error.h"
#include "base/object.h"
#include "base/tests/file_size_limit.h"
#include "base/variant.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"
#include "mdv_test_paths.h"

namespace mdv::terrain {
namespace {

namespace fs = std::filesystem;
using base::Variant;

// The golden files were written field by field from the file layouts with Python's
// struct module (little-endian, texts in Windows-1252), not by this library. Byte
// offsets on the left.
//
// list_empty.bin (126 bytes): a new PointList.
//   0 Model 1 | 4 Bounds Min (1e30, 1e30, 1e30, 0) Max (-1e30, -1e30, -1e30, 0)
//   68 Tag u16 0 (Empty) | 70 Color 0 | 74 Elevation 0 | 82 Count 0 | 86 PointPropCount 0
//   90 ClassPropCount 0 | 94 point slot 0: 32 zero bytes.
//
// list_small.bin (357 bytes): SmallList() below.
//   0 Model 6 | 4 Bounds Min (1, -1, 0.25, 0) Max (7.5, 5, 6, 0)
//   68 Tag u16 8, u16 5, "DTM 1" | 77 Color 255 | 81 Elevation 12.5
//   89 Count 3 | 93 PointPropCount 3 | 97 ClassPropCount 2
//   101 points: 32 zero bytes, (1, 2, 3, 1), (4, 5, 6, 2), (7.5, -1, 0.25, 3)
//   229 sets: empty set (u16 0, i32 0, i16 0);
//       set 1: u16 1, i32 3, i32 0, empty entry (u16 0, u16 0),
//              u16 4 "Name" u16 8 u16 2 "A1", u16 5 "Layer" u16 2 i16 3, i32 2, i16 0;
//       set 2: u16 0, i32 0, i16 0 (its Deleted flag at byte 286);
//       set 3: u16 1, i32 2, i32 0, empty entry, u16 4 "Name" u16 8 u16 5 "Citt" E0,
//              i32 1, i16 0
//   323 entries: empty entry, u16 5 "Scale" u16 5 f64 0.5, u16 7 "Visible" u16 11 i16 -1
//
// mesh_small.bin (459 bytes): SmallMesh() below plus one label.
//   0 Model 30 | 4 Tag u16 3 i32 7 | 10 EdgeColor 255 | 14 FillColor 65280 | 18 GroupCount 2
//   22 TriangleCount 2 | 26 PointCount 4 | 30 TriPropCount 2 | 34 ClassPropCount 0
//   38 LabelCount 1 | 42 Bounds Min (0, 0, 10, 0) Max (10, 10, 13, 0)
//   106 points: 32 zero bytes, (0, 0, 10, 1), (10, 0, 11, 2), (10, 10, 12, 3), (0, 10, 13, 4)
//   266 triangles: 20 zero bytes, (1, 2, 3, Color 255, Group 1), (1, 3, 4, Color 0, Group 2)
//   326 sets: empty set, set 1 empty, set 2: u16 1, i32 2, i32 0, empty entry,
//       u16 3 "Cut" u16 11 i16 -1, i32 1, i16 0
//   371 labels: 44 zero bytes, f64 12, f64 5, 5, 12, 0, f32 45
constexpr std::size_t kListHeaderBytes = 94;  // with an Empty Tag
constexpr std::size_t kSmallListSet2Deleted = 286;
constexpr std::size_t kMeshPointsAt = 106, kMeshTrianglesAt = 266, kMeshSetsAt = 326,
                      kMeshLabelsAt = 371;

std::string Golden(const std::string& name) {
  return base::ReadFileBytes(std::string(MDV_TEST_DATA) + "/" + name);
}

template <class T>
T At(const std::string& bytes, std::size_t offset) {
  T v{};
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// A caller's object, to put where the files cannot hold one.
class Thing : public base::Object {
 public:
  int GetMemberId(std::string_view) const override { return -1; }
  Variant Invoke(int, base::InvokeKind, std::span<Variant>) override { return {}; }
};

// The list of list_small.bin, built through the public members.
std::unique_ptr<PointList> SmallList() {
  auto list = std::make_unique<PointList>();
  list->Model = tdPolyline;
  list->Tag = Variant("DTM 1");
  list->Color = 255;
  list->Elevation = 12.5;
  list->AddVertex(1, 2, 3);
  list->AddVertex(4, 5, 6);
  list->AddVertex(7.5, -1, 0.25);
  list->PointProperty(1, "Name", Variant("A1"));
  list->PointProperty(1, "Layer", Variant(std::int16_t{3}));
  list->PointProperty(3, "Name", Variant("Citt\u00e0"));
  list->ClassProperty("Scale", Variant(0.5));
  list->ClassProperty("Visible", Variant(true));
  return list;
}

// The mesh of mesh_small.bin without its label (no member sets one):
//   4 (0,10,13) +-----+ 3 (10,10,12)
//               | 2 / |
//               |  /  |
//               | / 1 |
//   1 (0,0,10)  +-----+ 2 (10,0,11)
std::unique_ptr<TriangleMesh> SmallMesh() {
  auto m = std::make_unique<TriangleMesh>();
  m->SetTag(Variant(std::int32_t{7}));
  m->SetEdgeColor(255);
  m->SetFillColor(65280);
  m->SetGroupCount(2);
  m->AddPoint(0, 0, 10);
  m->AddPoint(10, 0, 11);
  m->AddPoint(10, 10, 12);
  m->AddPoint(0, 10, 13);
  m->AddTriangle(0, 0, 10, 1, 10, 0, 11, 2, 10, 10, 12, 3);
  m->AddTriangle(0, 0, 10, 1, 10, 10, 12, 3, 0, 10, 13, 4);
  m->SetColor(1, 255);
  m->SetGroup(1, 1);
  m->SetGroup(2, 2);
  m->SetTriProperty(2, "Cut", Variant(true));
  return m;
}

TerrainPoint ListPoint(const PointList& list, std::int32_t i) {
  TerrainPoint p{-99, -99, -99, -99};
  list.GetPoint(i, p.X, p.Y, p.Z, p.T);
  return p;
}

bool SameBits(const double* a, const double* b) {
  return std::memcmp(a, b, 3 * sizeof(double)) == 0;
}

// Every vertex of every triangle is a copy of a point of the table, or of the zero point
// (number 0); the counts can be walked through the members. Compared bit for bit, so
// junk NaNs compare too.
::testing::AssertionResult IsConsistent(const TriangleMesh& m) {
  std::vector<double> points(3 * (static_cast<std::size_t>(m.PointCount()) + 1), 0.0);
  for (std::int32_t i = 1; i <= m.PointCount(); ++i) {
    double* p = &points[3 * static_cast<std::size_t>(i)];
    m.GetPoint(i, p[0], p[1], p[2]);
  }
  for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
    double c[9];
    m.GetTriangle(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    for (int k = 0; k < 3; ++k) {
      bool found = false;
      for (std::size_t i = 0; i < points.size() && !found; i += 3) {
        found = SameBits(&c[3 * k], &points[i]);
      }
      if (!found) {
        return ::testing::AssertionFailure()
               << "triangle " << t << " vertex " << k + 1 << " is no point of the table";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class ModelFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mdv_model_files_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return Path(name);
  }
  std::string Saved(const PointList& list) const {
    list.SaveToBinary(Path("saved.bin"));
    return base::ReadFileBytes(Path("saved.bin"));
  }
  std::string Saved(TriangleMesh& mesh) const {
    mesh.SaveToBinary(Path("saved.bin"));
    return base::ReadFileBytes(Path("saved.bin"));
  }
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// --- Golden files -----------------------------------------------------------------------

TEST_F(ModelFilesTest, ObjectsBuiltThroughTheirMembersSaveAsTheGoldenFiles) {
  EXPECT_EQ(Saved(PointList()), Golden("list_empty.bin"));
  EXPECT_EQ(Saved(*SmallList()), Golden("list_small.bin"));

  // No member sets a label's fields: the mesh carries one zero label, and the file
  // matches the golden one up to the label record.
  auto mesh = SmallMesh();
  mesh->SetLabelCount(1);
  mesh->SetSelected(2, true);  // not stored
  const std::string golden = Golden("mesh_small.bin");
  const std::string saved = Saved(*mesh);
  ASSERT_EQ(saved.size(), golden.size());
  EXPECT_EQ(saved.substr(0, kMeshLabelsAt + 44), golden.substr(0, kMeshLabelsAt + 44));
  EXPECT_EQ(saved.substr(kMeshLabelsAt + 44), std::string(44, '\0'));
}

TEST_F(ModelFilesTest, GoldenListLoadsWithEveryField) {
  PointList list;
  list.Selected = true;
  list.LastErrorCode = ecGeneralFailure;
  list.AddVertex(100, 100, 100);
  list.PointProperty(9, "Old", Variant(1.0));
  list.LoadFromBinary(std::string(MDV_TEST_DATA) + "/list_small.bin");

  EXPECT_EQ(list.Model, tdPolyline);
  EXPECT_EQ(list.Tag, Variant("DTM 1"));
  EXPECT_EQ(list.Color, 255);
  EXPECT_EQ(list.Elevation, 12.5);
  ASSERT_EQ(list.Count(), 3);
  const TerrainPoint p3 = ListPoint(list, 3);
  EXPECT_EQ(p3.X, 7.5);
  EXPECT_EQ(p3.Y, -1);
  EXPECT_EQ(p3.Z, 0.25);
  EXPECT_EQ(p3.T, 3);
  double e[6];
  list.GetExtents(e[0], e[1], e[2], e[3], e[4], e[5]);
  EXPECT_EQ(std::vector<double>(e, e + 6), (std::vector<double>{1, -1, 0.25, 7.5, 5, 6}));
  // Keys compare without regard to case; texts come back as UTF-8; kinds are kept.
  EXPECT_EQ(list.PointProperty(1, "NAME"), Variant("A1"));
  EXPECT_EQ(list.PointProperty(1, "layer"), Variant(std::int16_t{3}));
  EXPECT_TRUE(list.PointProperty(2, "Name").IsEmpty());
  EXPECT_EQ(list.PointProperty(3, "Name"), Variant("Citt\u00e0"));
  EXPECT_TRUE(list.PointProperty(9, "Old").IsEmpty());
  EXPECT_EQ(list.ClassProperty("Scale"), Variant(0.5));
  EXPECT_EQ(list.ClassProperty("Visible"), Variant(true));
  // Not stored in the file: kept as they were.
  EXPECT_TRUE(list.Selected);
  EXPECT_EQ(list.LastErrorCode, ecGeneralFailure);
}

TEST_F(ModelFilesTest, GoldenMeshLoadsWithEveryField) {
  TriangleMesh mesh;
  mesh.SetLastErrorCode(ecGeneralFailure);
  ASSERT_TRUE(mesh.LoadFromBinary(std::string(MDV_TEST_DATA) + "/mesh_small.bin"));
  EXPECT_EQ(mesh.LastErrorCode(), ecGeneralFailure);  // success resets nothing
  EXPECT_EQ(mesh.Model(), tdTriangleMesh);
  EXPECT_EQ(mesh.Tag(), Variant(std::int32_t{7}));
  EXPECT_EQ(mesh.EdgeColor(), 255);
  EXPECT_EQ(mesh.FillColor(), 65280);
  EXPECT_EQ(mesh.GroupCount(), 2);
  ASSERT_EQ(mesh.PointCount(), 4);
  ASSERT_EQ(mesh.TriangleCount(), 2);
  EXPECT_EQ(mesh.LabelCount(), 1);
  std::int32_t i[3];
  mesh.GetTriangleIndexes(2, i[0], i[1], i[2]);
  EXPECT_EQ(std::vector<std::int32_t>(i, i + 3), (std::vector<std::int32_t>{1, 3, 4}));
  double c[9];
  mesh.GetTriangle(2, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
  EXPECT_EQ(std::vector<double>(c, c + 9), (std::vector<double>{0, 0, 10, 10, 10, 12, 0, 10, 13}));
  EXPECT_EQ(mesh.Color(1), 255);
  EXPECT_EQ(mesh.Group(2), 2);
  EXPECT_TRUE(mesh.TriProperty(1, "Cut").IsEmpty());
  EXPECT_EQ(mesh.TriProperty(2, "Cut"), Variant(true));
  EXPECT_TRUE(IsConsistent(mesh));
}

// Saving what was loaded gives the file back, byte for byte, twice over.
TEST_F(ModelFilesTest, SaveLoadSaveGivesTheSameBytes) {
  for (const char* name : {"list_empty.bin", "list_small.bin", "mesh_small.bin"}) {
    SCOPED_TRACE(name);
    const std::string golden = Golden(name);
    std::string path = Put("in.bin", golden);
    for (int round = 0; round < 2; ++round) {
      std::string saved;
      if (name[0] == 'l') {
        PointList list;
        list.LoadFromBinary(path);
        saved = Saved(list);
      } else {
        TriangleMesh mesh;
        ASSERT_TRUE(mesh.LoadFromBinary(path));
        saved = Saved(mesh);
      }
      EXPECT_EQ(saved, golden);
      path = Put("in.bin", saved);
    }
  }
}

// A triangulation keeps the survey numbers in its points' T and the point numbers in its
// vertices' T. Loading once copied each vertex whole from its point, so the next save
// wrote survey numbers as point numbers. Seven survey points out of X order (the sweep
// renumbers them by X) show it; every later save must give the first file's bytes.
TEST_F(ModelFilesTest, TriangulatedMeshIsScrambledBySecondSaveAndLoad) {
  auto survey = std::make_shared<PointList>();
  const double pts[7][3] = {{50, 40, 3}, {0, 0, 1}, {90, 5, 2}, {20, 70, 4},
                            {70, 90, 5}, {40, 10, 6}, {10, 35, 7}};
  for (std::size_t i = 0; i < 7; ++i) {
    survey->AddVertex(pts[i][0], pts[i][1], pts[i][2], 101 + static_cast<double>(i));
  }
  Triangulator tri;
  tri.Initialise(*survey, nullptr);
  const std::unique_ptr<TriangleMesh> built = tri.GetTriangleMesh();
  ASSERT_TRUE(built);
  ASSERT_GT(built->TriangleCount(), 4);
  double t1 = 0, unused = 0;
  built->GetPoint(1, unused, unused, unused, &t1);
  ASSERT_GT(t1, 100);  // the points keep the survey numbers

  // The corners of every triangle, and the VRML faces, which number the points by T too.
  const auto corners = [](const TriangleMesh& m) {
    std::vector<double> c(9 * static_cast<std::size_t>(m.TriangleCount()));
    for (std::int32_t t = 1; t <= m.TriangleCount(); ++t) {
      double* v = &c[9 * static_cast<std::size_t>(t - 1)];
      m.GetTriangle(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    }
    return c;
  };
  const auto faces = [this](const TriangleMesh& m) {
    m.SaveToWRL(Path("m.wrl"));
    const std::string text = base::ReadFileBytes(Path("m.wrl"));
    return text.substr(text.find("coordIndex"));
  };

  const std::string first = Saved(*built);
  std::string path = Put("first.bin", first);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    TriangleMesh back;
    ASSERT_TRUE(back.LoadFromBinary(path));
    EXPECT_EQ(corners(back), corners(*built));
    EXPECT_EQ(faces(back), faces(*built));
    for (std::int32_t t = 1; t <= back.TriangleCount(); ++t) {
      std::int32_t a = 0, b = 0, c = 0, a0 = 0, b0 = 0, c0 = 0;
      back.GetTriangleIndexes(t, a, b, c);
      built->GetTriangleIndexes(t, a0, b0, c0);
      EXPECT_EQ((std::vector<std::int32_t>{a, b, c}), (std::vector<std::int32_t>{a0, b0, c0}));
    }
    back.GetPoint(1, unused, unused, unused, &t1);
    EXPECT_GT(t1, 100);  // and so do the loaded points
    const std::string again = Saved(back);
    EXPECT_EQ(again, first);
    path = Put("again.bin", again);
  }
}

// --- Layouts of the edge cases ----------------------------------------------------------

TEST_F(ModelFilesTest, ListLayouts) {
  PointList three;
  three.AddVertex(1, 2, 3);
  three.AddVertex(4, 5, 6);
  three.AddVertex(7, 8, 9);
  std::string bytes = Saved(three);
  ASSERT_EQ(bytes.size(), kListHeaderBytes + 4 * 32);
  EXPECT_EQ(bytes.substr(kListHeaderBytes, 32), std::string(32, '\0'));
  EXPECT_EQ(At<double>(bytes, kListHeaderBytes + 32), 1);
  EXPECT_EQ(At<double>(bytes, kListHeaderBytes + 3 * 32 + 24), 3);  // T of point 3

  // Only a list-wide entry: ClassPropCount 1, the empty entry and the entry after the
  // points, no per-point sets.
  PointList one_entry;
  one_entry.ClassProperty("K", Variant(std::int32_t{5}));
  bytes = Saved(one_entry);
  EXPECT_EQ(At<std::int32_t>(bytes, 86), 0);
  EXPECT_EQ(At<std::int32_t>(bytes, 90), 1);
  EXPECT_EQ(bytes.substr(kListHeaderBytes + 32), std::string("\0\0\0\0\1\0K\3\0\5\0\0\0", 13));

  // A Tag holding a text: u16 8, u16 length, the characters.
  EXPECT_EQ(Golden("list_small.bin").substr(68, 9), std::string("\x08\0\x05\0DTM 1", 9));
}

TEST_F(ModelFilesTest, MeshTriangleRecordsHoldTheVertexNumbers) {
  TriangleMesh mesh;
  mesh.AddTriangle(0, 0, 0, 0, 1, 0, 0, 5, 0, 1, 0, 0);  // 0, 5, 0: indexed enough to save
  mesh.AddTriangle(0, 0, 0, 1, 1, 0, 0, 2, 0, 1, 0, 3);
  mesh.SetColor(2, 7);
  mesh.SetGroup(2, -1);
  // Points whose T are not their numbers (halves here): the file keeps the numbers.
  TriangleMesh halves;
  std::string bytes = Golden("mesh_small.bin");
  const double t1 = 2.5, t3 = 3.5;
  std::memcpy(bytes.data() + kMeshPointsAt + 32 + 24, &t1, 8);      // point 1's T
  std::memcpy(bytes.data() + kMeshPointsAt + 3 * 32 + 24, &t3, 8);  // point 3's T
  ASSERT_TRUE(halves.LoadFromBinary(Put("halves.bin", bytes)));

  const std::string plain = Saved(mesh);
  const std::size_t at = 102 + 32;  // no points: the header and point slot 0
  ASSERT_EQ(plain.size(), at + 3 * 20);
  EXPECT_EQ(plain.substr(at, 20), std::string(20, '\0'));
  const std::int32_t want[10] = {0, 5, 0, 0, 0, 1, 2, 3, 7, -1};
  EXPECT_EQ(std::memcmp(plain.data() + at + 20, want, sizeof want), 0);

  EXPECT_EQ(Saved(halves), bytes);
}

TEST_F(ModelFilesTest, MeshComesBackWithStoredPointsAndNothingSelected) {
  auto mesh = SmallMesh();
  mesh->SetSelected(1, true);
  mesh->SetSelected(2, true);
  // A vertex away from its point: the file keeps only the number, the point wins.
  mesh->AddTriangle(0.5, 0.5, 99, 1, 10, 0, 11, 2, 0, 10, 13, 4);
  mesh->SaveToBinary(Path("m.bin"));

  TriangleMesh back;
  ASSERT_TRUE(back.LoadFromBinary(std::string(MDV_TEST_DATA) + "/mesh_small.bin"));
  back.GenerateEdgeList();  // 6 entries; the next load leaves them as they are
  ASSERT_TRUE(back.LoadFromBinary(Path("m.bin")));
  EXPECT_EQ(back.EdgeCount(), 6);
  ASSERT_EQ(back.TriangleCount(), 3);
  for (std::int32_t t = 1; t <= 3; ++t) EXPECT_FALSE(back.Selected(t));
  double c[9];
  back.GetTriangle(3, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
  EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{0, 0, 10}));
  EXPECT_TRUE(IsConsistent(back));
}

TEST_F(ModelFilesTest, PropertyFileLayouts) {
  // Both tables always, empty ones included: i32 0, i32 0, the 8-byte empty set, the
  // 4-byte empty entry.
  PointList none;
  none.WriteProperties(Path("p.bin"));
  EXPECT_EQ(base::ReadFileBytes(Path("p.bin")), std::string(20, '\0'));

  // The same layout for both classes; the list's sets and entries after the two counts.
  auto list = SmallList();
  list->WriteProperties(Path("list.prp"));
  const std::string golden = Golden("list_small.bin");
  std::string want = golden.substr(93, 8) + golden.substr(229);
  EXPECT_EQ(base::ReadFileBytes(Path("list.prp")), want);

  auto mesh = SmallMesh();
  mesh->WriteProperties(Path("mesh.prp"));
  const std::string mesh_golden = Golden("mesh_small.bin");
  want = mesh_golden.substr(30, 8) + mesh_golden.substr(kMeshSetsAt, kMeshLabelsAt - kMeshSetsAt) +
         std::string(4, '\0');
  EXPECT_EQ(base::ReadFileBytes(Path("mesh.prp")), want);
}

TEST_F(ModelFilesTest, ReadPropertiesReplacesBothBags) {
  auto source = SmallList();
  source->WriteProperties(Path("list.prp"));
  PointList list;
  list.PointProperty(5, "Old", Variant(1.0));
  list.ClassProperty("Old", Variant(2.0));
  list.ReadProperties(Path("list.prp"));
  EXPECT_TRUE(list.PointProperty(5, "Old").IsEmpty());
  EXPECT_TRUE(list.ClassProperty("Old").IsEmpty());
  EXPECT_EQ(list.PointProperty(3, "name"), Variant("Citt\u00e0"));
  EXPECT_EQ(list.ClassProperty("Visible"), Variant(true));

  auto mesh_source = SmallMesh();
  mesh_source->SetClassProperty("Owner", Variant("me"));
  mesh_source->WriteProperties(Path("mesh.prp"));
  TriangleMesh mesh;
  mesh.SetTriProperty(1, "Cut", Variant(false));
  mesh.ReadProperties(Path("mesh.prp"));
  EXPECT_TRUE(mesh.TriProperty(1, "Cut").IsEmpty());
  EXPECT_EQ(mesh.TriProperty(2, "Cut"), Variant(true));
  EXPECT_TRUE(mesh.TriProperty(2, "cut").IsEmpty());  // meshes compare keys exactly
  EXPECT_EQ(mesh.ClassProperty("Owner"), Variant("me"));
}

// A set's Deleted flag survives the files; the next compaction drops that set.
TEST_F(ModelFilesTest, DeletedFlagOfASetIsKept) {
  std::string bytes = Golden("list_small.bin");
  bytes[kSmallListSet2Deleted] = '\xff';
  bytes[kSmallListSet2Deleted + 1] = '\xff';
  PointList list;
  list.LoadFromBinary(Put("deleted.bin", bytes));
  EXPECT_EQ(Saved(list), bytes);
  list.UpdateBounds();
  EXPECT_EQ(list.PointProperty(2, "Name"), Variant("Citt\u00e0"));
}

// Files may leave out a table that never held a record, slot 0 included.
TEST_F(ModelFilesTest, TablesWithoutRecordsMayBeLeftOut) {
  const std::string empty_list = Golden("list_empty.bin");
  for (std::size_t size : {kListHeaderBytes, kListHeaderBytes + 10}) {
    SCOPED_TRACE(size);
    PointList list;
    list.AddVertex(1, 1, 1);
    list.LoadFromBinary(Put("cut.bin", empty_list.substr(0, size)));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Saved(list), empty_list);
  }

  // A mesh without points and triangles: the header alone.
  TriangleMesh empty;
  const std::string empty_mesh = Saved(empty);
  ASSERT_EQ(empty_mesh.size(), 102u + 32 + 20);
  TriangleMesh mesh;
  ASSERT_TRUE(mesh.LoadFromBinary(Put("cut.bin", empty_mesh.substr(0, 102))));
  EXPECT_EQ(mesh.PointCount(), 0);
  EXPECT_EQ(mesh.TriangleCount(), 0);

  // A property file of the two counts only.
  PointList props;
  props.ClassProperty("Old", Variant(1.0));
  props.ReadProperties(Put("cut.prp", std::string(8, '\0')));
  EXPECT_TRUE(props.ClassProperty("Old").IsEmpty());

  // A table with records cannot end early, not even inside its slot 0.
  PointList one;
  one.AddVertex(1, 2, 3);
  const std::string one_point = Saved(one);
  PointList target;
  EXPECT_THROW(target.LoadFromBinary(Put("cut.bin", one_point.substr(0, kListHeaderBytes + 10))),
               base::Error);
}

// --- Faults mended ----------------------------------------------------------------------

// Saving an unindexed mesh used to delete the old file and then refuse to write.
TEST_F(ModelFilesTest, RefusedMeshSaveKeepsTheOldFile) {
  struct Case {
    const char* name;
    std::int32_t i2;
    bool old_file;
    bool saved;
  };
  const Case cases[] = {
      {"unindexed, no old file", 0, false, false},
      {"unindexed over an old file", 0, true, false},
      {"0, 5, 0 is indexed enough", 5, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string path = Path("mesh.bin");
    if (c.old_file) Put("mesh.bin", "old");
    TriangleMesh mesh;
    mesh.AddTriangle(0, 0, 0, 0, 1, 0, 0, c.i2, 0, 1, 0, 0);
    mesh.SaveToBinary(path);
    EXPECT_EQ(mesh.LastErrorCode(), c.saved ? ecNoErrors : ecMissingData);
    if (c.saved) {
      EXPECT_EQ(base::ReadFileBytes(path).size(), 102u + 32 + 2 * 20);
    } else if (c.old_file) {
      EXPECT_EQ(base::ReadFileBytes(path), "old");
    } else {
      EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_EQ(FileNames().size(), fs::exists(path) ? 1u : 0u);  // no temporary file left
  }
}

// A value the files cannot hold fails the save before the old file is touched.
TEST_F(ModelFilesTest, ObjectValuesFailTheSaveAndKeepTheOldFile) {
  const Variant object(std::make_shared<Thing>());
  using Save = std::function<void(PointList&, TriangleMesh&, const std::string&)>;
  struct Case {
    const char* name;
    Save save;
  };
  const Case cases[] = {
      {"list Tag",
       [&](PointList& l, TriangleMesh&, const std::string& path) {
         l.Tag = object;
         l.SaveToBinary(path);
       }},
      {"list property",
       [&](PointList& l, TriangleMesh&, const std::string& path) {
         l.PointProperty(2, "Obj", object);
         l.SaveToBinary(path);
       }},
      {"mesh Tag",
       [&](PointList&, TriangleMesh& m, const std::string& path) {
         m.SetTag(object);
         m.SaveToBinary(path);
       }},
      {"mesh property",
       [&](PointList&, TriangleMesh& m, const std::string& path) {
         m.SetClassProperty("Obj", object);
         m.SaveToBinary(path);
       }},
      {"list property file",
       [&](PointList& l, TriangleMesh&, const std::string& path) {
         l.ClassProperty("Obj", object);
         l.WriteProperties(path);
       }},
      {"mesh property file",
       [&](PointList&, TriangleMesh& m, const std::string& path) {
         m.SetTriProperty(1, "Obj", object);
         m.WriteProperties(path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put("target.bin", "old content");
    try {
      c.save(*SmallList(), *SmallMesh(), path);
      ADD_FAILURE() << "saved an object";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), base::kErrInvalidCall);
    }
    EXPECT_EQ(base::ReadFileBytes(path), "old content");
    EXPECT_EQ(FileNames(), std::vector<std::string>{"target.bin"});  // no temporary file
  }
}

// A failed write of the mesh (a full disk here) removes the temporary file and keeps the
// old one.
TEST_F(ModelFilesTest, FailedMeshWriteKeepsTheOldFile) {
  TriangleMesh mesh;
  ASSERT_TRUE(mesh.LoadFromBinary(std::string(MDV_TEST_DATA) + "/mesh_small.bin"));
  const std::string path = Put("target.bin", "old content");
  try {
    base::testing::FileSizeLimit full(kMeshTrianglesAt + 30);
    mesh.SaveToBinary(path);
    ADD_FAILURE() << "saved beyond the file size limit";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.number(), base::kErrInvalidCall);
  }
  EXPECT_EQ(base::ReadFileBytes(path), "old content");
  EXPECT_EQ(FileNames().size(), 1u);  // target.bin, no temporary file
}

// WriteProperties used to write over the old file and leave the tail of a longer one.
TEST_F(ModelFilesTest, WritePropertiesLeavesNoTailOfALongerFile) {
  const std::string path = Put("props.prp", std::string(1000, 'x'));
  PointList().WriteProperties(path);
  EXPECT_EQ(base::ReadFileBytes(path), std::string(20, '\0'));
  Put("props.prp", std::string(1000, 'x'));
  TriangleMesh().WriteProperties(path);
  EXPECT_EQ(base::ReadFileBytes(path), std::string(20, '\0'));
}

// A number beyond the table is junk and fails the triangle table. Point 0 is no point
// (a corner there would stand at (0, 0, 0)), but files saved with a vertex the
// numbering missed hold it: only those triangles are left out, and counted.
TEST_F(ModelFilesTest, PointNumbersOutsideThePointTable) {
  struct Case {
    const char* name;
    std::int32_t number;
    bool loads;
    std::int32_t triangles;
  };
  const Case cases[] = {{"above PointCount", 5, false, 0},
                        {"negative", -1, false, 0},
                        {"PointCount itself", 4, true, 2},
                        {"0, the zero point", 0, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = Golden("mesh_small.bin");
    std::memcpy(bytes.data() + kMeshTrianglesAt + 20 + 20 + 4, &c.number, 4);  // tri 2, I2
    TriangleMesh mesh;
    EXPECT_EQ(mesh.LoadFromBinary(Put("m.bin", bytes)), c.loads);
    EXPECT_EQ(mesh.LastErrorCode(), c.loads ? ecNoErrors : ecWrongFormat);
    EXPECT_TRUE(IsConsistent(mesh));
    // The points were read whole; a failed triangle table stays empty.
    EXPECT_EQ(mesh.PointCount(), 4);
    EXPECT_EQ(mesh.TriangleCount(), c.triangles);
    EXPECT_EQ(mesh.DroppedTriangles(), c.number == 0 ? 1 : 0);
  }

  // The triangles kept keep their own property sets, colours and groups.
  TriangleMesh five;
  for (int i = 0; i < 5; ++i) {
    const double x = 10.0 * i;
    five.AddTriangle(x, 0, 1, 0, x + 10, 0, 2, 0, x, 10, 3, 0);
    five.SetColor(i + 1, 100 + i);
    five.SetGroup(i + 1, 200 + i);
    five.SetTriProperty(i + 1, "n", base::Variant(std::int32_t{i + 1}));
  }
  five.Reindex();
  std::ostringstream out;
  ASSERT_TRUE(five.SaveToStream(out));
  std::string bytes = out.str();
  // Triangle 1's record: I1, I2, I3, then its colour 100 and group 200.
  const std::int32_t tail[2] = {100, 200};
  const std::size_t found = bytes.find(std::string(reinterpret_cast<const char*>(tail), 8));
  ASSERT_NE(found, std::string::npos);
  const std::size_t at = found - 12;
  const std::int32_t zero = 0;
  std::memcpy(bytes.data() + at + 20 * 1 + 8, &zero, 4);  // triangle 2, I3
  std::memcpy(bytes.data() + at + 20 * 3 + 0, &zero, 4);  // triangle 4, I1
  TriangleMesh back;
  ASSERT_TRUE(back.LoadFromBytes(bytes));
  EXPECT_EQ(back.DroppedTriangles(), 2);
  ASSERT_EQ(back.TriangleCount(), 3);
  EXPECT_TRUE(IsConsistent(back));
  const std::int32_t kept[] = {1, 3, 5};
  for (std::int32_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.TriProperty(i, "n").ToDouble(), kept[i - 1]);
    EXPECT_EQ(back.Color(i), 99 + kept[i - 1]);
    EXPECT_EQ(back.Group(i), 199 + kept[i - 1]);
  }

  // The Deleted marks go with their sets: sets 3 and 5 marked, triangles 2 and 4 left
  // out, and the re-index's compaction drops what were sets 3 and 5.
  for (const std::int32_t n : {3, 5}) {
    // Set n's tail: its one entry's value n, its count 1, its mark.
    const std::int32_t tail_of_set[2] = {n, 1};
    const std::size_t set_at =
        bytes.rfind(std::string(reinterpret_cast<const char*>(tail_of_set), 8) + std::string(2, '\0'));
    ASSERT_NE(set_at, std::string::npos);
    const std::int16_t mark = n == 3 ? -1 : 2;
    std::memcpy(bytes.data() + set_at + 8, &mark, 2);
  }
  TriangleMesh marked;
  ASSERT_TRUE(marked.LoadFromBytes(bytes));
  ASSERT_EQ(marked.TriangleCount(), 3);
  marked.Reindex();
  EXPECT_EQ(marked.TriProperty(1, "n").ToDouble(), 1);
  EXPECT_TRUE(marked.TriProperty(2, "n").IsEmpty());
}

// A save told its size before the first byte tells the bytes it then writes: the head,
// the points with the copies of repeated corners, the triangles and the properties.
TEST_F(ModelFilesTest, ASaveTellsTheBytesItWritesBeforeTheFirst) {
  TriangleMesh mesh;
  mesh.AddPoints({{}, {0, 0, 1, 1}, {10, 0, 2, 2}, {0, 10, 3, 3}, {10, 10, 4, 4}});
  mesh.AddTriangles({{}, {1, 2, 3}, {2, 2, 4}});
  mesh.SetTriProperty(1, "n", base::Variant(1));
  mesh.SetClassProperty("Layer", base::Variant("TRI"));
  for (const bool copy_repeated : {false, true}) {
    SCOPED_TRACE(copy_repeated);
    std::ostringstream out;
    std::uint64_t told = 0;
    ASSERT_TRUE(mesh.SaveToStream(out, copy_repeated, [&](std::uint64_t bytes) {
      EXPECT_TRUE(out.str().empty());
      told = bytes;
    }));
    EXPECT_EQ(told, out.str().size());
  }
}

// A triangle naming one point twice (a re-index drops such a triangle, but one can be
// built so) is what a project reader takes for a damaged corner. The save writes the
// second corner as a copy of the point, which a re-index merges again, dropping the
// triangle; the load tells what no save writes, and where the first lies.
TEST_F(ModelFilesTest, ASaveNamesNoPointTwiceInATriangleAndTheLoadTellsWhatNoSaveWrites) {
  TriangleMesh mesh;
  mesh.AddPoints({{}, {0, 0, 1, 1}, {10, 0, 2, 2}, {0, 10, 3, 3}, {10, 10, 4, 4}});
  mesh.AddTriangles({{}, {1, 2, 3}, {2, 2, 4}});
  std::int32_t at[3];
  mesh.GetTriangleIndexes(2, at[0], at[1], at[2]);
  ASSERT_EQ(at[0], at[1]);
  EXPECT_EQ(mesh.UnusedPointCount(), 0);
  std::ostringstream first;
  ASSERT_TRUE(mesh.SaveToStream(first, true));
  const std::string bytes = first.str();
  TriangleMesh back;
  base::BinaryReader in(bytes);
  ASSERT_TRUE(back.LoadFromReader(in, true));
  EXPECT_EQ(back.Findings().repeated, 0);
  EXPECT_EQ(back.Findings().unused, 0);
  EXPECT_EQ(back.PointCount(), 5);  // four and the copy
  ASSERT_EQ(back.TriangleCount(), 2);
  back.Reindex();
  EXPECT_EQ(back.PointCount(), 3);
  EXPECT_EQ(back.TriangleCount(), 1);
  // The library's own file writes the triangle as it stands.
  std::ostringstream plain;
  ASSERT_TRUE(mesh.SaveToStream(plain));
  EXPECT_EQ(plain.str().size(), bytes.size() - 32);

  // The copy's corner made the point again: the triangle names it twice (left out when
  // asked), and the copy lies in no triangle. Points follow the 102-byte head; the
  // triangle records the five points and slot 0.
  const std::size_t points_at = 102, triangles_at = points_at + 6 * 32;
  std::string twice = bytes;
  std::memcpy(twice.data() + triangles_at + 2 * 20 + 4, twice.data() + triangles_at + 2 * 20, 4);
  for (const bool leave_out : {false, true}) {
    SCOPED_TRACE(leave_out);
    TriangleMesh damaged;
    base::BinaryReader from(twice);
    ASSERT_TRUE(damaged.LoadFromReader(from, leave_out));
    EXPECT_EQ(damaged.Findings().repeated, 1);
    EXPECT_EQ(damaged.Findings().repeated_at, triangles_at + 2 * 20 + 4);
    EXPECT_EQ(damaged.Findings().unused, 1);
    EXPECT_EQ(damaged.Findings().unused_at, points_at + 5 * 32);
    EXPECT_EQ(damaged.TriangleCount(), leave_out ? 1 : 2);
    EXPECT_EQ(damaged.UnusedPointCount(), leave_out ? 2 : 1);
  }
  // A corner beyond the table fails the load and leaves the reader at that corner.
  std::string beyond = bytes;
  const std::int32_t six = 6;
  std::memcpy(beyond.data() + triangles_at + 20 + 8, &six, 4);
  TriangleMesh refused;
  base::BinaryReader from(beyond);
  EXPECT_FALSE(refused.LoadFromReader(from));
  EXPECT_EQ(from.Position(), triangles_at + 20 + 8);
}

// The merged corner at each of the three places of a triangle, (a, a, b), (a, b, b) and
// (a, b, a): the save writes every one as a copy, and the load catches each written
// back as it stood, naming the later of the two corners.
TEST_F(ModelFilesTest, EachPlaceOfARepeatedCornerIsSplitOnSaveAndCaughtOnLoad) {
  const struct {
    const char* what;
    CompactTriangle second;  // naming one point twice
    int first, later;        // the corners that name it
  } cases[] = {
      {"(a, a, b)", {2, 2, 4}, 0, 1},
      {"(a, b, b)", {2, 4, 4}, 1, 2},
      {"(a, b, a)", {2, 4, 2}, 0, 2},
  };
  const std::size_t triangles_at = 102 + 6 * 32;  // after the head, slot 0, four points and the copy
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TriangleMesh mesh;
    mesh.AddPoints({{}, {0, 0, 1, 1}, {10, 0, 2, 2}, {0, 10, 3, 3}, {10, 10, 4, 4}});
    mesh.AddTriangles({{}, {1, 2, 3}, c.second});
    std::int32_t at[3];
    mesh.GetTriangleIndexes(2, at[0], at[1], at[2]);
    ASSERT_EQ(at[c.first], at[c.later]);
    std::ostringstream saved;
    ASSERT_TRUE(mesh.SaveToStream(saved, true));
    const std::string bytes = saved.str();
    TriangleMesh back;
    base::BinaryReader in(bytes);
    ASSERT_TRUE(back.LoadFromReader(in, true));
    EXPECT_EQ(back.Findings().repeated, 0);
    EXPECT_EQ(back.PointCount(), 5);
    EXPECT_EQ(back.TriangleCount(), 2);

    // The stored record made to name one point at both corners again.
    std::string twice = bytes;
    const std::size_t record = triangles_at + 2 * 20;
    std::memcpy(twice.data() + record + 4 * static_cast<std::size_t>(c.later),
                twice.data() + record + 4 * static_cast<std::size_t>(c.first), 4);
    TriangleMesh damaged;
    base::BinaryReader from(twice);
    ASSERT_TRUE(damaged.LoadFromReader(from, true));
    EXPECT_EQ(damaged.Findings().repeated, 1);
    EXPECT_EQ(damaged.Findings().repeated_at, record + 4 * static_cast<std::size_t>(c.later));
    EXPECT_EQ(damaged.TriangleCount(), 1);
  }
}

// A vertex whose X, Y or Z is not a finite number refuses the mesh whole: an open that
// let it through gave NaN volumes, or moved the vertex to the origin at the next save.
TEST_F(ModelFilesTest, NonFinitePointsRefuseTheMesh) {
  const double inf = std::numeric_limits<double>::infinity();
  const char* const fields[] = {"X", "Y", "Z"};
  for (int field = 0; field < 3; ++field) {
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300}) {
      SCOPED_TRACE(::testing::Message() << fields[field] << " " << v);
      const bool loads = std::isfinite(v);
      for (const std::size_t point : {1u, 4u}) {
        std::string bytes = Golden("mesh_small.bin");
        std::memcpy(bytes.data() + kMeshPointsAt + 32 * point + 8 * static_cast<std::size_t>(field), &v, 8);
        TriangleMesh mesh;
        EXPECT_EQ(mesh.LoadFromBinary(Put("m.bin", bytes)), loads);
        EXPECT_EQ(mesh.LastErrorCode(), loads ? ecNoErrors : ecWrongFormat);
        EXPECT_TRUE(IsConsistent(mesh));
        EXPECT_EQ(mesh.PointCount(), loads ? 4 : 0);
        EXPECT_EQ(mesh.TriangleCount(), loads ? 2 : 0);
      }
    }
  }
}

TEST_F(ModelFilesTest, MissingFiles) {
  TriangleMesh mesh;
  EXPECT_FALSE(mesh.LoadFromBinary(Path("none.bin")));
  EXPECT_EQ(mesh.LastErrorCode(), ecWrongFormat);
  PointList list;
  EXPECT_THROW(list.LoadFromBinary(Path("none.bin")), base::Error);
  EXPECT_THROW(list.ReadProperties(Path("none.prp")), base::Error);
  EXPECT_THROW(list.SaveToBinary(Path("no folder/x.bin")), base::Error);
}

// A folder or a device given as a file ended in std::bad_alloc or read until memory ran
// out. Both are "file not found" now; the mesh reports its read error.
TEST_F(ModelFilesTest, FolderOrDeviceAsFileRanOutOfMemory) {
  fs::create_directories(dir_ / "folder");
  for (const std::string& path : {Path("folder"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const auto number = [](const std::function<void()>& read) {
      try {
        read();
      } catch (const base::Error& e) {
        return e.number();
      }
      return 0;
    };
    auto list = SmallList();
    EXPECT_EQ(number([&] { list->LoadFromBinary(path); }), base::kErrFileNotFound);
    EXPECT_EQ(number([&] { list->ReadProperties(path); }), base::kErrFileNotFound);
    EXPECT_EQ(Saved(*list), Golden("list_small.bin"));  // untouched
    TriangleMesh mesh;
    EXPECT_FALSE(mesh.LoadFromBinary(path));
    EXPECT_EQ(mesh.LastErrorCode(), ecWrongFormat);
    EXPECT_EQ(number([&] { mesh.ReadProperties(path); }), base::kErrFileNotFound);
  }
}

// --- Robustness -------------------------------------------------------------------------

// Every proper prefix of a golden file fails, except where only a table without records
// is cut; a failed read leaves the list as it was, byte for byte.
TEST_F(ModelFilesTest, ListReaderOnEveryPrefix) {
  auto before = SmallList();
  before->Tag = Variant(-1.0);
  const std::string before_bytes = Saved(*before);
  for (const char* name : {"list_empty.bin", "list_small.bin"}) {
    const std::string golden = Golden(name);
    const std::size_t loads_from =
        name == std::string("list_empty.bin") ? kListHeaderBytes : golden.size();
    for (std::size_t size = 0; size < golden.size(); ++size) {
      SCOPED_TRACE(::testing::Message() << name << " cut to " << size);
      const std::string path = Put("cut.bin", golden.substr(0, size));
      PointList list;
      list.LoadFromBinary(Put("before.bin", before_bytes));
      if (size >= loads_from) {
        list.LoadFromBinary(path);
        EXPECT_EQ(Saved(list), golden);
      } else {
        EXPECT_THROW(list.LoadFromBinary(path), base::Error);
        EXPECT_EQ(Saved(list), before_bytes);
      }
    }
  }
}

// A failed mesh read keeps the parts read whole, in file order, and empties the rest.
TEST_F(ModelFilesTest, MeshReaderOnEveryPrefix) {
  const std::string golden = Golden("mesh_small.bin");
  auto before = SmallMesh();
  before->SetTag(Variant(-1.0));
  const std::string before_bytes = Saved(*before);
  for (std::size_t size = 0; size < golden.size(); ++size) {
    SCOPED_TRACE(::testing::Message() << "cut to " << size);
    TriangleMesh mesh;
    ASSERT_TRUE(mesh.LoadFromBinary(Put("before.bin", before_bytes)));
    EXPECT_FALSE(mesh.LoadFromBinary(Put("cut.bin", golden.substr(0, size))));
    EXPECT_EQ(mesh.LastErrorCode(), ecWrongFormat);
    EXPECT_TRUE(IsConsistent(mesh));
    if (size < kMeshPointsAt) {
      EXPECT_EQ(Saved(mesh), before_bytes);
      continue;
    }
    EXPECT_EQ(mesh.Tag(), Variant(std::int32_t{7}));
    EXPECT_EQ(mesh.PointCount(), size < kMeshTrianglesAt ? 0 : 4);
    EXPECT_EQ(mesh.TriangleCount(), size < kMeshSetsAt ? 0 : 2);
    EXPECT_EQ(mesh.TriProperty(2, "Cut"), size < kMeshLabelsAt ? Variant() : Variant(true));
    EXPECT_EQ(mesh.LabelCount(), 0);
  }
}

TEST_F(ModelFilesTest, PropertyReaderOnEveryPrefix) {
  auto source = SmallList();
  source->WriteProperties(Path("full.prp"));
  const std::string full = base::ReadFileBytes(Path("full.prp"));
  for (std::size_t size = 0; size < full.size(); ++size) {
    SCOPED_TRACE(::testing::Message() << "cut to " << size);
    PointList list;
    list.ClassProperty("Old", Variant(1.0));
    EXPECT_THROW(list.ReadProperties(Put("cut.prp", full.substr(0, size))), base::Error);
    EXPECT_EQ(list.ClassProperty("Old"), Variant(1.0));
  }
}

// Junk: bytes of the golden files changed at random, and random bytes. The readers may
// accept what happens to parse; they never crash, and what they leave is consistent.
TEST_F(ModelFilesTest, ReadersOnJunk) {
  std::mt19937 rng(20240611);
  std::vector<std::string> inputs;
  for (const char* name : {"list_empty.bin", "list_small.bin", "mesh_small.bin"}) {
    const std::string golden = Golden(name);
    for (int k = 0; k < 300; ++k) {
      std::string bytes = golden;
      const int changes = 1 + static_cast<int>(rng() % 4);
      for (int j = 0; j < changes; ++j) {
        bytes[rng() % bytes.size()] = static_cast<char>(rng() & 0xff);
      }
      inputs.push_back(bytes);
    }
  }
  for (int k = 0; k < 200; ++k) {
    std::string bytes(rng() % 600, '\0');
    for (char& ch : bytes) ch = static_cast<char>(rng() & 0xff);
    inputs.push_back(bytes);
  }

  int lists_read = 0, meshes_read = 0;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "input " << k);
    const std::string path = Put("junk.bin", inputs[k]);
    PointList list;
    try {
      list.LoadFromBinary(path);
      ++lists_read;
    } catch (const base::Error&) {
      EXPECT_EQ(list.Count(), 0);
    }
    for (std::int32_t i = 1; i <= list.Count(); ++i) ListPoint(list, i);
    try {
      list.ReadProperties(path);
    } catch (const base::Error&) {
    }

    TriangleMesh mesh;
    if (mesh.LoadFromBinary(path)) {
      ++meshes_read;
    } else {
      EXPECT_EQ(mesh.LastErrorCode(), ecWrongFormat);
    }
    EXPECT_TRUE(IsConsistent(mesh));
    try {
      mesh.ReadProperties(path);
    } catch (const base::Error&) {
    }
  }
  // The changed golden files still read now and then; random bytes hardly ever.
  EXPECT_GT(lists_read, 0);
  EXPECT_GT(meshes_read, 0);
}

}  // namespace
}  // namespace mdv::terrain
