// The viewer's rendering pipeline: object transform, perspective projection, culling,
// far-to-near depth sort and the four render modes, into the back buffer or, while
// capturing, onto the capture canvas.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "base/object.h"
#include "base/variant.h"
#include "drawing/canvas/arithmetic_p.h"
#include "drawing/canvas/cmath_facade.h"
#include "drawing/canvas/daviv3i.h"
#include "drawing/canvas/daviv3i_sort_p.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/canvas/plane_geometry.h"
#include "drawing/canvas/shaded_triangles.h"
#include "drawing/canvas/surface.h"
#include "drawing/canvas/vector3d.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"

namespace mdv::drawing {

namespace {

using base::Variant;

// Wireframe edges of colour 0 are drawn in light green.
constexpr std::int32_t kLightGreen = 0x00FF00;

std::int32_t OutlineColour(std::int32_t c) { return c == 0 ? kLightGreen : c; }

// A corner xTriangles rounds the short way.
bool NearCorner(float x, float y) { return SURFACE::IsNearLineEnd(x) && SURFACE::IsNearLineEnd(y); }

// Triangles handed to the surface in blocks (SURFACE::xTriangles: no brush or pen chosen
// per triangle), in order; one the surface refuses (a corner outside the buffer) is drawn
// by alone(tag, colour) in its place. The fore colour is left at the last triangle's.
template <class Tag, class Alone>
class TriangleBlock {
 public:
  TriangleBlock(SURFACE& surface, bool fill, bool as_lines, Alone alone)
      : surface_(surface), fill_(fill), as_lines_(as_lines), alone_(std::move(alone)) {}
  // A triangle of `colour`, outlined in its line colour; every corner is NearCorner.
  void Add(const float (&x)[3], const float (&y)[3], std::int32_t colour, Tag tag) {
    platform::gdi::PenTriangle& t = triangles_[pending_];
    for (int k = 0; k < 3; ++k) t.p[k] = {SURFACE::NearLineEnd(x[k]), SURFACE::NearLineEnd(y[k])};
    t.fill = static_cast<platform::gdi::COLORREF>(colour);
    t.stroke = static_cast<platform::gdi::COLORREF>(surface_.LineColorOf(colour));
    tags_[pending_++] = tag;
    if (pending_ == kSize) Flush();
  }
  // Draws what is pending: before a triangle drawn another way, and at the end.
  void Flush() {
    std::size_t from = 0;
    while (from < pending_) {
      from += surface_.xTriangles(triangles_.data() + from, pending_ - from, fill_, as_lines_);
      if (from == pending_) break;
      alone_(tags_[from], static_cast<std::int32_t>(triangles_[from].fill));
      ++from;
    }
    if (pending_ > 0) surface_.ForeColor(static_cast<std::int32_t>(triangles_[pending_ - 1].fill));
    pending_ = 0;
  }

