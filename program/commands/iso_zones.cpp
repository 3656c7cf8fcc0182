#include "program/commands/iso_zones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/variant.h"
#include "drawing/exchange/colour_index.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/workspace/mesh_namer.h"
#include "terrain/analysis/horizontal_split.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/status.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;
using terrain::TriangleMesh;

// The most elevation bands one run cuts: more cannot be told apart on the map.
constexpr std::int32_t kMostBands = 10'000;
// The most cuts of triangles one run makes (see CutsOf): a cut that leaves a polygon
// triangulates it, up to 0.1 ms, and leaves about 400 bytes of pieces and band
// triangles, so a run stays within minutes and half a GB.
constexpr double kMostCuts = 1'000'000;
// Beyond this many cuts a run takes seconds: the command asks first, as for many
// sections (just under the limit it ran 105 s to 283 MB without a word).
constexpr std::int64_t kCutsAskAbove = 100'000;

void LayerProperties(TriangleMesh& tin) {
  tin.SetClassProperty("Layer", base::Variant(program::CurrentLayer.Caption));
  tin.SetClassProperty("LayerVisible",
                       base::Variant(static_cast<std::int16_t>(program::CurrentLayer.Visible ? 1 : 0)));
}

void AddBandModel(workspace::Document& d, workspace::MeshNamer& names, std::unique_ptr<TriangleMesh> band,
                  double level) {
  if (!band) band = std::make_unique<TriangleMesh>();
  LayerProperties(*band);
  band->SetEdgeColor(drawing::QBColor(7));
  band->Reindex();
  auto model = std::make_shared<workspace::Mesh>();
  model->Name = names.Take("ISO-qt: " + program::FormatNum(base::Variant(level)));
  model->Tr = std::shared_ptr<TriangleMesh>(std::move(band));
  d.MeshCollection.push_back(model);
}


// A triangle as the cuts see it: its three vertices.
struct Piece {
  terrain::TerrainPoint a, b, c;
};

enum class ZoneSide { kLower, kUpper, kSplit };

// Where a piece goes at a level, as the level split decides: whole below or above, or
// cut; one touching the level without a cut goes whole to its other vertices' side.
ZoneSide Classify(const Piece& p, double E) {
  const double hi = std::max({p.a.Z, p.b.Z, p.c.Z});
  const double lo = std::min({p.a.Z, p.b.Z, p.c.Z});
  if (hi < E) return ZoneSide::kLower;
  if (lo > E) return ZoneSide::kUpper;
  terrain::TerrainPoint s, e;
  if (terrain::LevelCutSegment(p.a, p.b, p.c, E, s, e) == terrain::kLevelCuts) return ZoneSide::kSplit;
  return hi <= E ? ZoneSide::kLower : ZoneSide::kUpper;
}

// A cut polygon as triangles, as the level split stores it: a triangle as it is, a
// larger polygon through the triangulator.
void Triangles(const std::vector<terrain::TerrainPoint>& poly, std::vector<Piece>& out) {
  auto plain = [](const terrain::TerrainPoint& p) { return terrain::TerrainPoint{p.X, p.Y, p.Z, 0}; };
  if (poly.size() == 3) {
    out.push_back({plain(poly[0]), plain(poly[1]), plain(poly[2])});
  } else if (std::array<terrain::TerrainPoint, 6> t; terrain::SplitThinPiece(poly, t)) {
    out.push_back({plain(t[0]), plain(t[1]), plain(t[2])});
    out.push_back({plain(t[3]), plain(t[4]), plain(t[5])});
  } else if (poly.size() >= 4) {
    terrain::PointList scratch;
    for (const terrain::TerrainPoint& p : poly) scratch.AddVertex(p.X, p.Y, p.Z, 0);
    terrain::Triangulator tri;
    tri.Initialise(scratch, nullptr);
    const std::unique_ptr<TriangleMesh> mesh = tri.GetTriangleMesh();
    if (!mesh) return;
    for (std::int32_t j = 1; j <= mesh->TriangleCount(); ++j) {
      Piece q;
      mesh->GetTriangle(j, q.a.X, q.a.Y, q.a.Z, q.b.X, q.b.Y, q.b.Z, q.c.X, q.c.Y, q.c.Z);
      out.push_back(q);
    }
  }
}

