// Writes the demonstration project demo.mdv into a folder: the terrain road's survey
// with its TIN and contours, a polyline, a text, a picture and an inserted DXF drawing
// (the picture and the drawing are written beside the project). The screenshot road
// opens it; tools.mdv and check.mdv serve the tools' and the check's roads; valley.mdv
// holds two surveys of one valley at survey coordinates, for the volume commands. With
// "million" it writes million.mdv instead: a survey of 1,000,000 points at national-grid
// coordinates with its TIN and contours every metre, for measuring the program at size;
// with "half" half.mdv, the same of 500,000 points; with "quarry" quarry.mdv, 500,000
// points of a benched pit beside a hill and a raised pad, for looking at the 3D views.
// Usage: mendrova_demo <folder> [million | half | quarry]

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/variant.h"
#include "platform/gdi/bmp.h"
#include "platform/settings.h"
#include "program/drawing_window/redraw.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace {

using mdv::terrain::PointList;

// The terrain road's hill on a gentle tilt over (0, 0)-(100, 80).
double Hill(double x, double y) {
  const double dx = x - 50, dy = y - 40;
  return 100 + 20 * std::exp(-(dx * dx + dy * dy) / 800) + 0.05 * x;
}

class Lcg {
 public:
  double Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / 4503599627370496.0 - 1.0;
  }

 private:
  std::uint64_t state_ = 20261214;
};

struct XY {
  double x, y;
};

// A valley across a gentle slope, over (0, 0)-(300, 240) from the survey origin.
double Valley(double x, double y) {
  const double dx = (x - 150) / 55;
  return 110 + 0.02 * y - 18 * std::exp(-dx * dx) + 4 * std::sin(y / 40);
}

// Two surveys of the valley at survey coordinates: a 26 x 21 grid 12 m apart and a
// 21 x 17 grid 15 m apart, both jittered, the second without its south-east corner.
void ValleySurveys(PointList& first, PointList& second) {
  const double x0 = 1500000, y0 = 5000000;
  Lcg lcg;
  for (int j = 0; j <= 20; ++j) {
    for (int i = 0; i <= 25; ++i) {
      const double x = i * 12 + (i > 0 && i < 25 ? 4 * lcg.Next() : 0);
      const double y = j * 12 + (j > 0 && j < 20 ? 4 * lcg.Next() : 0);
      first.AddVertex(x0 + x, y0 + y, Valley(x, y));
    }
  }
  for (int j = 0; j <= 16; ++j) {
    for (int i = 0; i <= 20; ++i) {
      const double x = i * 15 + (i > 0 && i < 20 ? 5 * lcg.Next() : 0);
      const double y = j * 15 + (j > 0 && j < 16 ? 5 * lcg.Next() : 0);
      if (x > 240 && y < 60) continue;
      second.AddVertex(x0 + x, y0 + y, Valley(x, y));
    }
  }
}

std::shared_ptr<PointList> ListOf(mdv::terrain::cEnumModel model, const std::vector<XY>& xy) {
  auto list = std::make_shared<PointList>();
  list->Model = model;
  for (const XY& p : xy) list->AddVertex(p.x, p.y, Hill(p.x, p.y));
  return list;
}

// A small picture: a warm gradient with a dark frame.
void WritePicture(const std::string& path) {
  mdv::platform::gdi::BmpImage image;
  image.width = 96;
  image.height = 64;
  image.bits_per_pixel = 24;
  const int row = mdv::platform::gdi::BmpRowBytes(image.width, 24);
  image.pixels.assign(static_cast<std::size_t>(row * image.height), 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t* px = &image.pixels[static_cast<std::size_t>(y * row + x * 3)];
      const bool frame = x < 3 || y < 3 || x >= image.width - 3 || y >= image.height - 3;
      px[0] = frame ? 40 : static_cast<std::uint8_t>(60 + y * 2);    // blue
      px[1] = frame ? 40 : static_cast<std::uint8_t>(120 + x);       // green
      px[2] = frame ? 40 : static_cast<std::uint8_t>(250 - x);       // red
    }
  }
  std::ofstream(path, std::ios::binary) << mdv::platform::gdi::EncodeBmp(image);
}

