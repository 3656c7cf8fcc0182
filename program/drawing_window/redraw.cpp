#include "program/drawing_window/redraw.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

#include "base/cores.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/canvas/cmath_facade.h"
#include "drawing/canvas/plandrix.h"
#include "drawing/canvas/plandrix_shared.h"
#include "drawing/exchange/colour_index.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/gdi/gdi.h"
#include "platform/host_objects.h"
#include "program/drawing_window/export_dxf.h"
#include "program/drawing_window/printing.h"
#include "program/drawing_window/window_helpers_p.h"
#include "program/services/file_tests.h"
#include "program/services/frame.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/quiet_steps.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/section_lines.h"
#include "symbols/resource.h"
#include "terrain/analysis/color_table.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/property_bag.h"
#include "terrain/model/status.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::drawing_window {

namespace {

using base::Variant;
using workspace::cObj;
using workspace::Document;

// The classic `v = n` of a stored property: Empty counts as 0, a text reading as a
// number compares as one; Null, objects and other texts are not equal.
// The DXF writer while the canvas captures an export; null while it draws.
drawing::DXF* DxfOut(drawing::Plandrix& cad) {
  return cad.DXF_CaptureOutput() && cad.mDXF ? cad.mDXF.get() : nullptr;
}

// The caption of the program layer `key`; the key itself when the table lacks it.
std::string LayerCaption(const char* key) {
  for (const program::LayerRecord& l : program::LayerTable) {
    if (base::EqualsNoCase(l.Key, key)) return l.Caption;
  }
  return key;
}

// The export writes each item on its own layer: its recorded layer, else its kind's.
void SetDxfLayer(drawing::DXF* dxf, const std::string& layer, const char* key) {
  if (dxf != nullptr) dxf->CurrentLayer = DxfLayerName(layer.empty() ? LayerCaption(key) : layer);
}

// A survey point recorded on a program layer of another kind of item (the DXF import
// puts its points on the lines' layer) goes out on the points' layer; a layer of the
// user's own is kept.
std::string PointDxfLayer(const std::string& recorded) {
  for (const program::LayerRecord& l : program::LayerTable) {
    if (!base::EqualsNoCase(l.Caption, recorded)) continue;
    if (l.IsProgramLayer && !base::EqualsNoCase(l.Key, "PT")) return LayerCaption("PT");
    break;
  }
  return recorded;
}

std::atomic<unsigned> g_plan_threads{0};

// Outlines and fills of a TIN as its own Draw makes them (its hidden groups left out, the
// mesh's fill colour for triangles without one, fill before outline, in index order), but
// through the canvas's typed calls instead of argument arrays by name. A triangle wholly
// outside what the buffer can show is passed over while the canvas draws plainly; the
// last one is always drawn, so the pen is left as the whole run leaves it.
void DrawTinOnCanvas(drawing::Plandrix& cad, const terrain::TriangleMesh& tin, bool fill,
                     bool outline, std::int32_t view) {
  const std::string state = cad.BufferState();
  const bool plain = !cad.DXF_CaptureOutput() && !cad.ZoomCaptureExtents() &&
                     state != "STARTCAPTURE" && state != "OPEN" &&
                     drawing::CanvasShared().gKnotStyle == drawing::cwTransparent;
  platform::gdi::RECT clip{};
  const bool cull = plain && platform::gdi::GetClipBox(cad.hDC(), &clip) != 0;
  // The pen's reach beyond a vertex, and a pixel of rounding.
  const float margin = static_cast<float>(std::max(cad.DrawWidth(), 1) + 2);
  std::vector<double> x(5), y(5);
  const auto corners = [&](std::int32_t t) {
    double z[3];
    tin.GetTriangle(t, x[1], y[1], z[0], x[2], y[2], z[1], x[3], y[3], z[2]);
    for (std::size_t k = 1; k <= 3; ++k) {
      if (view == 2) x[k] = y[k];
      if (view != 0) y[k] = z[k - 1];
    }
    x[4] = x[1];
    y[4] = y[1];
  };
  const auto fill_colour = [&](std::int32_t t) {
    const std::int32_t c = tin.Color(t);
    return c != 0 ? c : tin.FillColor();
  };
  // One triangle by the canvas's names, for the ones the batch leaves.
  const auto draw_one = [&](std::int32_t t) {
    if (fill) cad.dwPolyGon(x, y, 4, fill_colour(t));
    if (outline) cad.dwPolyLine(x, y, 4, tin.EdgeColor());
  };
  std::int32_t group = 0;
  bool hidden = false, known = false;
  const auto shown = [&](std::int32_t g) {
    if (!known || g != group) {
      group = g;
      known = true;
      try {
        hidden = base::Compare(tin.ClassProperty("K" + std::to_string(g) + "-Hidden"),
                               Variant(std::int32_t{1})) == 0;
      } catch (const base::Error&) {
        hidden = false;
      }
    }
    return !hidden;
  };
  const std::int32_t n = tin.TriangleCount();
  if (!cull) {
    for (std::int32_t t = 1; t <= n; ++t) {
      if (!shown(tin.Group(t))) continue;
      corners(t);
      draw_one(t);
    }
    return;
  }
  // Triangles on screen wait in blocks for the canvas's one-pass drawing, which takes them
  // while the canvas draws plainly and each lies inside the view.
  std::vector<drawing::Plandrix::PixelTriangle> block;
  std::vector<std::int32_t> numbers;
  constexpr std::size_t kBlock = 4096;
  const auto flush = [&] {
    const std::span<const drawing::Plandrix::PixelTriangle> all(block);
    std::size_t done = 0;
    while (done < block.size()) {
      done += cad.dwTriangles(all.subspan(done), fill, outline, tin.EdgeColor());
      if (done == block.size()) break;
      corners(numbers[done]);
      draw_one(numbers[done]);
      ++done;
    }
    block.clear();
    numbers.clear();
  };
  // The triangles in parts: the threads read each part's corners, take them to pixels and
  // pass over those off the buffer; this thread draws the parts in order, a few parts
  // behind at most. A corner whose pixel raises stops its part there: from that triangle
  // on this thread goes one by one, as the drawing had always gone.
  struct Kept {
    drawing::Plandrix::PixelTriangle p;
    std::int32_t t, group;
  };
  struct Part {
    std::vector<Kept> kept;
    std::int32_t raised = 0;  // the triangle whose pixels raised; 0 when none did
    bool ready = false;
  };
  constexpr std::int32_t kPart = 4096;
  const std::int32_t parts = (n + kPart - 1) / kPart;
  const terrain::MeshTriangleReader reader = tin.TriangleReader();
  const float left = static_cast<float>(clip.left) - margin, top = static_cast<float>(clip.top) - margin;
  const float right = static_cast<float>(clip.right) + margin, bottom = static_cast<float>(clip.bottom) + margin;
  // Most triangles of a large TIN at full extents fall within a pixel and draw none: they
  // are left out, but not while the last triangle is hidden (the last one drawn leaves
  // the pen where it is).
  drawing::Plandrix::OnePixelTriangles empty = cad.EmptyTriangles(fill, outline);
  if (n > 0 && !shown(tin.Group(n))) empty = {};
  std::vector<std::vector<Kept>> spare;
  std::mutex mutex;
  // Each part is listed apart and put in its place once whole: parts side by side would
  // share cache lines at every triangle kept.
  const auto find = [&](Part& part, std::int32_t c) {
    const std::int32_t from = c * kPart + 1, to = std::min(n, from + kPart - 1);
    std::vector<Kept> kept;
    {
      // A list a drawn part gave back: fresh pages for every part had been most of the time.
      const std::lock_guard<std::mutex> lock(mutex);
      if (!spare.empty()) {
        kept = std::move(spare.back());
        spare.pop_back();
      }
    }
    kept.reserve(static_cast<std::size_t>(kPart));
    std::int32_t raised = 0;
    for (std::int32_t t = from; t <= to && raised == 0; ++t) {
      const auto at = static_cast<std::size_t>(t);
      if (t + 8 <= to) reader.Prefetch(at + 8);
      Kept k{};
      float lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
      try {
        for (int v = 0; v < 3; ++v) {
          const terrain::TerrainPoint q = reader.Vertex(at, v);
          const double wx = view == 2 ? q.Y : q.X, wy = view != 0 ? q.Z : q.Y;
          const float px = cad.xToPix(wx), py = cad.yToPix(wy);
          k.p.x[v] = px;
          k.p.y[v] = py;
          lo_x = v == 0 ? px : std::min(lo_x, px);
          hi_x = v == 0 ? px : std::max(hi_x, px);
          lo_y = v == 0 ? py : std::min(lo_y, py);
          hi_y = v == 0 ? py : std::max(hi_y, py);
        }
      } catch (...) {
        raised = t;
        continue;
      }
      // The last triangle is always drawn, so the pen is left as the mesh's Draw leaves it.
      if (t < n && (hi_x < left || hi_y < top || lo_x > right || lo_y > bottom)) continue;
      if (t < n && empty.DrawsNothing(k.p)) continue;
      k.p.fill = fill ? fill_colour(t) : 0;
      k.t = t;
      k.group = tin.Group(t);
      kept.push_back(k);
    }
    part.kept = std::move(kept);
    part.raised = raised;
  };
  std::vector<Part> found(static_cast<std::size_t>(parts));
  std::condition_variable changed;
  std::int32_t next = 0, drawn = 0;
  bool stop = false;
  const unsigned helpers = std::min<unsigned>(PlanThreads(), static_cast<unsigned>(parts)) - (parts > 0 ? 1 : 0);
  const std::int32_t ahead = 8 * static_cast<std::int32_t>(helpers) + 8;
  const auto work = [&] {
    for (;;) {
      std::int32_t c = 0;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || next >= parts || next < drawn + ahead; });
        if (stop || next >= parts) return;
        c = next++;
      }
      Part& part = found[static_cast<std::size_t>(c)];
      try {
        find(part, c);
      } catch (...) {
        part.kept.clear();
        part.raised = c * kPart + 1;  // the drawing goes one by one from the part on
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        part.ready = true;
      }
      changed.notify_all();
    }
  };
  std::vector<std::jthread> pool;
  // The helpers end before the drawing leaves, whichever way it leaves.
  struct Ending {
    std::mutex& mutex;
    std::condition_variable& changed;
    bool& stop;
    std::vector<std::jthread>& pool;
    ~Ending() {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      changed.notify_all();
      pool.clear();
    }
  } ending{mutex, changed, stop, pool};
  try {
    for (unsigned k = 0; k < helpers; ++k) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads, the same picture.
  }
  for (std::int32_t c = 0; c < parts; ++c) {
    Part& part = found[static_cast<std::size_t>(c)];
    bool mine = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (next == c) {
        next = c + 1;
        mine = true;
      } else {
        changed.wait(lock, [&] { return part.ready; });
      }
    }
    if (mine) find(part, c);
    for (const Kept& k : part.kept) {
      if (!shown(k.group)) continue;
      block.push_back(k.p);
      numbers.push_back(k.t);
      if (block.size() == kBlock) flush();
    }
    const std::int32_t raised = part.raised;
    part.kept.clear();
    {
      const std::lock_guard<std::mutex> lock(mutex);
      spare.push_back(std::move(part.kept));
      drawn = c + 1;
    }
    changed.notify_all();
    if (raised == 0) continue;
    for (std::int32_t t = raised; t <= n; ++t) {
      if (!shown(tin.Group(t))) continue;
      corners(t);
      drawing::Plandrix::PixelTriangle p{};
      try {
        for (std::size_t v = 1; v <= 3; ++v) {
          p.x[v - 1] = cad.xToPix(x[v]);
          p.y[v - 1] = cad.yToPix(y[v]);
        }
      } catch (...) {
        flush();  // the triangles before it are drawn, as one by one
        throw;
      }
      const auto [lx, hx] = std::minmax({p.x[0], p.x[1], p.x[2]});
      const auto [ly, hy] = std::minmax({p.y[0], p.y[1], p.y[2]});
      if (t < n && (hx < left || hy < top || lx > right || ly > bottom)) continue;
      p.fill = fill ? fill_colour(t) : 0;
      block.push_back(p);
      numbers.push_back(t);
      if (block.size() == kBlock) flush();
    }
    break;
  }
  flush();
}