// The pieces cutting one triangle at `levels` (its `spanned` levels) makes, counted as
// the cuts run: each cut of the part above a level leaves it in more pieces (a slice
// of a triangle is a fan of slivers to its top corner, each crossing every level
// above), so a triangle crossing L levels is cut about L (L + 1) / 2 times.
double CutsOf(double spanned) { return spanned * (spanned + 1) / 2; }

// The cuts levels from `first` up by `step` give the TIN: the work and memory of a run,
// which the number of bands alone does not tell (10,000 bands over one coarse triangle
// are 50 million). Counted from the step, before any level is listed, so that a step
// too small for the levels to be listed is refused all the same.
double CutsAtLevels(const TriangleMesh& tin, double first, double step) {
  double cuts = 0;
  for (std::int32_t i = 1; i <= tin.TriangleCount(); ++i) {
    double x = 0, y = 0, z[3] = {};
    tin.GetTriangle(i, x, y, z[0], x, y, z[1], x, y, z[2]);
    const double lo = std::min({z[0], z[1], z[2]}), hi = std::max({z[0], z[1], z[2]});
    const double spanned = std::floor((hi - first) / step) - std::ceil((lo - first) / step) + 1;
    // Capped far beyond any limit, so that the sum stays a number to show.
    if (spanned > 0) cuts += CutsOf(std::min(spanned, 1e100));
  }
  return cuts;
}

// The TIN cut at every level in one pass over its triangles: bands[j] holds what lies
// below levels[j] and above the level before, `rest` what lies above the last level.
// Each triangle is cut only at the levels it spans, its pieces in turn, so every band
// lists its pieces in the order cutting the whole surface level by level gives.
// `going_on()` is asked before every piece is placed at a level; false stops the cutting.
template <class GoingOn>
void CutAtLevels(const TriangleMesh& tin, const std::vector<double>& levels,
                 std::vector<std::vector<Piece>>& bands, std::vector<Piece>& rest, GoingOn going_on) {
  bands.assign(levels.size(), {});
  std::vector<Piece> pieces, next;
  std::vector<terrain::TerrainPoint> up, low;
  for (std::int32_t i = 1; i <= tin.TriangleCount(); ++i) {
    Piece t;
    tin.GetTriangle(i, t.a.X, t.a.Y, t.a.Z, t.b.X, t.b.Y, t.b.Z, t.c.X, t.c.Y, t.c.Z);
    const double lo = std::min({t.a.Z, t.b.Z, t.c.Z});
    // Levels below the triangle leave it whole above them.
    std::size_t j = static_cast<std::size_t>(std::lower_bound(levels.begin(), levels.end(), lo) - levels.begin());
    pieces.assign(1, t);
    for (; j < levels.size() && !pieces.empty(); ++j) {
      next.clear();
      for (const Piece& p : pieces) {
        if (!going_on()) return;
        switch (Classify(p, levels[j])) {
          case ZoneSide::kLower:
            bands[j].push_back(p);
            break;
          case ZoneSide::kUpper:
            next.push_back(p);
            break;
          case ZoneSide::kSplit:
            up.clear(), low.clear();
            terrain::SplitTriangleAtLevel(p.a, p.b, p.c, levels[j], up, low);
            terrain::SnapCutsToCorners(p.a, p.b, p.c, up);
            terrain::SnapCutsToCorners(p.a, p.b, p.c, low);
            Triangles(up, next);
            Triangles(low, bands[j]);
            break;
        }
      }
      pieces.swap(next);
    }
    rest.insert(rest.end(), pieces.begin(), pieces.end());
  }
}

void Append(TriangleMesh& mesh, const std::vector<Piece>& pieces, std::int32_t colour, std::int32_t group) {
  for (const Piece& p : pieces) {
    mesh.AddTriangle(p.a.X, p.a.Y, p.a.Z, 0, p.b.X, p.b.Y, p.b.Z, 0, p.c.X, p.c.Y, p.c.Z, 0);
    mesh.SetColor(mesh.TriangleCount(), colour);
    mesh.SetGroup(mesh.TriangleCount(), group);
  }
}

}  // namespace


