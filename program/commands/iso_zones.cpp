#include "program/commands/iso_zones.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/variant.h"
#include "drawing/exchange/colour_index.h"
#include "platform/host.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/redraw.h"
#include "program/shell/layers.h"
#include "program/shell/number_text.h"
#include "program/shell/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;
using terrain::TriangleMesh;

void LayerProperties(TriangleMesh& tin) {
  tin.SetClassProperty("Layer", base::Variant(program::CurrentLayer.Caption));
  tin.SetClassProperty("LayerVisible",
                       base::Variant(static_cast<std::int16_t>(program::CurrentLayer.Visible ? 1 : 0)));
}

void AddBandModel(workspace::Document& d, std::unique_ptr<TriangleMesh> band, double level) {
  if (!band) band = std::make_unique<TriangleMesh>();
  LayerProperties(*band);
  band->SetEdgeColor(drawing::QBColor(7));
  band->Reindex();
  auto model = std::make_shared<workspace::Mesh>();
  model->Name = d.NewMeshName("ISO-qt: " + program::FormatNum(base::Variant(level)));
  model->Tr = std::shared_ptr<TriangleMesh>(std::move(band));
  d.MeshCollection.push_back(model);
}

void Paint(TriangleMesh& band, std::int32_t colour, std::int32_t group) {
  for (std::int32_t i = 1; i <= band.TriangleCount(); ++i) {
    band.SetColor(i, colour);
    band.SetGroup(i, group);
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
  double step = 0;
  try {
    step = program::ToDouble(d.Panel().Value("lvlstepz"));
  } catch (const base::Error&) {
  }
  const double n = (zmax - zmin) / step;
  // A step of 0, below 0 or not a number would never reach the top.
  if (!(n >= 1) || !std::isfinite(n) || !(step > 0)) {
    host.MessageBox(GetLangString(10423), platform::kMbCritical, "Mendrova");
    return;
  }
  d.Undo_Add();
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
  auto accumulator = std::make_unique<TriangleMesh>();
  program::SelectLayer("TRI");
  host.SetCursor(platform::Cursor::kHourglass);
  const std::int32_t h = static_cast<std::int32_t>(std::floor(nc / n));
  std::int32_t k = 0;
  std::int32_t g = 5000;
  double level = zmin - 0.01;
  const double limit = zmax + 0.01;
  std::unique_ptr<TriangleMesh> current = d.ActiveMesh->Tr->Clone();
  while (level <= limit) {
    std::unique_ptr<TriangleMesh> lower, upper;
    current->HorizontalSplitSimple(level, lower, upper);
    ++g;
    if (lower) Paint(*lower, colours[static_cast<std::size_t>(std::min(k, nc - 1))], g);
    k = std::min(k + h, nc - 1);
    if (lower && lower->TriangleCount() > 0) {
      if (iso == 1) {
        AddBandModel(d, std::move(lower), level);
      } else {
        accumulator->MergeTriangleMesh(lower.get(), false);
      }
    }
    current = upper ? std::move(upper) : std::make_unique<TriangleMesh>();
    level += step;
  }
  if (iso != 1) {
    // What lies above the last cut is the top band, not lost.
    if (current->TriangleCount() > 0) {
      Paint(*current, colours[static_cast<std::size_t>(k)], g + 1);
      accumulator->MergeTriangleMesh(current.get(), false);
    }
    accumulator->SetEdgeColor(drawing::QBColor(7));
    accumulator->Reindex();
    program::SelectLayer("TRI");
    LayerProperties(*accumulator);
    d.ActiveMesh->Tr = std::shared_ptr<TriangleMesh>(std::move(accumulator));
  } else {
    d.ActiveMesh->Tr = std::make_shared<TriangleMesh>();
    AddBandModel(d, std::move(current), level);
    d.RefreshMeshList();
  }
  Graf.Redraw();
  host.SetCursor(platform::Cursor::kDefault);
}

void ConvertiISOLINE(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  d.Undo_Add();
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