bool Is(const Variant& v, std::int32_t n) {
  if (v.IsEmpty()) return n == 0;
  // Whole numbers, as layers and imports store them, compare without a conversion.
  if ((v.kind() == base::VarKind::Long || v.kind() == base::VarKind::Integer) && !v.IsArray()) {
    return v.ToLong() == n;
  }
  try {
    return base::Compare(v, Variant(n)) == 0;
  } catch (const base::Error&) {
    return false;
  }
}

// A stored property as a whole number; `fallback` when it cannot be one.
std::int32_t LongOf(const Variant& v, std::int32_t fallback = 0) {
  try {
    return v.ToLong();
  } catch (const base::Error&) {
    return fallback;
  }
}

double DoubleOf(const Variant& v, double fallback = 0) {
  try {
    return v.ToDouble();
  } catch (const base::Error&) {
    return fallback;
  }
}

const Variant kNone;  // what a missing key reads as

// The value of `key` in a point's property set, read in place: the first match without
// regard to case, as PointProperty answers, without a key string or a value copy per point.
const Variant& PointValue(const terrain::PropertySet* set, std::string_view key) {
  if (set != nullptr) {
    const auto n = static_cast<std::size_t>(set->Count());
    for (std::size_t k = 0; k < n; ++k) {
      if (base::EqualsNoCase(set->Key(k), key)) return set->Value(k);
    }
  }
  return kNone;
}

// v with `decimals` decimals ("#0.00" style: at least one integer digit).
std::string FormatFixed(double v, std::int32_t decimals) {
  char buf[64];
  const int d = std::clamp(decimals, 0, 15);
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  std::string s = buf;
  if (s == "-0" || (s.size() > 2 && s.compare(0, 3, "-0.") == 0 &&
                    s.find_first_not_of("0.", 1) == std::string::npos)) {
    s.erase(0, 1);  // no negative zero on a scale
  }
  return s;
}