void IsoZonePaint(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.ActiveMesh || !d.ActiveMesh->Tr || d.ActiveMesh->Tr->TriangleCount() == 0) {
    host.MessageBox(GetLangString(10421), platform::kMbCritical, "Mendrova");
    return;
  }
  double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
  d.ActiveMesh->Tr->GetExtents(xmin, ymin, zmin, xmax, ymax, zmax);
  if (zmax - zmin < 0.001) {
    host.MessageBox(GetLangString(10422), platform::kMbOkOnly, "Mendrova");
    return;
  }
  const base::Variant text = d.Panel().Value("lvlstepz");
  double step = std::nan("");
  try {
    step = program::ToDouble(text);
  } catch (const base::Error&) {
  }
  // A step of 0, below 0 or not a number would never reach the top: it is no step at
  // all, which is not the same refusal as a step longer than the model's rise.
  if (!(step > 0) || !std::isfinite(step)) {
    host.MessageBox(GetLangString(12902, "The elevation step must be a number greater than 0, not") + " \"" +
                        text.ToString() + "\".",
                    platform::kMbCritical, "Mendrova");
    return;
  }
  const double n = (zmax - zmin) / step;
  if (!(n >= 1) || !std::isfinite(n)) {
    host.MessageBox(GetLangString(10423), platform::kMbCritical, "Mendrova");
    return;
  }
  // A tiny step asked for more bands than memory holds, and thousands of them cut a
  // small TIN for minutes: refused beyond a bound, before anything changes.
  auto refuse = [&host](const std::string& what, double count, double most) {
    host.MessageBox(what + " " + CountText(count) + " (" + GetLangString(11552, "at most") + " " +
                        CountText(most) + "). " + GetLangString(11553, "Choose a larger step."),
                    platform::kMbCritical, "Mendrova");
  };
  if (n > kMostBands) {
    refuse(GetLangString(11551, "The elevation step gives too many bands:"), std::floor(n) + 1, kMostBands);
    return;
  }
  // Fewer bands still cut a coarse TIN into more pieces than memory holds: 10,000
  // bands over 50 triangles ran for 400 s to 2 GB. What counts is the cuts.
  double level = zmin - 0.01;
  const double limit = zmax + 0.01;
  const double cuts = CutsAtLevels(*d.ActiveMesh->Tr, level, step);
  if (!(cuts <= kMostCuts)) {
    refuse(GetLangString(11800, "The elevation step cuts the model into too many pieces:"), cuts, kMostCuts);
    return;
  }
  if (!CountAccepted(static_cast<std::int64_t>(cuts), kCutsAskAbove,
                     GetLangString(11965, "cuts of triangles"), d.AppTitle)) {
    return;
  }
  // The cut levels, added up step by step as the level loop of the command counts them.
  std::vector<double> levels;
  while (level <= limit) {
    levels.push_back(level);
    level += step;
  }
  const workspace::Document::UndoMark mark = d.Undo_Mark();
  if (!d.Undo_Add()) return;
  // The library's reporter is quiet for the run: every small polygon the cuts
  // triangulate would report its phases, each report letting the window's messages run.
  struct Quiet {
    terrain::Status& status = terrain::CurrentStatus();
    bool was = status.Enabled();
    Quiet() { status.SetEnabled(false); }
    ~Quiet() { status.SetEnabled(was); }
  } quiet;
  double iso = 0;
  try {
    iso = program::ToDouble(d.Panel().Value("lvlIsoZone"));
  } catch (const base::Error&) {
  }
  std::vector<std::int32_t> colours;
  std::int32_t nc = 0;
  Graf.redraw().GetRampColor(colours, nc);
  if (nc < 1 || colours.empty()) {
    colours = {drawing::QBColor(7)};
    nc = 1;
  }
  program::SelectLayer("TRI");
  host.SetCursor(platform::Cursor::kHourglass);
  const std::int32_t h = static_cast<std::int32_t>(std::floor(nc / n));
  std::vector<std::vector<Piece>> bands;
  std::vector<Piece> rest;
  bool stopped = false;
  // What the bar stands for, and that Esc stops it: a run of many bands takes a while.
  Graf.SetPanel(2, GetLangString(16702, "Elevation zones: cutting the TIN at each level (Esc stops)..."), 0, 1);
  {
    // A re-indexed copy, as cutting a copy of the TIN starts from.
    const std::unique_ptr<TriangleMesh> copy = d.ActiveMesh->Tr->Clone();
    // Progress and Esc by the clock, asked every few pieces, the reporter woken for just
    // that: one coarse triangle crossing thousands of levels is most of a run.
    EscStops esc;
    const double total = std::max(1.0, cuts);
    double done = 0;
    CutAtLevels(*copy, levels, bands, rest, [&] {
      if ((static_cast<std::uint64_t>(done++) & 0x3F) != 0) return true;
      quiet.status.SetEnabled(quiet.was);
      quiet.status.SendEvents(static_cast<std::int32_t>(std::min(99.0, 100.0 * done / total)), true);
      stopped = terrain::TakeCancel();
      quiet.status.SetEnabled(false);
      return !stopped;
    });
  }
  quiet.status.SetEnabled(quiet.was);
  quiet.status.SendEvents(100);
  quiet.status.SetEnabled(false);
  if (stopped) {
    // Stopped: the TIN stays as it was, with no undo step and no change to save.
    Graf.SetPanel(2, "", 0, 0);
    host.SetCursor(platform::Cursor::kDefault);
    Graf.Redraw();
    d.Undo_TakeBack(mark);
    return;
  }
  Graf.SetPanel(2, GetLangString(16703, "Elevation zones: making the bands..."), 0, 1);
  auto accumulator = std::make_unique<TriangleMesh>();
  if (iso != 1) {
    // Room once: growing by each band would copy the table band after band.
    std::size_t total = rest.size();
    for (const std::vector<Piece>& band : bands) total += band.size();
    accumulator->ReserveTriangles(static_cast<std::int32_t>(std::min<std::size_t>(total, INT32_MAX)));
  }
  // Thousands of band models are named without a pass over every model for each.
  workspace::MeshNamer names(d);
  std::int32_t k = 0;
  std::int32_t g = 5000;
  for (std::size_t j = 0; j < levels.size(); ++j) {
    ++g;
    const std::int32_t colour = colours[static_cast<std::size_t>(std::min(k, nc - 1))];
    k = std::min(k + h, nc - 1);
    if (bands[j].empty()) continue;
    if (iso == 1) {
      auto band = std::make_unique<TriangleMesh>();
      band->ReserveTriangles(static_cast<std::int32_t>(bands[j].size()));
      Append(*band, bands[j], colour, g);
      AddBandModel(d, names, std::move(band), levels[j]);
    } else {
      Append(*accumulator, bands[j], colour, g);
    }
    std::vector<Piece>().swap(bands[j]);
  }
  if (iso != 1) {
    // What lies above the last cut is the top band, not lost.
    Append(*accumulator, rest, colours[static_cast<std::size_t>(k)], g + 1);
    accumulator->SetEdgeColor(drawing::QBColor(7));
    accumulator->Reindex();
    program::SelectLayer("TRI");
    LayerProperties(*accumulator);
    d.ActiveMesh->Tr = std::shared_ptr<TriangleMesh>(std::move(accumulator));
  } else {
    d.ActiveMesh->Tr = std::make_shared<TriangleMesh>();
    // The remainder keeps no colour of its own, as the pieces above a cut do.
    auto top = std::make_unique<TriangleMesh>();
    top->ReserveTriangles(static_cast<std::int32_t>(rest.size()));
    Append(*top, rest, 0, 0);
    AddBandModel(d, names, std::move(top), level);
    d.RefreshMeshList();
  }
  Graf.SetPanel(2, "", 0, 0);
  Graf.Redraw();
  host.SetCursor(platform::Cursor::kDefault);
}

void ConvertiISOLINE(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  if (!d.Undo_Add()) return;
  if (!d.ActiveMesh) return;
  for (const workspace::PointListPtr& line : d.ActiveMesh->Levels) {
    if (!line) continue;
    line->Model = terrain::tdPolyline;
    Graf.ApplyLineStyle(*line);
    d.DrawingObjects.emplace_back(line);
  }
  d.ActiveMesh->Levels.clear();
  Graf.Redraw();
}

}  // namespace mdv::commands