// A small plan drawing to insert: a house outline with its roof ridge and a well,
// with the header extents the insert is placed by.
void WriteDxf(const std::string& path) {
  std::string t;
  auto g = [&t](int code, const std::string& value) {
    t += std::to_string(code) + "\r\n" + value + "\r\n";
  };
  auto line = [&](double x1, double y1, double x2, double y2) {
    g(0, "LINE");
    g(8, "0");
    g(62, "5");
    g(10, std::to_string(x1));
    g(20, std::to_string(y1));
    g(30, "0");
    g(11, std::to_string(x2));
    g(21, std::to_string(y2));
    g(31, "0");
  };
  g(0, "SECTION");
  g(2, "HEADER");
  g(9, "$EXTMIN");
  g(10, "0");
  g(20, "0");
  g(30, "0");
  g(9, "$EXTMAX");
  g(10, "100");
  g(20, "80");
  g(30, "0");
  g(0, "ENDSEC");
  g(0, "SECTION");
  g(2, "ENTITIES");
  line(0, 0, 100, 0);
  line(100, 0, 100, 50);
  line(100, 50, 0, 50);
  line(0, 50, 0, 0);
  line(0, 50, 50, 80);
  line(50, 80, 100, 50);
  line(40, 0, 40, 30);
  line(40, 30, 60, 30);
  line(60, 30, 60, 0);
  g(0, "CIRCLE");
  g(8, "0");
  g(62, "1");
  g(10, "80");
  g(20, "25");
  g(30, "0");
  g(40, "8");
  g(0, "ENDSEC");
  g(0, "EOF");
  std::ofstream(path, std::ios::binary) << t;
}

// A valley of 1,000,000 scattered survey points over 2 x 2 km at national-grid
// coordinates (millimetres), triangulated, with contours every metre.
// The quarry's ground (metres from its south-west corner, 1,600 x 1,100 m): a pit of
// six 10 m benches 30 m wide off the middle, a hill to the north-east and a raised pad
// to the west, so that a mirrored view shows.
double Quarry(double x, double y) {
  const double r = std::hypot(x - 700, (y - 520) * 1.4);
  double z = 320;
  for (int b = 0; b < 6; ++b) z -= 10 * std::clamp((250 - 40.0 * b - r) / 8, 0.0, 1.0);
  z += 35 * std::exp(-(std::pow(x - 1300, 2) + std::pow(y - 850, 2)) / (2 * 150.0 * 150.0));
  if (x > 80 && x < 280 && y > 700 && y < 950) z += 6;
  return z + 0.8 * std::sin(x / 45) * std::cos(y / 60);
}