// The extents can be drawn along: finite, in order and not the empty box's 1E30.
bool ExtentsUsable(double lo, double hi) {
  return std::isfinite(lo) && std::isfinite(hi) && lo <= hi && std::fabs(lo) < 1e30 &&
         std::fabs(hi) < 1e30;
}

constexpr std::int32_t kBlack = 0;

// DrawPoint's symbol as the canvas's point marks (`width`: the canvas's pen width, which
// the plain cross keeps); none for a symbol drawn otherwise.
struct SymbolMarks {
  using Mark = drawing::Plandrix::PointMark;
  SymbolMarks(std::int32_t c, std::int32_t simb, std::int32_t size, std::int32_t width) {
    switch (simb) {
      case 0:
        Add({false, 0, size, c});
        break;
      case 1:
        Add({true, size, width, c});
        break;
      case 2:
        Add({false, 0, 2 * size, kBlack});
        if (size > 2) Add({false, 0, 2 * size - 2, c});
        Add({true, size, 1, kBlack});
        break;
      default:  // the square is laid out in world units: drawn point by point
        break;
    }
  }
  void Add(const Mark& m) { marks[count++] = m; }
  std::span<const Mark> Marks() const { return {marks.data(), count}; }
  std::array<Mark, 3> marks{};
  std::size_t count = 0;
};

}  // namespace

GrafRedraw::GrafRedraw(Document& doc) : doc_(doc) {}

void GrafRedraw::Attach() {
  doc_.OnRedraw = [this] { Redraw(); };
  doc_.OnSetTrColors = [this](terrain::TriangleMesh& tr) { SetTrColors(tr); };
}

void GrafRedraw::Detach() {
  doc_.OnRedraw = nullptr;
  doc_.OnSetTrColors = nullptr;
}

void GrafRedraw::ReadSettings() {
  workspace::PropHandler& p = doc_.Panel();
  auto value = [&p](const char* key) -> const Variant& {
    static const Variant empty;
    return p.Declared(key) ? p.Value(key) : empty;
  };
  auto lng = [&](const char* key, std::int32_t fallback) {
    const Variant& v = value(key);
    return v.IsEmpty() ? fallback : LongOf(v, fallback);
  };
  auto dbl = [&](const char* key, double fallback) {
    const Variant& v = value(key);
    return v.IsEmpty() ? fallback : DoubleOf(v, fallback);
  };
  auto yes = [&](const char* key) {
    try {
      return value(key).ToBool();
    } catch (const base::Error&) {
      return false;
    }
  };
  RedrawSettings s;
  s.pntcolor = lng("pntcolor", 0);
  s.pntsymb = lng("pntsymb", 0);
  s.pntds = std::max(lng("pntds", 1), 1);
  s.pntDecimal = lng("pntDecimal", 2);
  s.Grip = dbl("Grip", 3);
  s.View = lng("2DView", 0);
  s.ShowLegenda = yes("ShowLegenda");
  s.TriPaint = lng("TriPaint", 0);
  s.lvlArr = yes("lvlArr");
  s.lvlclr = lng("lvlclr", 0);
  s.ScalaEnabled = yes("ScalaEnabled");
  s.ScalaFont = TextOf(value("ScalaFont"));
  s.ScalaFontSize = dbl("ScalaFontSize", 8);
  s.ScalaColor = lng("ScalaColor", 0);
  s.ScalaDecimali = lng("ScalaDecimali", 0);
  s.ScalaPasso = dbl("ScalaPasso", 20);
  s.ScalaPassoY = dbl("ScalaPassoY", 20);
  s.GridMode = lng("GridMode", 0);
  s.HeightLegenda = dbl("HeightLegenda", 20);
  s.LegTacche = lng("LegTacche", 20);
  s.ColorTri = lng("ColorTri", 0);
  s.ColorEdge = lng("ColorEdge", 0);
  s_ = std::move(s);
}

double GrafRedraw::PixToWorld(double pixels) const {
  // On paper, as large as on screen: a printer's pixel is a fraction of the screen's.
  if (doc_.CAD->PrinterOn()) pixels *= PrinterPixelsPerScreenPixel();
  try {
    const float px = base::CSng(pixels);  // Error 6 beyond single precision
    return std::fabs(doc_.CAD->yPixToPt(px) - doc_.CAD->yPixToPt(0));
  } catch (const base::Error&) {
    return 0;
  }
}

// --- Redraw ------------------------------------------------------------------------------

void SetPlanThreads(unsigned threads) { g_plan_threads = threads; }

unsigned PlanThreads() {
  if (const unsigned set = g_plan_threads.load(); set > 0) return set;
  return base::ProcessCores();
}

void GrafRedraw::Redraw() {
  drawing::Plandrix& cad = *doc_.CAD;
  ReadSettings();
  program::DecimalCount = s_.pntDecimal;
  GripDistance = PixToWorld(s_.Grip);

  if (doc_.Box) doc_.Box->AutoRedraw(true);
  if (cad.DXF_CaptureOutput() && cad.mDXF) cad.mDXF->CurrentLayer = "0";
  if (!cad.PrinterOn()) cad.Cls();

  if (!base::EqualsNoCase(cad.BufferState(), "OPEN")) {
    cad.DrawStyle(0);
    bool done = false;
    if (doc_.AllSectionsMode) {
      double x0 = 0;
      bool drawn = false;
      for (const workspace::MeshPtr& m : doc_.MeshCollection) {
        if (!m->IsSection()) continue;
        doc_.ActiveMesh = m;
        if (OnDrawSection) x0 += OnDrawSection(*m, x0);
        drawn = true;
      }
      done = drawn;
    }
    if (!done && doc_.SectionMode && doc_.ActiveMesh) {
      if (OnDrawSection) OnDrawSection(*doc_.ActiveMesh, 0);
      for (const workspace::DrawingObject& o : doc_.DrawingObjects) {
        const auto* list = std::get_if<workspace::PointListPtr>(&o);
        if (list == nullptr || !*list) continue;
        if (base::EqualsNoCase(TextOf((*list)->Tag), doc_.ActiveMesh->Name)) DrawLine(**list);
      }
      done = true;
    }
    if (!done) DrawPlan();
  }

  cad.Refresh();
  if (OnDrawSelections) OnDrawSelections();
}

