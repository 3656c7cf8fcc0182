#include "program/commands/excavation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/progress.h"
#include "program/services/random_keys.h"
#include "program/services/string_table.h"
#include "program/services/texts.h"
#include "program/services/typed_number.h"
#include "program/workspace/document.h"
#include "terrain/analysis/solid_mesh.h"
#include "terrain/model/geometry.h"
#include "terrain/model/point_list.h"
#include "terrain/model/polygon_ops.h"
#include "terrain/model/ring_offset.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;
using workspace::Document;

// The outline runs over the TIN all the way round: every point of its section, and the
// middle of every piece between two of them, lies on a triangle.
bool OutlineOnTin(terrain::TriangleMesh& tin, const terrain::PointList& outline) {
  std::shared_ptr<terrain::PointList> ring = outline.Clone();
  double x = 0, y = 0, z = 0;
  ring->GetPoint(1, x, y, z);
  ring->AddVertex(x, y, z, 0);
  const std::unique_ptr<terrain::PointList> section = tin.GetCrossSection(ring.get(), true);
  const std::int32_t n = section->Count();
  for (std::int32_t i = 1; i <= n; ++i) {
    double ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0;
    section->GetPoint(i, ax, ay, az);
    section->GetPoint(i % n + 1, bx, by, bz);
    if (tin.TriangleAt(ax, ay) == 0 || tin.TriangleAt((ax + bx) / 2, (ay + by) / 2) == 0) return false;
  }
  return n > 0;
}

std::string At(const terrain::PlanPoint& p) {
  return "X " + program::FormatNum(p.X) + ", Y " + program::FormatNum(p.Y);
}

std::string Side(const std::vector<terrain::PlanPoint>& corners, std::int32_t k) {
  const auto i = static_cast<std::size_t>(k);
  return At(corners[i]) + " " + GetLangString(13507) + " " + At(corners[(i + 1) % corners.size()]);
}

// Where the floor of the largest shrink gives out: the inward corner whose wall reaches
// another side's, or the two sides whose floor edges meet.
std::string WhereTheFloorGivesOut(const terrain::RingOffset& offset, const std::vector<terrain::PlanPoint>& corners) {
  const auto [a, b] = offset.limit_sides;
  if (offset.limit_corner >= 0 && a >= 0) {
    return GetLangString(13504) + " " + At(offset.limit_at) + ", " + GetLangString(13505) + " " +
           At(corners[static_cast<std::size_t>(offset.limit_corner)]) + " " + GetLangString(13506) + " " +
           Side(corners, a) + ".";
  }
  if (a < 0 || b < 0) return "";
  return GetLangString(13500) + " " + At(offset.limit_at) + ", " + GetLangString(13501) + " " + Side(corners, a) +
         " " + GetLangString(13502) + " " + Side(corners, b) + " " + GetLangString(13503);
}

// An outline the floor cannot stand in from at all: one that crosses itself, or turns
// straight back at a vertex, named where.
std::string WhereTheOutlineFails(const terrain::RingOffset& offset, const std::vector<terrain::PlanPoint>& corners) {
  const auto [a, b] = offset.limit_sides;
  if (a < 0 || b < 0 || !(offset.crossing || offset.spike)) return "";
  if (offset.crossing) {
    return GetLangString(14100) + " " + At(offset.limit_at) + ", " + GetLangString(14101) + " " + Side(corners, a) +
           " " + GetLangString(14102) + " " + Side(corners, b) + ". " + GetLangString(14103);
  }
  return GetLangString(14104) + " " + At(offset.limit_at) + ", " + GetLangString(14101) + " " + Side(corners, a) +
         " " + GetLangString(14105) + " " + Side(corners, b) + ". " + GetLangString(14106);
}

bool AnythingSelected(drawing_window::GrafWindow& g) {
  return !g.CurrentSelection.Kind.empty() && g.CurrentSelection.ObjectIndex > 0;
}

}  // namespace