 private:
  static constexpr std::size_t kSize = 512;
  SURFACE& surface_;
  bool fill_, as_lines_;
  Alone alone_;
  std::array<platform::gdi::PenTriangle, kSize> triangles_;
  std::array<Tag, kSize> tags_;
  std::size_t pending_ = 0;
};

// Screen coordinates are Singles: a value beyond their range is an overflow.
float ToScreen(double v) { return base::CSng(v); }

// Late-bound calls on the capture canvas.
Variant CanvasCall(base::Object& canvas, std::string_view name, std::vector<Variant> args,
                   base::InvokeKind kind = base::InvokeKind::Method) {
  return base::CallByName(canvas, name, kind, args);
}

double CanvasHeight(base::Object& canvas) {
  return CanvasCall(canvas, "ScaleHeight", {}, base::InvokeKind::PropertyGet).ToDouble();
}

void CanvasLine(base::Object& canvas, double x1, double y1, double x2, double y2,
                std::int32_t colour) {
  CanvasCall(canvas, "dwLine", {Variant(x1), Variant(y1), Variant(x2), Variant(y2),
                                Variant(colour)});
}

}  // namespace

bool Daviv3I::Capturing() const { return BufferState == kStartCapture; }

// ---- Frame ---------------------------------------------------------------------------

void Daviv3I::DrawScene() {
  ComputeSceneCentre();
  const bool printing = CanvasShared().gPrinterOn;
  if (!printing) surface_->Cls();

  const std::int32_t mode = RenderMode;
  if (mode == kRenderWireframe) {
    for (std::int32_t i = 1; i <= Count; ++i) {
      TransformObject(i);
      // Decorations are drawn again after every polygon (a label blends anew each
      // time): such an object keeps the polygon-by-polygon path.
      if (!plain_frames_ && !Capturing() && Obj(i).Decorated.empty()) {
        DrawWireObject(i);
        continue;
      }
      const std::int32_t polys = Obj(i).PolyCount();
      for (std::int32_t j = 1; j <= polys; ++j) DrawPoly(i, j);
    }
  } else if (mode >= kRenderFlat && mode <= kRenderTextured) {
    ComputeShadeRange();
    // The draw list grows with the scene: a large TIN draws whole. Its room is taken
    // from the last frame and handed back at the end (a nested frame, run from a
    // capture canvas's message pump, makes its own).
    std::vector<DrawEntry> list = std::move(draw_list_);
    list.clear();
    std::size_t total = 0;
    for (std::int32_t i = 1; i <= Count; ++i) total += Obj(i).Polygons.size();
    list.reserve(total);
    for (std::int32_t i = 1; i <= Count; ++i) {
      TransformObject(i);
      const std::int32_t polys = Obj(i).PolyCount();
      for (std::int32_t j = 1; j <= polys; ++j) {
        if (!CullMode || !HiddenPoly(i, j)) list.push_back(DrawEntry{i, j});
      }
    }
    // Into the back buffer nothing can run the host's code between two polygons, so
    // the capture switch is read once (gradient triangles never go to the canvas).
    if (!plain_frames_ && ((mode == kRenderFlat && !Capturing()) || mode == kRenderGradient)) {
      ComputeDepthKeys(list, mode);
      SortKeysFarToNear(depth_keys_, depth_scratch_);
      DrawGathered(list, mode);
      list.clear();
    } else {
      DepthSort(list);
    }
    for (const DrawEntry& e : list) {
      const ScenePolygon& p = Obj(e.Object).Polygon(e.Poly);
      if (mode == kRenderFlat) {
        const std::int32_t colour = GradateColor(0, p.Color, ShadeIndex(p.ViewPlane));
        if (Capturing()) {
          DrawFilledPoly(e.Object, e.Poly, colour);
        } else {
          FillPolygon(Obj(e.Object), p, colour);
        }
      } else if (mode == kRenderGradient) {
        DrawGradientPoly(e.Object, e.Poly);
      } else {
        DrawTexturedPoly(e.Object, e.Poly);
      }
    }
    draw_list_ = std::move(list);
  }

  if (!printing) {
    if (!target_) {
      throw base::Error(base::kErrObjectNotSet,
                        "Object variable or With block variable not set");
    }
    surface_->Apply(target_->hDC());
    target_->Refresh();
  }
}

void Daviv3I::ComputeSceneCentre() {
  double x0, y0, z0, x1, y1, z1;
  GetSceneExtents(x0, y0, z0, x1, y1, z1);
  scene_centre_ = Point4D{(x1 - x0) * 0.5 + x0, (y1 - y0) * 0.5 + y0, (z1 - z0) * 0.5 + z0, 0};
}

// ---- Transform and projection --------------------------------------------------------

void Daviv3I::TransformObject(std::int32_t i) {
  SceneObject& o = Obj(i);
  Matrix4 identity;
  for (int k = 0; k < 4; ++k) identity.m[k][k] = 1;
  o.Matrix = identity;
  o.Matrix.m[0][3] += -scene_centre_.X;
  o.Matrix.m[1][3] += -scene_centre_.Y;
  o.Matrix.m[2][3] += -scene_centre_.Z;
  RotateObject(o, angle_x_, angle_y_);
  TransformVertices(o);
  SetView(i);
}

void Daviv3I::RotateObject(SceneObject& o, std::int32_t tilt, std::int32_t turn) const {
  auto entry = [](const std::array<float, kTrigTableSize>& table, std::int32_t k) -> double {
    if (k < 0 || k >= kTrigTableSize) throw base::Error(base::kErrSubscript);
    return table[static_cast<std::size_t>(k)];
  };
  const double sa = entry(SinTable(), tilt), ca = entry(CosTable(), tilt);
  const double sb = entry(SinTable(), turn), cb = entry(CosTable(), turn);
  // R = Rx(tilt) Rz(-turn): the turn is about the ground's vertical (the model's z),
  // then the tilt about the screen's x, so a turn at any tilt keeps the plan's
  // handedness. At a tilt of a quarter turn this is the screen-vertical turn Ry(turn).
  Matrix4 r;
  r.m[0][0] = cb;
  r.m[0][1] = sb;
  r.m[0][2] = 0;
  r.m[1][0] = -ca * sb;
  r.m[1][1] = ca * cb;
  r.m[1][2] = -sa;
  r.m[2][0] = -sa * sb;
  r.m[2][1] = sa * cb;
  r.m[2][2] = ca;
  r.m[3][3] = 1;
  Matrix4 product;
  MatMul4(product, r, o.Matrix);
  CopyMat4(o.Matrix, product);
}

void Daviv3I::TransformVertices(SceneObject& o) {
  for (SceneVertex& v : o.Vertices) v.ViewPos = TransformPoint4(v.ModelPos, o.Matrix, 1);
  for (ScenePolygon& p : o.Polygons) {
    // w = 0: the translation does not act on the normal.
    Point4D n = TransformPoint4(p.ModelPlane, o.Matrix, 0);
    n.W = p.VertexCount > 0 ? NegDot3(n, o.Vertex(o.Corner(p, 1)).ViewPos) : 0;
    p.ViewPlane = n;
  }
}

void Daviv3I::SetView(std::int32_t n) {
  SceneObject& o = Obj(n);
  const double scale2 = 2.0 * static_cast<double>(proj_scale_);
  const double ps = proj_scale_;
  const double ox = offset_x_;
  const double oy = offset_y_;
  for (SceneVertex& v : o.Vertices) {
    double dz = v.ViewPos.Z - camera_.Z;
    // Points closer than one unit, or behind the camera, project as if at distance 1.
    if (dz < 1) dz = 1;
    v.ScreenX = ToScreen((v.ViewPos.X - camera_.X) * scale2 / dz + ps + ox);
    v.ScreenY = ToScreen((v.ViewPos.Y - camera_.Y) * scale2 / dz + ps + oy);
  }
}

bool Daviv3I::HiddenPoly(std::int32_t i, std::int32_t j) {
  const SceneObject& o = Obj(i);
  const ScenePolygon& p = o.Polygon(j);
  std::int32_t count_a = 0;
  std::int32_t count_b = 0;
  for (std::int32_t k = 1; k <= p.VertexCount - 2; ++k) {
    const SceneVertex& v1 = o.Vertex(o.Corner(p, k));
    const SceneVertex& v2 = o.Vertex(o.Corner(p, k + 1));
    const SceneVertex& v3 = o.Vertex(o.Corner(p, k + 2));
    // A degenerate triple counts as facing away.
    if (FacesForward2D({v1.ScreenX, v1.ScreenY}, {v2.ScreenX, v2.ScreenY},
                       {v3.ScreenX, v3.ScreenY})) {
      ++count_a;
    } else {
      ++count_b;
    }
  }
  return count_a > count_b;
}

// ---- Shading -------------------------------------------------------------------------

void Daviv3I::ComputeShadeRange() {
  // Runs before this frame's transform: it sees the previous frame's normals.
  for (std::int32_t i = 1; i <= Count; ++i) {
    for (const ScenePolygon& p : Obj(i).Polygons) {
      const double s = Dot3(p.ViewPlane, light_);
      if (s < rcolormin) rcolormin = s;
      if (s > rcolormax) rcolormax = s;
    }
  }
  Delta = detail::Divide(254.0 * 0.999, rcolormax - rcolormin + 0.001);
}

std::int32_t Daviv3I::ShadeIndex(const Point4D& v) const {
  const double idx = (Dot3(v, light_) - rcolormin) * Delta + 1;
  // Clamping before rounding gives the same index (the bounds are whole) and cannot
  // overflow; an undefined intensity shades black.
  if (!(idx > 0)) return 0;
  if (idx > 256) return 256;
  // Half to even as CLng, inline: adding and taking away 1.5 x 2^52 rounds there in
  // the default rounding mode.
  constexpr double kRound = 6755399441055744.0;
  return static_cast<std::int32_t>((idx + kRound) - kRound);
}

// ---- Depth sort ----------------------------------------------------------------------

void Daviv3I::ComputeDepthKeys(const std::vector<DrawEntry>& list, std::int32_t gather) {
  std::vector<DepthKey>& keys = depth_keys_;
  keys.resize(list.size());
  if (gather != 0) gathered_.resize(list.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    const SceneObject& o = Obj(list[k].Object);
    const ScenePolygon& p = o.Polygon(list[k].Poly);
    double sx = 0, sy = 0, sz = 0;
    for (std::int32_t c = 1; c <= p.VertexCount; ++c) {
      const Point4D& q = o.Vertex(o.Corner(p, c)).ViewPos;
      sx += q.X;
      sy += q.Y;
      sz += q.Z;
    }
    const double n = p.VertexCount;
    keys[k].Distance = PointDist3D(detail::Divide(sx, n), detail::Divide(sy, n),
                                   detail::Divide(sz, n), camera_.X, camera_.Y, camera_.Z);
    keys[k].Position = static_cast<std::int32_t>(k);
    if (gather == 0) continue;
    GatheredPoly& g = gathered_[k];
    g.Color = p.Color;
    // Flat fills every corner; a gradient triangle takes the first three.
    g.Gathered = gather == kRenderFlat ? p.VertexCount == 3 : p.VertexCount >= 3;
    if (!g.Gathered) continue;
    // Corners just checked above: read directly.
    const std::int32_t* corners = o.CornerPool.data() + p.CornerOffset;
    const Point4D normal{p.ViewPlane.X, p.ViewPlane.Y, p.ViewPlane.Z, 0};
    for (int c = 0; c < 3; ++c) {
      const SceneVertex& v = o.Vertices[static_cast<std::size_t>(corners[c]) - 1];
      g.X[c] = v.ScreenX;
      g.Y[c] = v.ScreenY;
      if (gather == kRenderGradient) {
        // As DrawGradientPoly shades a corner.
        Point4D q{v.ViewPos.X, v.ViewPos.Y, v.ViewPos.Z, 0};
        NormalizeInPlace(q);
        g.Shade[c] = static_cast<std::int16_t>(ShadeIndex(Cross3(normal, q)));
      }
    }
    if (gather == kRenderFlat) g.Shade[0] = static_cast<std::int16_t>(ShadeIndex(p.ViewPlane));
  }
}

void Daviv3I::DepthSort(std::vector<DrawEntry>& list) {
  ComputeDepthKeys(list, 0);
  const std::vector<DepthKey>& keys = depth_keys_;
  SortKeysFarToNear(depth_keys_, depth_scratch_);
  std::vector<DrawEntry>& sorted = sorted_entries_;
  sorted.resize(list.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    sorted[k] = list[static_cast<std::size_t>(keys[k].Position)];
  }
  list.swap(sorted);
}

// ---- Drawing -------------------------------------------------------------------------

void Daviv3I::DrawPoly(std::int32_t nObj, std::int32_t nPoly) {
  const SceneObject& o = Obj(nObj);
  const ScenePolygon& p = o.Polygon(nPoly);
  const std::int32_t colour = OutlineColour(p.Color);
  const std::int32_t n = p.VertexCount;
  if (Capturing()) {
    if (!canvas_) throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
    base::Object& canvas = *canvas_;
    auto edge = [&](std::int32_t a, std::int32_t b) {
      const SceneVertex& v1 = o.Vertex(o.Corner(p, a));
      const SceneVertex& v2 = o.Vertex(o.Corner(p, b));
      const double y1 = CanvasHeight(canvas) - v1.ScreenY;
      const double y2 = CanvasHeight(canvas) - v2.ScreenY;
      CanvasLine(canvas, v1.ScreenX, y1, v2.ScreenX, y2, colour);
    };
    for (std::int32_t k = 1; k <= n - 1; ++k) edge(k, k + 1);
    edge(n, 1);
  } else {
    surface_->ForeColor(colour);
    auto edge = [&](std::int32_t a, std::int32_t b) {
      const SceneVertex& v1 = o.Vertex(o.Corner(p, a));
      const SceneVertex& v2 = o.Vertex(o.Corner(p, b));
      surface_->xLine(v1.ScreenX, v1.ScreenY, v2.ScreenX, v2.ScreenY);
    };
    for (std::int32_t k = 1; k <= n - 1; ++k) edge(k, k + 1);
    edge(n, 1);
  }
  DrawDecorations(o);
}

void Daviv3I::DrawWireObject(std::int32_t i) {
  // DrawPoly for each polygon of an undecorated object into the back buffer, its
  // triangles outlined in blocks; one the block refuses is drawn alone in its place.
  const SceneObject& o = Obj(i);
  const auto alone = [this, i](std::int32_t j, std::int32_t /*colour*/) { DrawPoly(i, j); };
  TriangleBlock<std::int32_t, decltype(alone)> block(*surface_, false, true, alone);
  const std::int32_t count = o.PolyCount();
  for (std::int32_t j = 1; j <= count; ++j) {
    const ScenePolygon& p = o.Polygon(j);
    float x[3] = {}, y[3] = {};
    bool near = p.VertexCount == 3;
    for (std::int32_t k = 0; k < 3 && near; ++k) {
      const std::int32_t c = o.CornerPool[static_cast<std::size_t>(p.CornerOffset + k)];
      if (c < 1 || static_cast<std::size_t>(c) > o.Vertices.size()) {
        near = false;  // DrawPoly raises the error
        break;
      }
      const SceneVertex& v = o.Vertices[static_cast<std::size_t>(c) - 1];
      x[k] = v.ScreenX;
      y[k] = v.ScreenY;
      near = NearCorner(x[k], y[k]);
    }
    if (!near) {
      block.Flush();
      DrawPoly(i, j);
      continue;
    }
    block.Add(x, y, OutlineColour(p.Color), j);  // the fore colour DrawPoly leaves
  }
  block.Flush();
}

void Daviv3I::DrawDecorations(const SceneObject& o) {
  // Only the vertices with a label or a marker: the same drawing as a pass over all of
  // the object's vertices, without visiting a large mesh once per polygon.
  for (const std::int32_t k : o.Decorated) {
    const SceneVertex& v = o.Vertex(k);
    if (Capturing()) {
      base::Object& canvas = *canvas_;
      if (v.LabelIndex > 0) {
        const SceneLabel& l = Label(v.LabelIndex);
        CanvasCall(canvas, "FontName", {Variant(l.FontName)}, base::InvokeKind::PropertyLet);
        const double y = (CanvasHeight(canvas) - v.ScreenY) - 1.5 * l.FontSize;
        CanvasCall(canvas, "dwPrint",
                   {Variant(l.Text), Variant(static_cast<double>(v.ScreenX)), Variant(y),
                    Variant(l.FontSize), Variant(0.0f), Variant(l.Color)});
      }
      if (v.IsPoint) {
        CanvasCall(canvas, "DrawWidth", {Variant(std::int32_t{3})}, base::InvokeKind::PropertyLet);
        const double y = CanvasHeight(canvas) - v.ScreenY;
        CanvasLine(canvas, v.ScreenX, y, static_cast<double>(v.ScreenX) + 1, y, v.PointColor);
        CanvasCall(canvas, "DrawWidth", {Variant(std::int32_t{1})}, base::InvokeKind::PropertyLet);
      }
    } else {
      if (v.LabelIndex > 0) {
        const SceneLabel& l = Label(v.LabelIndex);
        surface_->ForeColor(l.Color);
        surface_->xTextOut(l.Text, v.ScreenX, ToScreen(v.ScreenY - 1.5 * l.FontSize), 0,
                           l.FontName, ToScreen(l.FontSize));
      }
      if (v.IsPoint) {
        surface_->ForeColor(v.PointColor);
        surface_->DrawWidth(3);
        surface_->xLine(v.ScreenX, v.ScreenY, v.ScreenX + 1, v.ScreenY);
        surface_->DrawWidth(1);
      }
    }
  }
}

void Daviv3I::DrawFilledPoly(std::int32_t nObj, std::int32_t nPoly, std::int32_t c) {
  const SceneObject& o = Obj(nObj);
  const ScenePolygon& p = o.Polygon(nPoly);
  const std::int32_t n = p.VertexCount;
  if (Capturing()) {
    if (!canvas_) throw base::Error(base::kErrObjectNotSet, "Object variable or With block variable not set");
    base::Object& canvas = *canvas_;
    base::VariantArray xs = base::VariantArray::Vector(base::VarKind::Double, 0, n + 1);
    base::VariantArray ys = base::VariantArray::Vector(base::VarKind::Double, 0, n + 1);
    for (std::int32_t k = 1; k <= n + 1; ++k) {
      const SceneVertex& v = o.Vertex(o.Corner(p, k <= n ? k : 1));
      xs.Set(k, Variant(static_cast<double>(v.ScreenX)));
      ys.Set(k, Variant(CanvasHeight(canvas) - v.ScreenY));
    }
    CanvasCall(canvas, "dwPolyGon", {Variant(std::move(xs)), Variant(std::move(ys)),
                                     Variant(n + 1), Variant(c), Variant("")});
    return;
  }
  FillPolygon(o, p, c);
}

void Daviv3I::FillPolygon(const SceneObject& o, const ScenePolygon& p, std::int32_t c) {
  // Every corner is checked before the first reaches the vertex list, so a bad polygon
  // leaves no stray vertices behind for the next one.
  const std::int32_t n = p.VertexCount;
  corner_buffer_.clear();
  for (std::int32_t k = 1; k <= n; ++k) corner_buffer_.push_back(&o.Vertex(o.Corner(p, k)));
  if (n == 0) throw base::Error(base::kErrSubscript);  // no closing corner
  surface_->ForeColor(c);
  for (const SceneVertex* v : corner_buffer_) surface_->xAddVert(v->ScreenX, v->ScreenY);
  surface_->xAddVert(corner_buffer_.front()->ScreenX, corner_buffer_.front()->ScreenY);
  surface_->xPolyGon();
}

void Daviv3I::DrawGathered(const std::vector<DrawEntry>& list, std::int32_t mode) {
  // What the general loop does for a flat or gradient frame into the back buffer, in
  // the order of the sorted keys. A gathered polygon is drawn from its record; another
  // from the scene (a flat polygon whose numbers the key computation has checked, or
  // DrawGradientPoly with its errors).
  SURFACE& surface = *surface_;
  // Gathered flat triangles go to the surface in blocks.
  const auto fill_alone = [&surface](const GatheredPoly* g, std::int32_t colour) {
    surface.ForeColor(colour);
    for (int c = 0; c < 3; ++c) surface.xAddVert(g->X[c], g->Y[c]);
    surface.xAddVert(g->X[0], g->Y[0]);
    surface.xPolyGon();
  };
  TriangleBlock<const GatheredPoly*, decltype(fill_alone)> block(surface, true, false, fill_alone);
  for (const DepthKey& key : depth_keys_) {
    const auto k = static_cast<std::size_t>(key.Position);
    const GatheredPoly& g = gathered_[k];
    if (mode == kRenderFlat && g.Gathered) {
      const std::int32_t colour = GradateColor(0, g.Color, g.Shade[0]);
      if (!NearCorner(g.X[0], g.Y[0]) || !NearCorner(g.X[1], g.Y[1]) || !NearCorner(g.X[2], g.Y[2])) {
        // Rounded (or refused) the slow way.
        block.Flush();
        fill_alone(&g, colour);
        continue;
      }
      block.Add(g.X, g.Y, colour, &g);  // outlined with the pen xPolyGon takes
      continue;
    }
    block.Flush();
    if (mode == kRenderGradient) {
      if (!g.Gathered) {
        DrawGradientPoly(list[k].Object, list[k].Poly);
        continue;
      }
      std::int32_t colours[3];
      for (int c = 0; c < 3; ++c) colours[c] = GradateColor(0, g.Color, g.Shade[c]);
      for (int c = 0; c < 3; ++c) surface.xAddVert(g.X[c], g.Y[c]);
      surface.xGradientTriangle(colours[0], colours[1], colours[2]);
      continue;
    }
    const SceneObject& o = objects_[static_cast<std::size_t>(list[k].Object) - 1];
    const ScenePolygon& p = o.Polygons[static_cast<std::size_t>(list[k].Poly) - 1];
    surface.ForeColor(GradateColor(0, p.Color, ShadeIndex(p.ViewPlane)));
    const std::int32_t* corners = o.CornerPool.data() + p.CornerOffset;
    for (std::int32_t c = 0; c < p.VertexCount; ++c) {
      const SceneVertex& v = o.Vertices[static_cast<std::size_t>(corners[c]) - 1];
      surface.xAddVert(v.ScreenX, v.ScreenY);
    }
    const SceneVertex& first = o.Vertices[static_cast<std::size_t>(corners[0]) - 1];
    surface.xAddVert(first.ScreenX, first.ScreenY);
    surface.xPolyGon();
  }
  block.Flush();
}

void Daviv3I::DrawGradientPoly(std::int32_t i, std::int32_t j) {
  const SceneObject& o = Obj(i);
  const ScenePolygon& p = o.Polygon(j);
  const Point4D normal{p.ViewPlane.X, p.ViewPlane.Y, p.ViewPlane.Z, 0};
  const SceneVertex* corners[3];
  std::int32_t colours[3];
  for (std::int32_t k = 1; k <= 3; ++k) {
    const SceneVertex& v = o.Vertex(o.Corner(p, k));
    Point4D q{v.ViewPos.X, v.ViewPos.Y, v.ViewPos.Z, 0};
    NormalizeInPlace(q);
    const std::int32_t idx = ShadeIndex(Cross3(normal, q));
    corners[k - 1] = &v;
    colours[k - 1] = GradateColor(0, p.Color, idx);
  }
  for (const SceneVertex* v : corners) surface_->xAddVert(v->ScreenX, v->ScreenY);
  surface_->xGradientTriangle(colours[0], colours[1], colours[2]);
}

void Daviv3I::DrawTexturedPoly(std::int32_t i, std::int32_t j) {
  const SceneObject& o = Obj(i);
  const ScenePolygon& p = o.Polygon(j);
  if (p.TextureIndex == 0) return;
  if (p.TextureIndex < 1 || static_cast<std::size_t>(p.TextureIndex) > textures_.size()) {
    throw base::Error(base::kErrSubscript);
  }
  TriangleTexture* texture = textures_[static_cast<std::size_t>(p.TextureIndex) - 1].Texture.get();
  if (texture == nullptr) return;
  const std::int32_t shade = ShadeIndex(p.ViewPlane);
  std::int32_t xs[3], ys[3];
  TexCoord uv[3];
  for (std::int32_t k = 1; k <= 3; ++k) {
    const SceneVertex& v = o.Vertex(o.Corner(p, k));
    xs[k - 1] = base::CLng(v.ScreenX);
    ys[k - 1] = base::CLng(v.ScreenY);
    uv[k - 1] = o.Tex(p, k);
  }
  for (std::int32_t k = 0; k < 3; ++k) texture->AddTriVertex(k, xs[k], ys[k], uv[k].u, uv[k].v);
  texture->BrightnessLevel(static_cast<float>(shade * 100 / 256.0));
  ApplyTexture(*surface_, *texture);
}

}  // namespace mdv::drawing