void GrafRedraw::DrawPlan() {
  drawing::Plandrix& cad = *doc_.CAD;
  const workspace::MeshPtr mesh = doc_.ActiveMesh;

  drawing::DXF* dxf = DxfOut(cad);
  double z0 = 0, z1 = 0;
  LegendRange(z0, z1);
  if (!cad.ZoomCaptureExtents() && s_.ShowLegenda && z1 - z0 != 0) {
    SetDxfLayer(dxf, ScaleLayerCaption(), "0");
    DrawLegendaQuote();
  }

  // Pictures lie under everything; an inserted DXF drawing is lines and texts, which a
  // filled TIN hid: it goes over the TIN.
  auto inserts = [this](bool pictures) {
    if (LayerOn("BMP", 0) == 0) return;
    for (const workspace::DrawingObject& o : doc_.DrawingObjects) {
      const auto* obj = std::get_if<std::shared_ptr<cObj>>(&o);
      if (obj == nullptr || !*obj) continue;
      if (pictures && base::EqualsNoCase((*obj)->ClassType, "bmp")) DrawObj(**obj);
      if (!pictures && base::EqualsNoCase((*obj)->ClassType, "dxf")) DrawDxfInsert(**obj);
    }
  };
  inserts(true);

  DrawTin();

  inserts(false);

  DrawSurveyPoints();

  for (const workspace::DrawingObject& o : doc_.DrawingObjects) {
    if (const auto* list = std::get_if<workspace::PointListPtr>(&o)) {
      if (!*list) continue;
      if (!workspace::LinkedToSection(doc_, **list)) DrawLine(**list);
    } else if (const auto* obj = std::get_if<std::shared_ptr<cObj>>(&o)) {
      if (!*obj || base::EqualsNoCase((*obj)->ClassType, "bmp")) continue;
      const bool own = !(*obj)->IsPrivate || (mesh && (*obj)->LinkedMesh == mesh->Id);
      if (own) DrawObj(**obj);
    }
  }

  if (mesh && LayerOn("ISOL", 0) != 0 && !mesh->Levels.empty()) {
    SetDxfLayer(dxf, {}, "ISOL");
    const std::int32_t flag = s_.lvlArr ? 0 : 1;
    for (const workspace::PointListPtr& level : mesh->Levels) {
      if (!level) continue;
      level->Color = s_.lvlclr;
      level->Draw(cad, flag);
    }
  }

  // The cells go out on a layer of their own, and hide with it.
  const auto vor = std::find_if(program::LayerTable.begin(), program::LayerTable.end(),
                                [](const program::LayerRecord& l) { return base::EqualsNoCase(l.Key, "VOR"); });
  if (mesh && !mesh->Vor.empty() && (vor == program::LayerTable.end() || vor->Visible)) {
    SetDxfLayer(dxf, {}, "VOR");
    for (const workspace::PointListPtr& v : mesh->Vor) {
      if (v) v->Draw(cad);
    }
  }

  if (!cad.ZoomCaptureExtents() && s_.ScalaEnabled) {
    SetDxfLayer(dxf, ScaleLayerCaption(), "0");
    DrawScale();
  }
  if (dxf != nullptr) dxf->CurrentLayer = "0";

  ShowExtents();
}

void GrafRedraw::DrawTin() {
  drawing::Plandrix& cad = *doc_.CAD;
  const workspace::MeshPtr mesh = doc_.ActiveMesh;
  if (!mesh || !mesh->Tr || mesh->Tr->TriangleCount() <= 0 ||
      Is(mesh->Tr->ClassProperty("LayerVisible"), 0)) {
    return;
  }
  if (drawing::DXF* dxf = DxfOut(cad); dxf != nullptr && s_.View == 0) {
    SetDxfLayer(dxf, TextOf(mesh->Tr->ClassProperty("Layer")), "TRI");
    WriteTinToDxf(*dxf, *mesh->Tr, dxf->QBColorToAutoCADColor(s_.ColorEdge));
    return;
  }
  if (s_.TriPaint < 0 || s_.TriPaint > 2) {
    mesh->Tr->Draw(&cad, s_.TriPaint, s_.View);
    return;
  }
  DrawTinOnCanvas(cad, *mesh->Tr, s_.TriPaint != 0, s_.TriPaint != 1, s_.View);
}

void GrafRedraw::DrawSurveyPoints() {
  if (!doc_.ActiveMesh || !doc_.ActiveMesh->pt) return;
  // The points' layer hidden hides them all, whatever layer name each point carries
  // (imported points carry none, so the per-point flags never followed the layer).
  for (const program::LayerRecord& l : program::LayerTable) {
    if (base::EqualsNoCase(l.Key, "PT")) {
      if (!l.Visible) return;
      break;
    }
  }
  const terrain::PointList& pt = *doc_.ActiveMesh->pt;
  drawing::Plandrix& cad = *doc_.CAD;
  const std::int32_t n = pt.Count();
  const std::int32_t size_ex = 2 * s_.pntds;
  // Imported points share their keys: each key is searched once per run of them.
  terrain::PropertyLookup visible("LayerVisible", terrain::KeyCompare::kIgnoreCase);
  terrain::PropertyLookup type("Type", terrain::KeyCompare::kIgnoreCase);
  // Points drawn with the settings' symbol wait here and go to the canvas together, which
  // marks them in one pass; a point it leaves (at the edge, beyond the pixel range) is
  // drawn alone, and the order stays.
  constexpr std::size_t kRun = 4096;
  std::vector<double> xs, ys;
  xs.reserve(kRun);
  ys.reserve(kRun);
  auto flush = [&] {
    std::size_t from = 0;
    while (from < xs.size()) {
      const SymbolMarks marks(s_.pntcolor, s_.pntsymb, s_.pntds, cad.DrawWidth());
      const std::size_t drawn =
          marks.count == 0 ? 0
                           : cad.dwPointMarks(std::span(xs).subspan(from),
                                              std::span(ys).subspan(from), marks.Marks());
      // Each of those DrawPoint calls would have left the width at 1.
      if (drawn > 0 && (s_.pntsymb == 0 || s_.pntsymb == 2)) cad.DrawWidth(1);
      from += drawn;
      if (from < xs.size()) {
        // A point the canvas cannot place (beyond the pixel range) is passed over.
        program::IgnoringErrors(
            [&] { DrawPoint(xs[from], ys[from], s_.pntcolor, s_.pntsymb, s_.pntds); });
        ++from;
      }
    }
    xs.clear();
    ys.clear();
  };
  // A value kept once for a whole run of sets (an imported layer's flag) is one object:
  // its test is worked out once.
  struct Test {
    const Variant* last = &kNone;
    bool result;
    bool Of(const Variant* v, std::int32_t n) {
      if (v == nullptr) v = &kNone;
      if (v != last) {
        last = v;
        result = Is(*v, n);
      }
      return result;
    }
  };
  Test shown{&kNone, Is(kNone, 1)}, plain{&kNone, Is(kNone, 0)};
  if (drawing::DXF* dxf = DxfOut(cad); dxf != nullptr && s_.View == 0) {
    // Exported as POINT entities with their elevations, each on its own layer.
    terrain::PropertyLookup layer("Layer", terrain::KeyCompare::kIgnoreCase);
    const Variant* last = nullptr;
    const std::int32_t colour = dxf->QBColorToAutoCADColor(s_.pntcolor);
    for (std::int32_t i = 1; i <= n; ++i) {
      const terrain::PropertySet* set = pt.PointProperties(i);
      if (!shown.Of(visible.In(set), 1)) continue;
      const Variant* name = layer.In(set);
      if (name != last || i == 1) {
        last = name;
        SetDxfLayer(dxf, name != nullptr ? PointDxfLayer(TextOf(*name)) : std::string(), "PT");
      }
      double x = 0, y = 0, z = 0;
      pt.GetPoint(i, x, y, z);
      dxf->WritePoint(x, y, z, std::nullopt, colour);
    }
    return;
  }
  if (cad.ZoomCaptureExtents()) {
    // A cross or symbol is drawn in pixels, which the extents do not take: each shown
    // point counts by its own position, so that a survey without a TIN zooms to itself.
    for (std::int32_t i = 1; i <= n; ++i) {
      if (!shown.Of(visible.In(pt.PointProperties(i)), 1)) continue;
      double x = 0, y = 0, z = 0;
      pt.GetPoint(i, x, y, z);
      cad.dwPoint(s_.View == 2 ? y : x, s_.View == 0 ? y : z, s_.pntcolor);
    }
    return;
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    const terrain::PropertySet* set = pt.PointProperties(i);
    if (!shown.Of(visible.In(set), 1)) continue;
    double x = 0, y = 0, z = 0;
    pt.GetPoint(i, x, y, z);
    double dx = x, dy = y;
    if (s_.View == 1) {
      dy = z;
    } else if (s_.View == 2) {
      dx = y;
      dy = z;
    }
    if (!plain.Of(type.In(set), 0)) {
      flush();
      program::IgnoringErrors([&] { DrawPointEx(pt, i, dx, dy, size_ex); });
    } else {
      xs.push_back(dx);
      ys.push_back(dy);
      if (xs.size() == kRun) flush();
    }
  }
  flush();
}