void WriteMillion(const std::string& path, int count = 1000000, bool quarry = false) {
  constexpr double kX0 = 1500000, kY0 = 5000000;
  const double kSide = quarry ? 1600 : 2000, kHigh = quarry ? 1100 : 2000;
  mdv::workspace::Document doc;
  mdv::workspace::Mesh& mesh = *doc.ActiveMesh;
  auto points = std::make_shared<PointList>();
  Lcg lcg;
  double zmin = 1e30, zmax = -1e30;
  for (int i = 0; i < count; ++i) {
    const double u = (lcg.Next() + 1) / 2, v = (lcg.Next() + 1) / 2;
    const double x = std::round((kX0 + u * kSide) * 1000) / 1000;
    const double y = std::round((kY0 + v * kHigh) * 1000) / 1000;
    const double z = std::round((quarry ? Quarry(u * kSide, v * kHigh)
                                        : 300 + 40 * std::sin(u * 7) * std::cos(v * 5) + 60 * (u - 0.5) * (u - 0.5)) *
                                1000) / 1000;
    zmin = std::min(zmin, z);
    zmax = std::max(zmax, z);
    points->AddVertex(x, y, z);
  }
  for (std::int32_t i = 1; i <= points->Count(); ++i)
    points->PointProperty(i, "LayerVisible", mdv::base::Variant(std::int32_t{1}));
  mdv::terrain::Triangulator tri;
  tri.Initialise(*points, nullptr);
  mesh.Tr = std::shared_ptr<mdv::terrain::TriangleMesh>(tri.GetTriangleMesh());
  mesh.pt = points;
  mesh.InterpolateCurveLevel(1, std::floor(zmin));
  mdv::drawing_window::GrafRedraw(doc).SetTrColors(*mesh.Tr);
  const double values[6] = {kX0, kY0, zmin, kX0 + kSide, kY0 + kHigh, zmax};
  doc.DrawingExtents = {values[0], values[1], values[2], values[3], values[4], values[5]};
  const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
  for (int i = 0; i < 6; ++i) doc.Panel().Value(keys[i], mdv::base::Variant(values[i]));
  doc.Panel().Value("pntDecimal", mdv::base::Variant(std::int32_t{3}));
  doc.SavePrj(path, false);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mendrova_demo <folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute(argv[1]);
  fs::create_directories(folder);
  const std::string picture = (folder / "demo_picture.bmp").string();
  const std::string dxf = (folder / "demo_insert.dxf").string();
  WritePicture(picture);
  WriteDxf(dxf);

  // The defaults of a fresh settings store, nothing stored.
  mdv::platform::MemorySettingsStore store;
  mdv::platform::ScopedSettings settings(store);
  const std::string size = argc > 2 ? argv[2] : "";
  if (size == "million" || size == "half" || size == "quarry") {
    const std::string name = size + ".mdv";
    try {
      WriteMillion((folder / name).string(), size == "million" ? 1000000 : 500000, size == "quarry");
    } catch (const mdv::base::Error& e) {
      std::fprintf(stderr, "mendrova_demo: %s\n", e.description().c_str());
      return 1;
    }
    std::printf("%s\n", (folder / name).string().c_str());
    return 0;
  }
  try {
    mdv::workspace::Document doc;
    mdv::workspace::Mesh& mesh = *doc.ActiveMesh;

    auto points = std::make_shared<PointList>();
    Lcg lcg;
    for (int j = 0; j < 17; ++j) {
      for (int i = 0; i < 21; ++i) {
        const double x = i * 5 + 1.5 * lcg.Next();
        const double y = j * 5 + 1.5 * lcg.Next();
        points->AddVertex(x, y, Hill(x, y));
      }
    }
    mdv::base::Collection constraints;
    constraints.Add(mdv::base::Variant(ListOf(mdv::terrain::csHull,
        {{4, 4}, {60, 2}, {97, 6}, {98, 50}, {90, 77}, {40, 78}, {3, 70}, {2, 30}, {4, 4}})));
    constraints.Add(mdv::base::Variant(
        ListOf(mdv::terrain::csHole, {{66, 22}, {80, 24}, {82, 36}, {68, 38}, {66, 22}})));
    mdv::terrain::Triangulator tri;
    tri.Initialise(*points, &constraints);
    mesh.Tr = std::shared_ptr<mdv::terrain::TriangleMesh>(tri.GetTriangleMesh());
    mesh.pt = points;
    for (std::int32_t i = 1; i <= points->Count(); ++i)
      points->PointProperty(i, "LayerVisible", mdv::base::Variant(std::int32_t{1}));
    mesh.InterpolateCurveLevel(2, 100);
    // The TIN coloured by elevation on its layer, as after a triangulation.
    mdv::drawing_window::GrafRedraw(doc).SetTrColors(*mesh.Tr);

    // A polyline along the valley road, drawn in red.
    std::shared_ptr<PointList> road =
        ListOf(mdv::terrain::tdPolyline, {{10, 62}, {30, 66.3}, {55, 67.1}, {86, 61.2}});
    road->Color = 0x0000FF;
    road->ClassProperty("LayerVisible", mdv::base::Variant(std::int32_t{1}));
    road->ClassProperty("Width", mdv::base::Variant(std::int32_t{3}));
    doc.DrawingObjects.push_back(road);

    auto text = std::make_shared<mdv::workspace::cObj>();
    text->ClassType = "txt";
    text->Text = "Mendrova demo";
    text->XPos = 8;
    text->YPos = 84;
    text->FontSize = 4;
    text->width = 40;
    text->Height = 6;
    text->Color = 0x800000;
    doc.DrawingObjects.push_back(text);

    auto bmp = std::make_shared<mdv::workspace::cObj>();
    bmp->ClassType = "bmp";
    bmp->Bitmap = picture;
    bmp->BMP_Stretch = 2;
    bmp->XPos = 104;
    bmp->YPos = 60;
    bmp->width = 24;
    bmp->Height = 16;
    doc.DrawingObjects.push_back(bmp);

    auto insert = std::make_shared<mdv::workspace::cObj>();
    insert->ClassType = "dxf";
    insert->Bitmap = dxf;
    insert->XPos = 104;
    insert->YPos = 10;
    insert->ScaX = 0.3;
    insert->ScaY = 0.3;
    insert->FontSize = 0;
    doc.DrawingObjects.push_back(insert);

    // The extents take in the survey and the objects beside it.
    doc.DrawingExtents = {0, 0, 95, 132, 90, 125};
    const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
    const double values[6] = {0, 0, 95, 132, 90, 125};
    for (int i = 0; i < 6; ++i) doc.Panel().Value(keys[i], mdv::base::Variant(values[i]));
    doc.SavePrj((folder / "demo.mdv").string(), false);
  } catch (const mdv::base::Error& e) {
    std::fprintf(stderr, "mendrova_demo: %s\n", e.description().c_str());
    return 1;
  }
  // The mouse tools' road: a few named survey points on open ground.
  try {
    mdv::workspace::Document doc;
    auto points = std::make_shared<PointList>();
    const XY at[] = {{20, 20}, {80, 20}, {50, 55}, {20, 60}, {85, 65}};
    for (const XY& p : at) {
      points->AddVertex(p.x, p.y, Hill(p.x, p.y));
      const std::int32_t i = points->Count();
      points->PointProperty(i, "Name", mdv::base::Variant("S" + std::to_string(i)));
      points->PointProperty(i, "LayerVisible", mdv::base::Variant(std::int32_t{1}));
    }
    doc.ActiveMesh->pt = points;
    doc.DrawingExtents = {0, 0, 95, 100, 75, 125};
    const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
    const double values[6] = {0, 0, 95, 100, 75, 125};
    for (int i = 0; i < 6; ++i) doc.Panel().Value(keys[i], mdv::base::Variant(values[i]));
    doc.SavePrj((folder / "tools.mdv").string(), false);
  } catch (const mdv::base::Error& e) {
    std::fprintf(stderr, "mendrova_demo: %s\n", e.description().c_str());
    return 1;
  }
  // The check road: a named survey triangulated in two triangle groups (west and east
  // of x = 50), and a reference model of the same points a few centimetres off.
  try {
    mdv::workspace::Document doc;
    auto points = std::make_shared<PointList>();
    auto reference = std::make_shared<PointList>();
    Lcg lcg;
    for (int j = 0; j < 5; ++j) {
      for (int i = 0; i < 6; ++i) {
        const double x = 5 + i * 18, y = 5 + j * 18;
        points->AddVertex(x, y, Hill(x, y));
        const std::int32_t k = points->Count();
        const std::string name = "S" + std::to_string(k);
        points->PointProperty(k, "Name", mdv::base::Variant(name));
        points->PointProperty(k, "LayerVisible", mdv::base::Variant(std::int32_t{1}));
        reference->AddVertex(x + 0.05 * (lcg.Next() - 0.5), y + 0.05 * (lcg.Next() - 0.5),
                             Hill(x, y) + 0.08 * (lcg.Next() - 0.5));
        reference->PointProperty(k, "Name", mdv::base::Variant(name));
      }
    }
    mdv::terrain::Triangulator tri;
    tri.Initialise(*points, nullptr);
    mdv::workspace::Mesh& mesh = *doc.ActiveMesh;
    mesh.Name = "survey";
    mesh.Tr = std::shared_ptr<mdv::terrain::TriangleMesh>(tri.GetTriangleMesh());
    mesh.pt = points;
    mdv::terrain::TriangleMesh& tin = *mesh.Tr;
    for (std::int32_t t = 1; t <= tin.TriangleCount(); ++t) {
      double x1, y1, z1, x2, y2, z2, x3, y3, z3;
      tin.GetTriangle(t, x1, y1, z1, x2, y2, z2, x3, y3, z3);
      tin.SetGroup(t, (x1 + x2 + x3) / 3 < 50 ? 5001 : 5002);
    }
    mdv::drawing_window::GrafRedraw(doc).SetTrColors(tin);
    auto ref = std::make_shared<mdv::workspace::Mesh>();
    ref->Name = "reference";
    ref->pt = reference;
    doc.MeshCollection.push_back(ref);
    doc.DrawingExtents = {0, 0, 95, 110, 90, 125};
    const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
    const double values[6] = {0, 0, 95, 110, 90, 125};
    for (int i = 0; i < 6; ++i) doc.Panel().Value(keys[i], mdv::base::Variant(values[i]));
    doc.SavePrj((folder / "check.mdv").string(), false);
  } catch (const mdv::base::Error& e) {
    std::fprintf(stderr, "mendrova_demo: %s\n", e.description().c_str());
    return 1;
  }
  // The volume road: two surveys of one valley, each with its TIN.
  try {
    mdv::workspace::Document doc;
    auto first = std::make_shared<PointList>();
    auto second = std::make_shared<PointList>();
    ValleySurveys(*first, *second);
    auto tin = [](PointList& points) {
      for (std::int32_t i = 1; i <= points.Count(); ++i)
        points.PointProperty(i, "LayerVisible", mdv::base::Variant(std::int32_t{1}));
      mdv::terrain::Triangulator tri;
      tri.Initialise(points, nullptr);
      return std::shared_ptr<mdv::terrain::TriangleMesh>(tri.GetTriangleMesh());
    };
    mdv::workspace::Mesh& mesh = *doc.ActiveMesh;
    mesh.Name = "valley";
    mesh.Tr = tin(*first);
    mesh.pt = first;
    mdv::drawing_window::GrafRedraw(doc).SetTrColors(*mesh.Tr);
    auto design = std::make_shared<mdv::workspace::Mesh>();
    design->Name = "second survey";
    design->Tr = tin(*second);
    // Coloured and on the triangles' layer, as the triangulation leaves a TIN: shown
    // (and exported) when this survey is the active one.
    mdv::drawing_window::GrafRedraw(doc).SetTrColors(*design->Tr);
    design->pt = second;
    doc.MeshCollection.push_back(design);
    const double values[6] = {1500000, 5000000, 90, 1500300, 5000240, 125};
    doc.DrawingExtents = {values[0], values[1], values[2], values[3], values[4], values[5]};
    const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
    for (int i = 0; i < 6; ++i) doc.Panel().Value(keys[i], mdv::base::Variant(values[i]));
    doc.SavePrj((folder / "valley.mdv").string(), false);
  } catch (const mdv::base::Error& e) {
    std::fprintf(stderr, "mendrova_demo: %s\n", e.description().c_str());
    return 1;
  }
  std::printf("%s\n", (folder / "demo.mdv").string().c_str());
  return 0;
}
