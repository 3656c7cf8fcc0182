#include "program/commands/dxf_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "drawing/exchange/dxf.h"
#include "drawing/exchange/dxf_pooled.h"
#include "platform/host.h"
#include "program/commands/dxf_layer_filter.h"
#include "program/commands/import_formats.h"
#include "program/drawing_window/graf_window.h"
#include "program/shell/layers.h"
#include "program/shell/number_text.h"
#include "program/shell/progress.h"
#include "program/shell/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

enum class Entity { kOther, kPoint, kLine };

// A group's number: the common plain form parsed in place, anything else (a comma, a
// sign, trailing text) by the program's reading rule.
double Number(const std::string& value) {
  std::size_t a = 0, b = value.size();
  while (a < b && value[a] == ' ') ++a;
  while (b > a && value[b - 1] == ' ') --b;
  double v = 0;
  const auto [end, ec] = std::from_chars(value.data() + a, value.data() + b, v);
  if (a < b && ec == std::errc() && end == value.data() + b && std::isfinite(v)) return v;
  return program::ToDouble(base::Variant(value));
}

// Appends the points to pt on layer LINES, each named by `first_name` counting up.
void AddSurveyPoints(terrain::PointList& pt, std::span<const std::array<double, 3>> points,
                     std::int32_t first_name) {
  program::SelectLayer("LINES");
  const program::LayerRecord& layer = program::CurrentLayer;
  static constexpr std::array<std::string_view, 4> kKeys = {"Name", "Layer", "LayerVisible",
                                                             "LayerLocked"};
  // The layer's name and flags are one value for every point; the names count up.
  const std::array<base::Variant, 3> same = {
      base::Variant(layer.Caption),
      base::Variant(static_cast<std::int16_t>(layer.Visible ? 1 : 0)),
      base::Variant(static_cast<std::int16_t>(layer.Locked ? 1 : 0))};
  auto name = [&](std::int32_t row, std::size_t) {
    return base::Variant(std::to_string(first_name + row));
  };
  pt.AddVertices(points, kKeys, name, same);
}

}  // namespace