void GrafRedraw::DrawDxfInsert(cObj& o) {
  if (!program::FileFound(o.Bitmap)) return;
  DeclareFrameLayers();
  SetDxfLayer(DxfOut(*doc_.CAD), o.Layer, "BMP");
  // A file that does not read as a drawing is passed over like a missing one.
  program::IgnoringErrors([&] {
    // Pooled first, so the object's position is where it goes: the canvas takes a first
    // drawing at 0 / 0 for one at the drawing's own corner, and a box picked from the
    // origin went to the national grid. The first drawing settles the size.
    const std::shared_ptr<drawing::cDXFPooled> pooled = doc_.CAD->PoolDXF(o.Bitmap);
    if (o.width == 0 && o.Height == 0) {
      o.width = pooled->MaxX - pooled->Minx;
      o.Height = pooled->Maxy - pooled->Miny;
    }
    double x = o.XPos, y = o.YPos, w = o.width, h = o.Height, sx = o.ScaX, sy = o.ScaY;
    doc_.CAD->dwDXF(o.Bitmap, x, y, w, h, sx, sy, false, o.FontSize, o.DxfLayersOut);
  });
}

// --- One thing each ----------------------------------------------------------------------

void GrafRedraw::DrawObj(cObj& o) {
  if (o.LayerVisible == 0) return;
  drawing::Plandrix& cad = *doc_.CAD;
  SetDxfLayer(DxfOut(cad), o.Layer, base::EqualsNoCase(o.ClassType, "txt") ? "TEXT" : "BMP");
  if (base::EqualsNoCase(o.ClassType, "txt")) {
    cad.FontName(o.FontName);
    const float angle = static_cast<float>(o.FillColor);  // a text keeps its rotation there
    if (!base::EqualsNoCase(o.Bitmap, "levels")) {
      cad.dwPrintToRect(o.Text, o.XPos, o.YPos, o.XPos + o.width, o.YPos + o.Height, o.FontSize,
                        angle, o.Color, 0);
    } else {
      cad.dwPrint(o.Text, o.XPos, o.YPos, o.FontSize, angle, kBlack);
    }
    if (o.Selected) {
      cad.DrawStyle(2);
      cad.DrawKnotStyle(2);
      cad.dwRect(o.XPos, o.YPos, o.XPos + o.width, o.YPos + o.Height, kBlack, angle);
      cad.DrawKnotStyle(0);
      cad.DrawStyle(0);
    }
  } else if (base::EqualsNoCase(o.ClassType, "bmp")) {
    std::int32_t mode = 0;
    if (o.BMP_Stretch == 1) mode = 3;
    if (o.BMP_Stretch == 2) mode = 4;
    // A missing or unreadable picture draws nothing and stops nothing.
    program::IgnoringErrors([&] {
      double w = o.width, h = o.Height;
      cad.dwPicture(o.XPos, o.YPos, o.Bitmap, w, h, Variant(mode), 0, -1, -1);
      o.width = w;
      o.Height = h;
    });
    if (o.BMP_ShowEdge) cad.dwRect(o.XPos, o.YPos, o.XPos + o.width, o.YPos + o.Height, kBlack, 0);
  }
}

void GrafRedraw::DrawLine(terrain::PointList& lin) {
  if (Is(lin.ClassProperty("LayerVisible"), 0)) return;
  if (Is(lin.ClassProperty("Private"), 1)) {
    const std::string id = doc_.ActiveMesh ? doc_.ActiveMesh->Id : std::string();
    if (!base::EqualsNoCase(TextOf(lin.ClassProperty("TIN-ID")), id)) return;
  }
  drawing::Plandrix& cad = *doc_.CAD;
  const std::int32_t style = cad.DrawStyle();
  const std::int32_t width = cad.DrawWidth();
  const std::int32_t model = lin.Model;
  if (drawing::DXF* dxf = DxfOut(cad)) {
    const bool outline = model == terrain::csHull || model == terrain::csHole || model == terrain::csPath;
    SetDxfLayer(dxf, TextOf(lin.ClassProperty("Layer")), outline ? "VINC" : "LINES");
    const bool plain = model == terrain::tdPolygon || outline ||
                       (model == terrain::tdPolyline && LongOf(lin.ClassProperty("geo")) == 0);
    if (plain && s_.View == 0) {
      program::IgnoringErrors([&] { WriteLineToDxf(*dxf, lin, dxf->QBColorToAutoCADColor(lin.Color)); });
      return;
    }
  }
  if (model == terrain::tdSection || model == terrain::tdPolyline || model == terrain::csPath) {
    program::IgnoringErrors([&] { cad.DrawStyle(lin.ClassProperty("style").ToLong()); });
    program::IgnoringErrors([&] { cad.DrawWidth(lin.ClassProperty("Width").ToLong()); });
    const std::int32_t flag =
        model == terrain::tdPolyline ? LongOf(lin.ClassProperty("geo")) : 0;
    program::IgnoringErrors([&] { lin.Draw(cad, flag, 0, {}); });
    const std::int32_t arr = model == terrain::tdPolyline ? LongOf(lin.ClassProperty("arr")) : 0;
    const std::int32_t n = lin.Count();
    if (arr > 0 && n >= 2) {
      const std::int32_t arrs = LongOf(lin.ClassProperty("arrs"));
      const double arrds = DoubleOf(lin.ClassProperty("arrds"));
      auto arrow = [&](std::int32_t from, std::int32_t to) {
        program::IgnoringErrors([&] {
          double x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
          lin.GetPoint(from, x1, y1, z1);
          lin.GetPoint(to, x2, y2, z2);
          cad.dwArrow(x1, y1, x2, y2, arrs, arrds, kBlack);
        });
      };
      if (arr == 1 || arr == 3) arrow(2, 1);
      if (arr == 2 || arr == 3) arrow(n - 1, n);
    }
  } else if (model == terrain::tdPolygon || model == terrain::csHull || model == terrain::csHole) {
    const Variant style_v = lin.ClassProperty("style");
    program::IgnoringErrors([&] {
      const std::int32_t w = lin.ClassProperty("Width").ToLong();
      cad.DrawWidth(w > 0 ? w : 1);
    });
    program::IgnoringErrors([&] {
      const std::int32_t st = style_v.ToLong();
      if (st - 1 > 0) cad.DrawStyle(st - 1);
    });
    std::int32_t fill = 0;
    std::int32_t fill_color = 0;
    std::string bitmap;
    if (model == terrain::tdPolygon) {
      fill = LongOf(lin.ClassProperty("Fill"));
      fill_color = LongOf(lin.ClassProperty("FillColor"));
      bitmap = TextOf(lin.ClassProperty("Bitmap"));
    }
    const std::int32_t outline = !style_v.IsEmpty() && LongOf(style_v, 1) <= 0 ? 1 : 0;
    program::IgnoringErrors([&] {
      if (fill == 1) {
        lin.Draw(cad, outline, fill_color, {});
      } else if (fill == 2) {
        lin.Draw(cad, outline, 0, bitmap);
      } else {
        lin.Draw(cad, outline, 0, {});
      }
    });
  }
  cad.DrawStyle(style);
  cad.DrawWidth(width);
}

