// The viewer's scene model: building objects, polygons, points and labels, measuring
// and framing the scene, binding to a picture box, and the texture pool.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/shaded_triangles.h"
#include "platform/host_objects.h"
#include "base/tests/error_of.h"

namespace mdv::drawing {
namespace {

using mdv::test::ErrorOf;

// Every polygon's corners are vertices of its object; texture pairs never outnumber
// what AddPolyVert added.
void ExpectConsistent(const Daviv3I& v) {
  for (std::int32_t i = 1; i <= v.Count; ++i) {
    const SceneObject& o = v.SceneObjectAt(i);
    for (std::int32_t j = 1; j <= o.PolyCount(); ++j) {
      const ScenePolygon& p = o.Polygon(j);
      EXPECT_LE(p.TexCount, p.VertexCount);
      for (std::int32_t k = 1; k <= p.VertexCount; ++k) {
        const std::int32_t c = o.Corner(p, k);
        EXPECT_TRUE(c >= 1 && c <= o.VertexCount()) << i << "/" << j << "/" << k;
      }
    }
  }
}

TEST(Daviv3IScene, NewObjectCountsFromOneAndClearSceneStartsAgain) {
  Daviv3I v;
  EXPECT_EQ(v.NewObject(), 1);
  EXPECT_EQ(v.NewObject(), 2);
  EXPECT_EQ(v.Count, 2);
  v.ClearScene();
  EXPECT_EQ(v.Count, 0);
  EXPECT_EQ(v.NewObject(), 1);
  EXPECT_EQ(v.GetVertexCount(1), 0);
}

TEST(Daviv3IScene, LinesTrianglesAndPolygonsBuildTheirCorners) {
  Daviv3I v;
  v.NewObject();
  for (int k = 0; k < 5; ++k) v.AddVertex(1, k, 0, 0);
  v.Add3DLine(1, 0, 0, 0, 1, 1, 1, 7);
  const SceneObject& o = v.SceneObjectAt(1);
  ASSERT_EQ(o.VertexCount(), 7);
  const ScenePolygon& line = o.Polygon(1);
  EXPECT_EQ(line.Color, 7);
  EXPECT_EQ(o.Corner(line, 1), 6);
  EXPECT_EQ(o.Corner(line, 2), 7);
  EXPECT_EQ(o.Corner(line, 3), 7);

  v.AddTriangle(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 9);
  const ScenePolygon& tri = o.Polygon(2);
  EXPECT_EQ(tri.VertexCount, 3);
  EXPECT_EQ(tri.TexCount, 0);  // no texture coordinates
  EXPECT_EQ(o.Corner(tri, 1), 8);
  EXPECT_EQ(o.Corner(tri, 3), 10);

  // Corners added to polygons in turn, not one polygon after the other.
  const std::int32_t a = v.NewPoly(1, 1);
  const std::int32_t b = v.NewPoly(1, 2);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  for (std::int32_t k = 1; k <= 6; ++k) {
    v.AddPolyVert(1, a, k, 0.5f * static_cast<float>(k), 0.25f);
    v.AddPolyVert(1, b, 7 - k);
  }
  for (std::int32_t k = 1; k <= 6; ++k) {
    EXPECT_EQ(o.Corner(o.Polygon(a), k), k);
    EXPECT_EQ(o.Corner(o.Polygon(b), k), 7 - k);
    EXPECT_FLOAT_EQ(o.Tex(o.Polygon(a), k).u, 0.5f * static_cast<float>(k));
    EXPECT_FLOAT_EQ(o.Tex(o.Polygon(b), k).u, 0);
  }
  // AddPolyVert extends both lists, also of a triangle that had no coordinates.
  v.AddPolyVert(1, 2, 1, 0.75f, 0.5f);
  EXPECT_EQ(o.Polygon(2).VertexCount, 4);
  EXPECT_EQ(o.Polygon(2).TexCount, 1);
  EXPECT_FLOAT_EQ(o.Tex(o.Polygon(2), 1).u, 0.75f);
  ExpectConsistent(v);

  v.NormalizeScene();
  const Point4D& plane = o.Polygon(1).ModelPlane;  // a segment has no plane
  EXPECT_EQ(plane.X, 0);
  EXPECT_EQ(plane.Y, 0);
  EXPECT_EQ(plane.Z, 0);
  EXPECT_EQ(plane.W, 0);
}

TEST(Daviv3IScene, NumbersOutOfRangeAreSubscriptErrors) {
  Daviv3I v;
  v.NewObject();
  v.AddVertex(1, 0, 0, 0);
  v.NewPoly(1, 0);
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"object 0", [&] { v.AddVertex(0, 0, 0, 0); }},
      {"object 2", [&] { v.NewPoly(2, 0); }},
      {"polygon 2", [&] { v.AddPolyVert(1, 2, 1); }},
      {"vertex 2", [&] { v.Set3DText(1, 2, "a", "Arial", 8, 0); }},
      {"vertex count of object 3", [&] { v.GetVertexCount(3); }},
      {"hidden test of polygon 5", [&] { v.HiddenPoly(1, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.call), base::kErrSubscript);
  }
  // A polygon of fewer than three corners has no plane.
  v.AddPolyVert(1, 1, 1);
  EXPECT_EQ(ErrorOf([&] { v.NormalizeScene(); }), base::kErrSubscript);
}

TEST(Daviv3IScene, NormalizeSceneSetsBoxesAndUnitPlanes) {
  Daviv3I v;
  v.NewObject();
  v.AddTriangle(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1);
  v.AddVertex(1, 5, -2, 3);
  v.NormalizeScene();
  const SceneObject& o = v.SceneObjectAt(1);
  EXPECT_EQ(o.ModelBox.MinX, 0);
  EXPECT_EQ(o.ModelBox.MinY, -2);
  EXPECT_EQ(o.ModelBox.MaxX, 5);
  EXPECT_EQ(o.ModelBox.MaxZ, 3);
  // (p1 - p2) x (p1 - p3) = (-1, 0, 0) x (0, -1, 0) = (0, 0, 1); d = -(n . p1) = 0.
  const Point4D& n = o.Polygon(1).ModelPlane;
  EXPECT_EQ(n.Z, 1);
  EXPECT_EQ(n.W, 0);
  EXPECT_EQ(o.Polygon(1).ViewPlane.Z, 1);
  double nx = 0, ny = 0, nz = 0;
  v.TriangleNormal(0, 0, 0, 1, 0, 0, 0, 1, 0, nx, ny, nz);
  EXPECT_EQ(nz, 1);
  v.TriangleNormal(0, 0, 0, 1, 1, 1, 2, 2, 2, nx, ny, nz);  // degenerate
  EXPECT_EQ(nx, 0);
  EXPECT_EQ(nz, 0);

  // Coordinates beyond the arithmetic's range: an overflow, not a NaN plane.
  v.AddTriangle(1, -1e300, 0, 0, 1e300, 0, 0, 0, 1e300, 0, 1);
  EXPECT_EQ(ErrorOf([&] { v.NormalizeScene(); }), base::kErrOverflow);
}

TEST(Daviv3IScene, ExtentsDimensionAndAutoCenter) {
  Daviv3I v;
  double x0, y0, z0, x1, y1, z1;
  v.GetSceneExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_EQ(x0, 1e30);
  EXPECT_EQ(z1, -1e30);
  double dx, dy, dz;
  v.GetSceneDimension(dx, dy, dz);
  EXPECT_EQ(dx, -2e30);

  // 10 wide, 4 deep, 2 high, over two objects.
  v.NewObject();
  v.AddVertex(1, 0, 0, 0);
  v.AddVertex(1, 10, 1, 1);
  v.NewObject();
  v.AddVertex(2, 3, 4, 2);
  v.NormalizeScene();
  v.GetSceneExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_EQ(x1, 10);
  EXPECT_EQ(y1, 4);
  EXPECT_EQ(z1, 2);
  v.AutoCenter();
  EXPECT_EQ(v.Light().X, 5);
  EXPECT_EQ(v.Light().Y, 2);
  EXPECT_EQ(v.Light().Z, -1);
  EXPECT_EQ(v.Camera().Z, -10);
  EXPECT_EQ(v.Camera().X, 0);
}

TEST(Daviv3IScene, ManyObjectsMeasureWithoutOverflow) {
  // Fault: the object counter of the scene box was 16-bit and 32,767 objects overflowed.
  Daviv3I v;
  for (int k = 0; k < 40'000; ++k) {
    v.NewObject();
    v.AddVertex(v.Count, k, 0, 0);
  }
  v.NormalizeScene();
  double x0, y0, z0, x1, y1, z1;
  v.GetSceneExtents(x0, y0, z0, x1, y1, z1);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 39'999);
}

TEST(Daviv3IScene, LabelsBelongToTheirViewer) {
  // Fault: one label table served every viewer, so ClearScene on one removed the labels
  // another still pointed at, and its next frame failed.
  Daviv3I a;
  Daviv3I b;
  a.NewObject();
  a.Add3DText(1, 0, 0, 0, "Peak", "Arial", 10, 0xFF);
  b.NewObject();
  b.Add3DText(1, 0, 0, 0, "Pass", "Arial", 10, 0xFF);
  EXPECT_EQ(b.SceneObjectAt(1).Vertex(1).LabelIndex, 1);  // numbered per viewer
  b.ClearScene();
  EXPECT_EQ(b.LabelCount(), 0);
  ASSERT_EQ(a.LabelCount(), 1);
  EXPECT_EQ(a.Label(1).Text, "Peak");

  // Set3DText twice: two labels, the vertex points at the second.
  a.Set3DText(1, 1, "Summit", "Arial", 12, 0);
  a.Set3DText(1, 1, "Top", "Arial", 12, 0);
  EXPECT_EQ(a.LabelCount(), 3);
  EXPECT_EQ(a.SceneObjectAt(1).Vertex(1).LabelIndex, 3);
  EXPECT_EQ(a.SceneObjectAt(1).Decorated.size(), 1u);
}

TEST(Daviv3IScene, ResizeCentresTheProjectedSquare) {
  struct Case {
    int w, h;
    float scale, ox, oy;
  };
  const Case cases[] = {{400, 300, 150, 50, 0}, {300, 400, 150, 0, 50}, {256, 256, 128, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CanvasShared() = CanvasSharedState{};
    auto box = std::make_shared<platform::HeadlessPictureBox>(c.w, c.h);
    Daviv3I v;
    v.Init(box);
    EXPECT_EQ(box->ScaleMode(), platform::kScalePixels);
    v.Resize();
    EXPECT_EQ(v.ProjScale(), c.scale);
    EXPECT_EQ(v.OffsetX(), c.ox);
    EXPECT_EQ(v.OffsetY(), c.oy);
  }
  Daviv3I unbound;
  EXPECT_EQ(ErrorOf([&] { unbound.Resize(); }), base::kErrObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { unbound.Init(nullptr); }), base::kErrObjectNotSet);
}

// A picture that counts the texture mappers made from it.
struct FakePicture : TexturePicture {
  explicit FakePicture(std::int32_t h) : handle(h) {}
  std::int32_t Handle() const override { return handle; }
  std::shared_ptr<TriangleTexture> MakeTexture() const override {
    ++made;
    return nullptr;
  }
  std::int32_t handle;
  mutable int made = 0;
};

TEST(Daviv3IScene, TexturePoolHoldsEachPictureOnce) {
  Daviv3I v;
  v.NewObject();
  auto p = std::make_shared<FakePicture>(42);
  auto q = std::make_shared<FakePicture>(43);
  v.NewPoly(1, 0, p);
  v.NewPoly(1, 0, p);
  v.NewPoly(1, 0, q);
  v.NewPoly(1, 0);
  EXPECT_EQ(v.TextureCount(), 2);
  EXPECT_EQ(p->made, 1);
  const SceneObject& o = v.SceneObjectAt(1);
  EXPECT_EQ(o.Polygon(1).TextureIndex, 1);
  EXPECT_EQ(o.Polygon(2).TextureIndex, 1);
  EXPECT_EQ(o.Polygon(3).TextureIndex, 2);
  EXPECT_EQ(o.Polygon(4).TextureIndex, 0);
  v.ClearScene();
  EXPECT_EQ(v.TextureCount(), 2);
}

}  // namespace
}  // namespace mdv::drawing