void ImportFromDXF(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  terrain::PointList& pt = *d.ActiveMesh->pt;
  d.Undo_Add();
  const std::size_t objects_before = d.DrawingObjects.size();
  host.SetCursor(platform::Cursor::kHourglass);
  Graf.SetPanel(2, GetLangString(10403), 0, 0);

  bool warned = false;
  auto report = [&](const base::Error& e) {
    if (warned) return;  // one message for a file full of junk, then read on
    warned = true;
    host.MessageBox(GetLangString(10406), platform::kMbCritical, e.description());
  };

  std::vector<std::array<double, 3>> entries;
  // Every point of the file, added to the list in one go after reading. A POINT with
  // its layer and three coordinates takes some 60 to 80 bytes of the file: room for one
  // per 64 bytes saves the copies of growing (and is at most 3/8 of the file's size).
  std::vector<std::array<double, 3>> points;
  std::error_code size_error;
  const std::uintmax_t file_bytes = std::filesystem::file_size(ImportRequest.FileName, size_error);
  if (!size_error) points.reserve(static_cast<std::size_t>(file_bytes / 64));
  Entity kind = Entity::kOther;
  // A POINT's coordinates go straight to `points`, from this position on; a LINE's
  // to `entries`; other entities' nowhere.
  std::size_t point_start = 0;
  auto store = [&] {
    if (kind == Entity::kLine && entries.size() == 2) {
      auto line = std::make_shared<terrain::PointList>();
      line->Model = terrain::tdPolyline;
      for (const auto& e : entries) line->AddVertex(e[0], e[1], e[2]);
      Graf.ApplyLineStyle(*line);
      d.DrawingObjects.emplace_back(line);
    }
    entries.clear();
  };

  drawing::DXF reader;
  bool opened = false;
  try {
    reader.OpenForInput(ImportRequest.FileName);
    opened = true;
    reader.dxSeek(2, "ENTITIES");
  } catch (const base::Error& e) {
    report(e);
  }
  std::int32_t code = 0;
  std::string value;
  while (opened && !reader.dxEOF()) {
    try {
      reader.dxRead(code, value);
    } catch (const base::Error& e) {
      report(e);
      continue;
    }
    const bool x = code >= 10 && code <= 18, y_or_z = code >= 20 && code <= 38;
    if ((x || y_or_z) && kind != Entity::kOther) {
      std::vector<std::array<double, 3>>& to = kind == Entity::kPoint ? points : entries;
      const std::size_t start = kind == Entity::kPoint ? point_start : 0;
      if (x) {
        to.push_back({Number(value), 0, 0});
      } else if (to.size() > start) {  // Y or Z before any X: passed over
        to.back()[code >= 30 ? 2 : 1] = Number(value);
      }
    } else if (code == 0) {
      store();
      kind = base::EqualsNoCase(value, "POINT")  ? Entity::kPoint
             : base::EqualsNoCase(value, "LINE") ? Entity::kLine
                                                 : Entity::kOther;
      point_start = points.size();
    }
  }
  store();  // a file cut short keeps its last entity
  if (!points.empty()) AddSurveyPoints(pt, points, pt.Count() + 1);
  try {
    reader.CloseFile();
  } catch (const base::Error&) {
  }

  program::ProgressValue(0);
  Graf.SetPanel(2, "", 0, 0);
  host.SetCursor(platform::Cursor::kDefault);
  if (pt.Count() == 0) {
    if (d.DrawingObjects.size() == objects_before) {
      host.MessageBox(GetLangString(10404), platform::kMbInformation, GetLangString(10405));
    }
    return;
  }
  workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  pt.GetExtents(e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax);
  const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
  const double values[6] = {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
  for (int i = 0; i < 6; ++i) d.Panel().Value(keys[i], base::Variant(values[i]));
  d.Panel().Draw();
  d.SetupDTMExtents();
  Graf.Redraw();
}

void ImportFromDxf2(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.ActiveMesh || !d.ActiveMesh->pt) return;
  terrain::PointList& pt = *d.ActiveMesh->pt;
  d.Undo_Add();
  Graf.SetPanel(2, GetLangString(10403), 0, 0);
  drawing::cDXFPooled dxf;
  dxf.LoadDXF(ImportRequest.FileName);
  program::SelectLayer("LINES");
  const program::LayerRecord layer = program::CurrentLayer;

  std::vector<std::string> found;
  for (std::int32_t i = 1; i <= dxf.DXFCount; ++i) {
    const std::string& name = dxf.Record(i).Layer;
    if (name.empty()) continue;
    const bool known = std::any_of(found.begin(), found.end(),
                                   [&](const std::string& f) { return base::EqualsNoCase(f, name); });
    if (!known) found.push_back(name);
  }
  DxfFoundLayers = found;
  DxfChosenLayers.clear();
  DxfFilterCancelled = false;
  if (!found.empty()) {
    FFiltroDXF filter;
    host.ShowForm(filter, true);
  }
  if (DxfFilterCancelled) {
    Graf.SetPanel(2, "", 0, 0);
    return;
  }
  auto chosen = [&](const std::string& name) {
    if (DxfChosenLayers.empty()) return true;
    return !name.empty() && std::any_of(DxfChosenLayers.begin(), DxfChosenLayers.end(),
                                        [&](const std::string& c) { return base::EqualsNoCase(c, name); });
  };

  const std::size_t objects_before = d.DrawingObjects.size();
  const std::int32_t points_before = pt.Count();
  for (std::int32_t i = 1; i <= dxf.DXFCount; ++i) {
    const drawing::DxfEntityRecord& r = dxf.Record(i);
    if (!chosen(r.Layer)) continue;
    if (r.Kind == drawing::kDxfPolyline) {
      auto line = std::make_shared<terrain::PointList>();
      line->Model = terrain::tdPolyline;
      for (const drawing::DxfVertex& v : dxf.Vertices(i)) line->AddVertex(v.x, v.y, v.z);
      Graf.ApplyLineStyle(*line);
      d.DrawingObjects.emplace_back(line);
    } else if (r.Kind == drawing::kDxfPoint && r.VertexCount >= 0) {
      const drawing::DxfVertex& v = dxf.Vertices(i).front();
      pt.AddVertex(v.x, v.y, v.z);
      const std::int32_t n = pt.Count();
      pt.PointProperty(n, "Name", base::Variant(std::to_string(i)));
      pt.PointProperty(n, "Layer", base::Variant(layer.Caption));
      pt.PointProperty(n, "LayerVisible", base::Variant(static_cast<std::int16_t>(layer.Visible ? 1 : 0)));
      pt.PointProperty(n, "LayerLocked", base::Variant(static_cast<std::int16_t>(layer.Locked ? 1 : 0)));
    }
  }

  program::ProgressValue(0);
  Graf.SetPanel(2, "", 0, 0);
  if (d.DrawingObjects.size() == objects_before && pt.Count() == points_before) {
    host.MessageBox(GetLangString(10404), platform::kMbInformation, GetLangString(10405));
    return;
  }
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  dxf.GetextEstension(xmin, xmax, ymin, ymax);
  workspace::DrawingExtentsRecord& e = d.DrawingExtents;
  // A file whose records hold no vertex has no extents: the old ones stay.
  if (xmin <= xmax && ymin <= ymax) {
    e.xMin = xmin;
    e.xMax = xmax;
    e.yMin = ymin;
    e.yMax = ymax;
  }
  const char* keys[6] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax"};
  const double values[6] = {e.xMin, e.yMin, e.zMin, e.xMax, e.yMax, e.zMax};
  for (int k = 0; k < 6; ++k) d.Panel().Value(keys[k], base::Variant(values[k]));
  d.Panel().InitList("app", false);
  d.Panel().Draw();
  d.SetupDTMExtents();
  Graf.Redraw();
}

void InstallDxfImport(drawing_window::GrafWindow& Graf) {
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("Graf.ImportFromDXF", [g] { ImportFromDXF(*g); });
  g->SetSeam("Graf.ImportFromDxf2", [g] { ImportFromDxf2(*g); });
}

}  // namespace mdv::commands