void GrafRedraw::DrawPoint(double x, double y, std::int32_t c, std::int32_t simb,
                           std::int32_t size) {
  drawing::Plandrix& cad = *doc_.CAD;
  auto cross = [&](std::int32_t colour) {
    // Measuring the drawn extents: the point's place counts, wherever the view is (the
    // marks are pixel lines, which only draw).
    if (cad.ZoomCaptureExtents()) {
      cad.dwPoint(x, y, colour);
      return;
    }
    const float px = cad.xToPix(x), py = cad.yToPix(y);
    const float s = static_cast<float>(size);
    cad.PixLine(px - s, py, px + s, py, colour);
    cad.PixLine(px, py - s, px, py + s, colour);
  };
  // A point the canvas cannot place throws part-way: the pen must not stay wide for the
  // points after it.
  struct ThinPenAtExit {
    drawing::Plandrix& cad;
    bool armed = false;
    ~ThinPenAtExit() {
      if (armed) cad.DrawWidth(1);
    }
  } thin{cad};
  switch (simb) {
    case 0:
      thin.armed = true;
      cad.DrawWidth(size);
      cad.dwPoint(x, y, c);
      cad.DrawWidth(1);
      break;
    case 1:
      cross(c);
      break;
    case 2:
      thin.armed = true;
      cad.DrawWidth(2 * size);
      cad.dwPoint(x, y, kBlack);
      if (size > 2) {
        cad.DrawWidth(2 * size - 2);
        cad.dwPoint(x, y, c);
      }
      cad.DrawWidth(1);
      cross(kBlack);
      break;
    case 3: {
      const double a = std::fabs(cad.xPixToPt(static_cast<float>(size)) - cad.xPixToPt(0));
      cad.dwRect(x - a, y - a, x + a, y + a, c, 0);
      cross(kBlack);
      break;
    }
    default:
      break;
  }
}

void GrafRedraw::DrawPointEx(const terrain::PointList& pl, std::int32_t i, double x, double y,
                             std::int32_t size) {
  const terrain::PropertySet* set = pl.PointProperties(i);
  const std::int32_t colour = LongOf(PointValue(set, "Color"));
  Variant symbol = PointValue(set, "simb");
  const double scale = program::ToDouble(PointValue(set, "simbScale"));
  if (Is(PointValue(set, "SimbLayVis"), 0)) symbol = Variant();
  const bool empty = symbol.IsEmpty() || TextOf(symbol).empty();
  if (empty || !program::SymbolLibrary) {
    DrawPoint(x, y, colour, 0, size);
    return;
  }
  // A symbol the library does not have (a number out of its range) is passed over.
  program::IgnoringErrors(
      [&] { program::SymbolLibrary->DrawSymbol(*doc_.CAD, symbol, x, y, scale, 0, colour); });
}

// --- Legend and scales -----------------------------------------------------------------

void GrafRedraw::LegendRange(double& z0, double& z1) const {
  const workspace::DrawingExtentsRecord& e = doc_.DrawingExtents;
  z0 = e.zMin;
  z1 = e.zMax;
  const workspace::MeshPtr& mesh = doc_.ActiveMesh;
  // "ColorTri" 5 is one colour and 6 colours by group: no elevation to span.
  if (!mesh || !mesh->Tr || mesh->Tr->TriangleCount() <= 0 || s_.ColorTri < 0 || s_.ColorTri > 4) return;
  double x = 0, y = 0, lo = 0, hi = 0;
  mesh->Tr->GetExtents(x, y, lo, x, y, hi);
  if (!ExtentsUsable(lo, hi)) return;
  z0 = lo;
  z1 = hi;
}

void GrafRedraw::DrawLegendaQuote() {
  workspace::DrawingExtentsRecord e = doc_.DrawingExtents;
  LegendRange(e.zMin, e.zMax);
  const std::int32_t parts = s_.LegTacche;
  // Fewer than one division cannot be drawn; unset extents leave nothing to draw under.
  if (parts < 1 || !ExtentsUsable(e.xMin, e.xMax) || !ExtentsUsable(e.yMin, e.yMax) ||
      !ExtentsUsable(e.zMin, e.zMax)) {
    return;
  }
  drawing::Plandrix& cad = *doc_.CAD;
  const double h = PixToWorld(s_.ScalaFontSize);
  std::vector<std::int32_t> cols;
  std::int32_t nc = 0;
  GetRampColor(cols, nc);

  const double top = e.yMin - 6 * h;
  const double bottom = top - PixToWorld(s_.HeightLegenda);
  cad.dwRect(e.xMin, top, e.xMax, bottom, s_.ScalaColor, 0);

  const double d = (e.xMax - e.xMin) / parts;
  const double dz = (e.zMax - e.zMin) / parts;
  // The labels carry the decimals that tell the classes apart: classes 0.25 m apart
  // under whole numbers read "433 433 433 434". At least the scale's decimals; up to
  // six, and classes closer than that keep them.
  std::int32_t decimals = std::clamp(s_.ScalaDecimali, 0, 15);
  const auto apart = [&](std::int32_t n) {
    for (std::int32_t k = 1; k < parts; ++k) {
      if (FormatFixed(e.zMin + (k - 1) * dz, n) == FormatFixed(e.zMin + k * dz, n)) return false;
    }
    return true;
  };
  if (dz > 0) {
    std::int32_t n = decimals;
    while (n < 6 && !apart(n)) ++n;
    if (apart(n)) decimals = n;
  }
  std::vector<double> xs(6), ys(6);
  // Counted, not stepped: a zero width or a step lost in the coordinates' precision
  // still ends after the divisions.
  for (std::int32_t k = 0; k < parts; ++k) {
    const double left = e.xMin + k * d;
    if (left > e.xMax - d) break;
    const double z = e.zMin + k * dz;
    if (nc > 0) {
      const double band = (e.zMax - e.zMin) / nc;
      const double idx = std::floor((z - e.zMin) / band);
      const std::int32_t c =
          cols[static_cast<std::size_t>(std::clamp(idx, 0.0, static_cast<double>(nc - 1)))];
      const double right = left + d;
      xs = {0, left, right, right, left, left};
      ys = {0, top, top, bottom, bottom, top};
      cad.dwPolyGon(xs, ys, 5, c);
    }
    const std::string label = program::CommaToPoint(Variant(FormatFixed(z, decimals)));
    cad.dwPrint(label, left + h, bottom - 1.5 * h, h, 0, s_.ScalaColor);
  }
}