void Scavo(drawing_window::GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  // The command works on a clicked outline: say so rather than do nothing.
  if (!AnythingSelected(Graf)) {
    host.MessageBox(GetLangString(10996, "Select the outline to excavate."), platform::kMbExclamation,
                    GetLangString(10386));
    return;
  }
  std::shared_ptr<terrain::PointList> outline = SelectedPointList(Graf);
  if (!outline) {
    host.MessageBox(GetLangString(10376), platform::kMbExclamation, GetLangString(10386));
    return;
  }
  if (!d.ActiveMesh || !d.ActiveMesh->Tr) return;
  const std::string prompt = GetLangString(10378) + "\r\n\r\n" + GetLangString(10379) + "\r\n" +
                             GetLangString(10380) + "\r\n";
  // Cancel or Esc on any of the boxes ends the command with nothing done.
  const std::optional<std::string> mode_text = host.AskText(prompt, d.AppTitle, "");
  if (!mode_text) return;
  // The kinds are typed as the prompt numbers them, 1 and 2 (the library counts them
  // from 0); an empty answer takes the first.
  const bool empty = mode_text->find_first_not_of(" \t") == std::string::npos;
  const std::optional<double> chosen =
      program::CheckedNumber(GetLangString(10378), *mode_text, program::TypedKind::kAny);
  if (!chosen) return;
  const double mode = empty ? 1 : std::nearbyint(*chosen);
  if (mode != 1 && mode != 2) {
    host.MessageBox(GetLangString(11932), platform::kMbExclamation, GetLangString(10386));
    return;
  }
  // Each kind asks for what it takes: a depth below the ground on the outline, or the
  // floor's elevation.
  const std::optional<std::string> depth_text =
      host.AskText(GetLangString(mode == 1 ? 10381 : 13000), d.AppTitle, "");
  if (!depth_text) return;
  const std::optional<double> typed_depth =
      program::CheckedNumber(GetLangString(mode == 1 ? 10381 : 13000), *depth_text, program::TypedKind::kElevation);
  if (!typed_depth) return;
  const double depth = *typed_depth;
  // A depth of 0 digs nothing; an elevation of 0 is a floor. Nothing typed ends either.
  if (depth_text->find_first_not_of(" \t") == std::string::npos || (mode == 1 && depth == 0)) return;
  PointerScope pointer;
  terrain::TriangleMesh& tin = *d.ActiveMesh->Tr;
  // The TIN's vertices against the outline. Being points, they can only sit on an
  // outline vertex (1), on a side between two (3), or miss the outline's vertices (5):
  // crossings (2) are found between two lines only. The first relation found is told,
  // at the vertex it names.
  {
    const std::unique_ptr<terrain::PointList> vertices = tin.GetPointList();
    std::int32_t at = 0;
    const std::int32_t code = vertices->PointListRelations(*outline, &at);
    if (code == 1 || code == 3) {
      double x = 0, y = 0, z = 0;
      vertices->GetPoint(at, x, y, z);
      const std::string place = " X " + program::FormatNum(x) + ", Y " + program::FormatNum(y) + ".";
      if (code == 3) {
        host.MessageBox(GetLangString(10384) + "\r\n\r\n" + GetLangString(13012) + place + " " + GetLangString(13013),
                        platform::kMbOkOnly, d.AppTitle);
        return;
      }
      // The rim snaps to a vertex that close: harmless, but the corner moves onto it.
      host.MessageBox(GetLangString(13010) + place + " " + GetLangString(13011), platform::kMbInformation,
                      d.AppTitle);
    }
  }
  const std::optional<std::string> shrink_text = host.AskText(GetLangString(10385), d.AppTitle, "");
  if (!shrink_text) return;
  const std::optional<double> typed_shrink =
      program::CheckedNumber(GetLangString(10385), *shrink_text, program::TypedKind::kPlan);
  if (!typed_shrink) return;
  const double shrink = *typed_shrink;
  // Dug from a copy of the outline, closed as the pit follows it, before the snapshot: a
  // refusal leaves no step and the drawing as it was.
  const std::shared_ptr<terrain::PointList> ring = outline->Clone();
  terrain::CloseExcavationOutline(*ring);
  // The walls run down to the outline set in by the shrink: an outline that crosses
  // itself or turns straight back, or a shrink that would make the floor split in two
  // or vanish, is refused here, with the largest shrink the outline takes and where the
  // floor gives out. The dig finds this offset kept and takes it as it is.
  std::vector<terrain::PlanPoint> plan;
  for (std::int32_t i = 1; i <= ring->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    ring->GetPoint(i, x, y, z);
    plan.push_back({x, y});
  }
  const std::vector<terrain::PlanPoint> corners = terrain::RingCorners(plan);
  const double inset = terrain::PitInset(shrink);
  const terrain::RingOffset offset = terrain::OffsetRing(corners, inset);
  if (offset.ring.empty()) {
    const std::string where = WhereTheOutlineFails(offset, corners);
    if (!where.empty()) {
      host.MessageBox(where, platform::kMbExclamation, GetLangString(10386));
    } else if (shrink == 0 || !(offset.largest > 0) || offset.largest >= inset) {
      host.MessageBox(GetLangString(10384), platform::kMbExclamation, GetLangString(10386));
    } else {
      host.MessageBox(GetLangString(13002) + " " + program::FormatNum(std::abs(shrink)) + " " +
                          GetLangString(13003) + " " + program::FormatNum(std::floor(offset.largest * 100) / 100) +
                          " m. " + WhereTheFloorGivesOut(offset, corners),
                      platform::kMbExclamation, GetLangString(10386));
    }
    return;
  }
  base::CollectionPtr lines = std::make_shared<base::Collection>();
  // The bar moves and Esc stops the dig: then the TIN, the undo ring and the changed
  // flag are as they were.
  std::unique_ptr<terrain::TriangleMesh> dug;
  program::ProgressStart(100);
  {
    EscStops esc;
    dug = tin.Excavation(ring.get(), depth, &lines, static_cast<std::int32_t>(mode) - 1, shrink);
  }
  if (tin.LastErrorCode() == terrain::ecInterruptByUser) {
    host.MessageBox(program::ProcessErrorText(terrain::ecInterruptByUser), platform::kMbInformation,
                    GetLangString(10386));
    return;
  }
  if (tin.LastErrorCode() != 0 || !dug) {
    // A pit reaching beyond the TIN would be dug from nothing (its rim at elevation 0
    // there). Asked only of a refused outline: the check reads the whole TIN.
    if (tin.LastErrorCode() == terrain::ecWrongPolygon && !OutlineOnTin(tin, *outline)) {
      host.MessageBox(GetLangString(10382), platform::kMbExclamation, GetLangString(10386));
    } else {
      host.MessageBox(program::ProcessErrorText(tin.LastErrorCode()), platform::kMbCritical, GetLangString(10386));
    }
    return;
  }
  if (!d.Undo_Add()) return;
  // The crossing lines belong to a finished excavation only.
  if (lines) {
    for (std::int32_t i = 1; i <= lines->Count(); ++i) {
      auto list = std::dynamic_pointer_cast<terrain::PointList>(lines->Item(i).ToObject());
      if (!list) continue;
      Graf.ApplyLineStyle(*list);
      d.DrawingObjects.emplace_back(list);
    }
  }
  std::shared_ptr<terrain::TriangleMesh> result(std::move(dug));
  if (std::abs(shrink) == 0) result->SetClassProperty(kVerticalWallsMark, base::Variant(std::int32_t{1}));
  KeepVerticalWallsMark(tin, *result);
  d.ActiveMesh->Tr = result;
  d.SetTrColors(*result);
  program::SelectLayer("TRI");
  result->SetClassProperty("Layer", base::Variant(program::CurrentLayer.Caption));
  result->SetClassProperty("LayerVisible", base::Variant(static_cast<std::int32_t>(program::CurrentLayer.Visible ? 1 : 0)));
  d.Send3D();
  Graf.Redraw();
}