void GrafRedraw::DrawScale() {
  const workspace::DrawingExtentsRecord& e = doc_.DrawingExtents;
  if (!ExtentsUsable(e.xMin, e.xMax) || !ExtentsUsable(e.yMin, e.yMax)) return;
  drawing::Plandrix& cad = *doc_.CAD;
  program::IgnoringErrors([&] { cad.FontName(s_.ScalaFont); });
  const double h = PixToWorld(s_.ScalaFontSize);
  const std::int32_t colour = s_.ScalaColor;
  const double t = PixToWorld(2);
  // A label's width is measured at its screen size and taken to paper: the canvas sizes
  // its measuring font only below 30 pixels, which a label on a 600 dpi page passes.
  const double paper = cad.PrinterOn() ? PrinterPixelsPerScreenPixel() : 1;
  auto format = [this](double v) { return FormatFixed(v, s_.ScalaDecimali); };

  // The step of one scale, limited to 20 divisions; 0 when the step cannot be used
  // (zero, negative or not a number), and that scale is left out.
  auto limited = [](double step, double range) {
    if (!(step > 0) || !std::isfinite(step)) return 0.0;
    if (range / step > 20) step = range / 20;
    return step > 0 ? step : 0.0;
  };
  // The positions lo, lo + step ... up to hi, counted so that a step below the
  // coordinates' precision still ends.
  auto count = [](double lo, double hi, double step) {
    return static_cast<std::int32_t>(std::floor((hi - lo) / step + 1e-9)) + 1;
  };

  const double ystep = limited(s_.ScalaPasso, e.yMax - e.yMin);
  const double xstep = limited(s_.ScalaPassoY, e.xMax - e.xMin);

  if (ystep > 0) {
    program::IgnoringErrors([&] { cad.dwLine(e.xMin, e.yMin, e.xMin, e.yMax, colour); });
    double since = 0;
    const std::int32_t n = count(e.yMin, e.yMax, ystep);
    for (std::int32_t k = 0; k < n; ++k) {
      const double y = e.yMin + k * ystep;
      program::IgnoringErrors([&] { cad.dwLine(e.xMin, y, e.xMin - t, y, colour); });
      since += ystep;
      if (since >= h) {
        since = 0;
        program::IgnoringErrors([&] {
          const std::string label = format(y);
          cad.dwPrint(label, e.xMin - cad.TextWidth(label, h / paper) * paper - h, y + h / 2, h, 0, colour);
        });
      }
      if (s_.GridMode == 1 || s_.GridMode == 3) {
        program::IgnoringErrors([&] { cad.dwLine(e.xMin, y, e.xMax, y, colour); });
      }
    }
  }

  if (xstep > 0) {
    program::IgnoringErrors([&] { cad.dwLine(e.xMin, e.yMin, e.xMax, e.yMin, colour); });
    double since = 0;
    const std::int32_t n = count(e.xMin, e.xMax, xstep);
    for (std::int32_t k = 0; k < n; ++k) {
      const double x = e.xMin + k * xstep;
      const double tick = k % 2 == 0 ? 2 * t : t;
      program::IgnoringErrors([&] { cad.dwLine(x, e.yMin, x, e.yMin - tick, colour); });
      since += xstep;
      if (since >= h) {
        since = 0;
        program::IgnoringErrors([&] {
          const std::string label = program::CommaToPoint(Variant(format(x)));
          cad.dwPrint(label, x - t, e.yMin - 5 * h, h, 90, colour);
        });
      }
      if (s_.GridMode == 2 || s_.GridMode == 3) {
        program::IgnoringErrors([&] { cad.dwLine(x, e.yMin, x, e.yMax, colour); });
      }
    }
  }

  // Grid dots are a screen aid: in an exported plan they would read back as survey
  // points at elevation 0.
  if (s_.GridMode == 4 && xstep > 0 && ystep > 0 && DxfOut(cad) == nullptr) {
    const std::int32_t nx = count(e.xMin, e.xMax, xstep);
    const std::int32_t ny = count(e.yMin, e.yMax, ystep);
    for (std::int32_t i = 0; i < nx; ++i) {
      for (std::int32_t j = 0; j < ny; ++j) {
        const double x = e.xMin + i * xstep, y = e.yMin + j * ystep;
        program::IgnoringErrors([&] { cad.dwPoint(x, y, colour); });
      }
    }
  }
}

// --- TIN colours ---------------------------------------------------------------------------

namespace {
// "ColorTri" 5's one colour, pale green.
constexpr std::int32_t kOneColour = 230 | (255 << 8) | (200 << 16);
}  // namespace

void GrafRedraw::GetRampColor(std::vector<std::int32_t>& cols, std::int32_t& nc) {
  auto table = [this, &cols](std::int32_t n) {
    if (doc_.Triangulator) {
      doc_.Triangulator->GetColorTable(cols, n);
    } else {
      cols = terrain::BuildColorTable(n);
    }
  };
  auto graded = [&cols](std::int32_t from, std::int32_t to) {
    drawing::cMath m;
    m.CreateGradateColors(drawing::QBColor(from), drawing::QBColor(to));
    cols.assign(257, 0);
    for (std::int16_t i = 0; i <= 256; ++i) cols[static_cast<std::size_t>(i)] = m.GetGradateColor(i);
  };
  switch (s_.ColorTri) {
    case 0:
      nc = 1280;
      table(nc);
      break;
    case 1:
      nc = 256;
      table(nc);
      break;
    case 2:
      nc = 16;
      table(nc);
      break;
    case 3:
      nc = 256;
      graded(9, 10);
      break;
    case 4:
      nc = 256;
      graded(0, 15);
      break;
    case 5:
      nc = 1;
      cols.assign(1, kOneColour);
      break;
    default:
      nc = 0;
      cols.clear();
      break;
  }
}

void GrafRedraw::SetTrColors(terrain::TriangleMesh& tr) {
  ReadSettings();
  tr.SetEdgeColor(s_.ColorEdge);
  program::SelectLayer("TRI");
  tr.SetClassProperty("Layer", Variant(program::CurrentLayer.Caption));
  tr.SetClassProperty("LayerVisible",
                      Variant(static_cast<std::int16_t>(program::CurrentLayer.Visible ? 1 : 0)));

  std::vector<std::int32_t> cols;
  std::int32_t nc = 0;
  GetRampColor(cols, nc);
  const std::int32_t n = tr.TriangleCount();
  // Colouring millions of triangles takes seconds: the bar is kept alive meanwhile.
  const auto each = [&](auto&& colour) {
    for (std::int32_t i = 1; i <= n; ++i) {
      if ((i & 0xFFFF) == 0) terrain::ReportQuietly(static_cast<double>(i) / n);
      colour(i);
    }
  };
  // A colour of its own for each of millions of triangles: on the threads.
  if (nc == 1) {
    tr.SetColors([&](std::int32_t) { return cols[0]; });
  } else if (nc > 1) {
    double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
    tr.GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
    const double dz = zmax - zmin;
    if (dz < 0.001) {
      const std::int32_t mid = std::clamp(base::CLng(nc / 2.0), 0, nc - 1);
      tr.SetColors([&](std::int32_t) { return cols[static_cast<std::size_t>(mid)]; });
    } else {
      const double band = dz / nc;
      // The corners' elevations alone, read in place: a whole triangle put together for
      // each of millions had been most of the colouring.
      const terrain::MeshTriangleReader corners = tr.TriangleReader();
      tr.SetColors([&](std::int32_t i) {
        const auto at = static_cast<std::size_t>(i);
        const double z1 = corners.Vertex(at, 0).Z, z2 = corners.Vertex(at, 1).Z, z3 = corners.Vertex(at, 2).Z;
        const double idx = std::floor(((z1 + z2 + z3) / 3 - zmin) / band);
        const auto k = static_cast<std::size_t>(std::clamp(idx, 0.0, static_cast<double>(nc - 1)));
        return cols[k];
      });
    }
  } else {
    // By group: one look-up per run of triangles of the same group. A triangle left
    // without a colour (no group, or a group given none) takes the one colour: black,
    // it drew a survey without groups as a silhouette without relief.
    const std::int32_t plain = kOneColour;
    std::int32_t last_group = 0;
    std::int32_t last_colour = 0;
    bool known = false;
    each([&](std::int32_t i) {
      const std::int32_t g = tr.Group(i);
      if (g == 0) {
        if (tr.Color(i) == 0) tr.SetColor(i, plain);
        return;
      }
      if (!known || g != last_group) {
        const Variant v = tr.ClassProperty("K" + std::to_string(g) + "-Color");
        last_colour = LongOf(v, tr.Color(i));
        last_group = g;
        known = true;
      }
      tr.SetColor(i, last_colour == 0 ? plain : last_colour);
    });
  }
}

// --- Status, layers, conversions ---------------------------------------------------------

void GrafRedraw::ShowExtents() {
  shown_extents_ = ExtentsText();
  if (doc_.OnSetPanel) doc_.OnSetPanel(3, shown_extents_);
  ExtentsToPanel();
}

// The properties panel shows the extents the drawing uses, as the status bar does: after
// a large import it kept -100 ... 100 while the bar showed the survey's.
void GrafRedraw::ExtentsToPanel() {
  workspace::PropHandler& panel = doc_.Panel();
  const workspace::DrawingExtentsRecord& e = doc_.DrawingExtents;
  const std::array<std::pair<const char*, double>, 6> extents{
      {{"xMin", e.xMin}, {"yMin", e.yMin}, {"zMin", e.zMin}, {"xMax", e.xMax}, {"yMax", e.yMax}, {"zMax", e.zMax}}};
  const auto number = [](const Variant& v) {
    try {
      return program::ToDouble(v);
    } catch (const base::Error&) {
      return std::nan("");
    }
  };
  for (const auto& [key, value] : extents) {
    if (panel.Declared(key) && !(number(panel.Value(key)) == value)) panel.Value(key, Variant(value));
  }
  // The listed rows hold what they showed when listed: a value set since shows only
  // once they are listed again.
  if (!base::EqualsNoCase(panel.ActiveGroup(), "app") || panel.PrivateProp) return;
  bool stale = false;
  for (std::int32_t i = 1; i <= panel.nProps() && !stale; ++i) {
    for (const auto& [key, value] : extents) {
      if (base::EqualsNoCase(panel.key(i), key) && !(number(panel.Row(i).display) == value)) stale = true;
    }
  }
  if (stale) panel.Refresh();
}

void GrafRedraw::RefreshCounts() {
  if (shown_extents_.empty() || doc_.SectionMode || doc_.AllSectionsMode) return;
  if (ExtentsText() != shown_extents_) ShowExtents();
}

std::string GrafRedraw::ExtentsText() const {
  const workspace::DrawingExtentsRecord& e = doc_.DrawingExtents;
  auto num = [](double v) { return program::FormatNum(Variant(v)); };
  std::int32_t points = 0, triangles = 0, levels = 0;
  if (const workspace::MeshPtr& m = doc_.ActiveMesh) {
    if (m->pt) points = m->pt->Count();
    if (m->Tr) triangles = m->Tr->TriangleCount();
    levels = static_cast<std::int32_t>(m->Levels.size());
  }
  return "Xo " + num(e.xMin) + " Yo " + num(e.yMin) + " Zo " + num(e.zMin) + " X(" +
         num(e.xMax - e.xMin) + ") Y(" + num(e.yMax - e.yMin) + ") Z(" + num(e.zMax - e.zMin) +
         ")  " + std::to_string(points) + " " + program::GetLangString(10882, Variant("punti")) +
         " " + std::to_string(triangles) + " tri, " + std::to_string(levels) + " " +
         program::GetLangString(10883, Variant("Curve")) + " " +
         std::to_string(doc_.DrawingObjects.size()) + " elem";
}

program::Point3D GrafRedraw::WorldToPix(const program::Point3D& p) const {
  program::Point3D r = p;
  r.X = doc_.CAD->xToPix(p.X);
  r.Y = doc_.CAD->yToPix(p.Y);
  return r;
}

std::int32_t GrafRedraw::LayerOn(const std::string& Name, std::int32_t VerifyMode) {
  for (const program::LayerRecord& l : program::LayerTable) {
    if (!base::EqualsNoCase(l.Key, Name)) continue;
    bool on = false;
    switch (VerifyMode) {
      case 0:
        on = l.Visible;
        break;
      case 1:
        on = !l.Locked;
        break;
      case 2:
        on = l.Visible && !l.Locked;
        break;
      default:
        return 0;
    }
    return on ? -1 : 0;
  }
  return 0;
}

bool GrafRedraw::IsLayerLocked(const terrain::PointList& o) {
  const char* key = nullptr;
  switch (o.Model) {
    case terrain::tdPoint:
      key = "PT";
      break;
    case terrain::csPath:
    case terrain::csHull:
    case terrain::csHole:
      key = "VINC";
      break;
    case terrain::tdPolygon:
    case terrain::tdPolyline:
      key = "LINES";
      break;
    default:
      return false;
  }
  return LayerOn(key, 2) == 0;
}

bool GrafRedraw::IsLayerLocked(const cObj& o) {
  if (base::EqualsNoCase(o.ClassType, "txt")) {
    if (LayerOn("TEXT", 2) == 0) return true;
    if (base::EqualsNoCase(o.Bitmap, "pntname")) return LayerOn("ETI-NOME", 2) == 0;
    if (base::EqualsNoCase(o.Bitmap, "ptelev")) return LayerOn("ETI-QT", 2) == 0;
    return false;
  }
  if (base::EqualsNoCase(o.ClassType, "bmp") || base::EqualsNoCase(o.ClassType, "dxf")) {
    return LayerOn("BMP", 2) == 0;
  }
  return false;
}

}  // namespace mdv::drawing_window