void ExtrudePoly(drawing_window::GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!AnythingSelected(Graf)) {
    host.MessageBox(GetLangString(10394), platform::kMbCritical, GetLangString(10395));
    return;
  }
  std::shared_ptr<terrain::PointList> outline = SelectedPointList(Graf);
  if (!outline || (outline->Model != terrain::csHull && outline->Model != terrain::csHole &&
                   outline->Model != terrain::tdPolygon)) {
    host.MessageBox(GetLangString(10376), platform::kMbCritical, GetLangString(10395));
    return;
  }
  std::shared_ptr<terrain::PointList> copy = outline->Clone();
  const std::string height_text = host.InputBox(GetLangString(10396), d.AppTitle, "");
  const std::optional<double> typed_height =
      program::CheckedNumber(GetLangString(10396), height_text, program::TypedKind::kElevation);
  if (!typed_height || !(*typed_height > 0)) return;
  const double height = *typed_height;
  if (!d.Undo_Add()) return;
  terrain::TriangleMesh* tin = d.ActiveMesh ? d.ActiveMesh->Tr.get() : nullptr;
  double base = 1e30;
  for (std::int32_t i = 1; i <= copy->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    copy->GetPoint(i, x, y, z);
    if (z == 0 && tin != nullptr) z = tin->InterpolateZ(x, y, 0);
    base = std::min(base, z);
  }
  for (std::int32_t i = 1; i <= copy->Count(); ++i) {
    double x = 0, y = 0, z = 0;
    copy->GetPoint(i, x, y, z);
    copy->ChangePoint(i, x, y, base);
  }
  terrain::SolidMesh solid;
  std::unique_ptr<terrain::TriangleMesh> body = solid.ExtrudePointList(copy.get(), height, 0);
  if (!body || tin == nullptr) return;
  d.SetTrColors(*body);
  program::RandomGroupAll(*body);
  tin->MergeTriangleMesh(body.get(), true);
}

bool HasVerticalWallsMark(const terrain::TriangleMesh& tin) {
  const base::Variant mark = tin.ClassProperty(kVerticalWallsMark);
  return mark.IsNumeric() && mark.ToDouble() != 0;
}

void KeepVerticalWallsMark(const terrain::TriangleMesh& from, terrain::TriangleMesh& to) {
  if (HasVerticalWallsMark(from)) to.SetClassProperty(kVerticalWallsMark, base::Variant(std::int32_t{1}));
}

void InstallExcavationCommands(drawing_window::GrafWindow& Graf) {
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("Graf.Scavo", [g] { Scavo(*g); });
  g->SetSeam("Graf.ExtrudePoly", [g] { ExtrudePoly(*g); });
}

}  // namespace mdv::commands
