/*
 * Cuts a closed solid out of terrain models with the selected polygon. The chosen models become an
 * ordered list of surfaces, and a single model gets a second surface made for it. The polygon is
 * first draped on each surface, and one vertex off a TIN ends the command with a message. Then the
 * top, the walls between neighbours and the bottom are merged into one mesh, which joins the
 * document as a new model after the undo snapshot.
 */
#include "program/commands/section3d.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/collection.h"
#include "base/error.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/tin_commands.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/random_keys.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;
using workspace::Document;

// Selected models beyond this number, counted in collection order, are left out.
constexpr std::size_t kMaxChosen = 50;

// One layer of the section: tr gives the elevations and the walls, pt the points that Drape
// triangulates again inside the polygon. pt may be null, tr may not once the checks in
// MakeSection3D are passed.
struct Surface {
  std::shared_ptr<terrain::TriangleMesh> tr;
  std::shared_ptr<terrain::PointList> pt;
};

// Takes four consecutive string numbers: three for the text and the last for the title. With 10791
// the text is 10791 to 10793 and the title 10794.
int AskYesNoCancel(int first) {
  const std::string text = GetLangString(first) + " " + "\r\n\r\n" + GetLangString(first + 1) + "\r\n" +
                           GetLangString(first + 2);
  return platform::Host().MessageBox(text, platform::kMbYesNoCancel, GetLangString(first + 3));
}

// The polygon draped on a surface, as a hull: its vertices (the closing one aside) that
// meet no vertex of the TIN take the TIN's elevation there. Off the TIN the lookup would
// give 0 and the section would reach down to sea level, so the first vertex off it is
// returned (1-based) and no hull is made; 0 when the polygon lies on the TIN.
std::int32_t DrapeHull(const terrain::TriangleMesh& tr, const terrain::PointList& polygon,
                       std::shared_ptr<terrain::PointList>& hull) {
  // Fetched once, outside the lambda, because the lambda can run for many vertices.
  const std::unique_ptr<terrain::PointList> tin_points = tr.GetPointList();
  std::shared_ptr<terrain::PointList> copy;
  // NaN, unlike 0, cannot be taken for a real elevation, so a vertex off the TIN stays distinct
  // from one at sea level.
  const std::int32_t off = GiveVerticesGround(
      polygon, polygon.Count() - 1,
      [&](std::int32_t, double x, double y, double) { return tin_points->FindPoint(x, y, 0.001) <= 0; },
      [&](double x, double y) { return tr.InterpolateZ(x, y, std::numeric_limits<double>::quiet_NaN()); }, copy);
  if (off != 0) return off;
  // Without a changed copy the polygon is cloned, because the next line sets Model and must not
  // turn the user's own polygon into a hull.
  hull = copy ? std::move(copy) : polygon.Clone();
  hull->Model = terrain::csHull;
  return 0;
}

// The surface inside the polygon: the surface's points triangulated within the draped
// hull. The model's own points are not touched.
std::shared_ptr<terrain::TriangleMesh> Drape(Document& d, const Surface& s,
                                             const std::shared_ptr<terrain::PointList>& hull) {
  // A surface without points starts from an empty list, leaving the hull's vertices as the only
  // input.
  std::shared_ptr<terrain::PointList> points = s.pt ? s.pt->Clone() : std::make_shared<terrain::PointList>();
  points->Model = terrain::tdPoint;
  base::Collection constraints;
  constraints.Add(base::Variant(hull));
  terrain::Triangulator& t = *d.Triangulator;
  t.Initialise(*points, &constraints);
  return std::shared_ptr<terrain::TriangleMesh>(t.GetTriangleMesh());
}

void MergeAsGroup(terrain::TriangleMesh& into, const std::shared_ptr<terrain::TriangleMesh>& part) {
  // Parts may be null: between the first and last surfaces no top or bottom is draped.
  if (!part || part->TriangleCount() == 0) return;
  // Grouping comes before the merge, while the part's triangles are still separate from those of
  // the other parts.
  program::RandomGroupAll(*part);
  into.MergeTriangleMesh(part.get(), false);
}

}  // namespace

void MakeSection3D(drawing_window::GrafWindow& Graf) {
  Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  std::shared_ptr<terrain::PointList> polygon = SelectedPointList(Graf);
  if (!polygon || polygon->Count() < 2) {
    host.MessageBox(GetLangString(10789), platform::kMbCritical, GetLangString(10790));
    return;
  }

  std::vector<workspace::MeshPtr> chosen;
  int answer = platform::kMbResYes;
  // With at most one model there is nothing to choose, so the active one is used and only the kind
  // of bottom is asked.
  if (d.MeshCollection.size() <= 1) {
    answer = AskYesNoCancel(10791);
    if (answer == platform::kMbResCancel) return;
    if (d.ActiveMesh) chosen.push_back(d.ActiveMesh);
  } else {
    d.UnselDTM();
    // Cleared before the chooser runs, or a cancel left from an earlier run would end this one.
    DtmChooserCancelled = false;
    if (!Graf.RunSeam("ChooseDTM") || DtmChooserCancelled) return;
    for (const workspace::MeshPtr& m : d.MeshCollection) {
      if (m->Selected && chosen.size() < kMaxChosen) chosen.push_back(m);
    }
    // A single choice has no second surface to close the solid, so the same kind of question
    // follows as for a lone model. With two or more, answer is not read.
    if (chosen.size() == 1) {
      answer = AskYesNoCancel(10796);
      if (answer == platform::kMbResCancel) return;
    }
  }
  for (const workspace::MeshPtr& m : chosen) {
    if (!m->Tr || m->Tr->TriangleCount() == 0) {
      host.MessageBox(GetLangString(10810), platform::kMbCritical, GetLangString(10790));
      return;
    }
  }
  if (chosen.empty()) return;

  PointerScope pointer;
  std::vector<Surface> surfaces;
  for (const workspace::MeshPtr& m : chosen) surfaces.push_back({m->Tr, m->pt});
  if (surfaces.size() == 1) {
    // The setting is an elevation for the plane but a drop for the moved copy. With 100, Yes puts
    // the bottom at 100, while No puts a point at 130 down to 30.
    const double ref = Setting(d, "TriRifVol");
    Surface lower;
    if (answer == platform::kMbResYes) {
      const workspace::DrawingExtentsRecord& e = d.DrawingExtents;
      lower.pt = std::make_shared<terrain::PointList>();
      for (auto [x, y] : {std::pair{e.xMin, e.yMin}, {e.xMax, e.yMin}, {e.xMax, e.yMax}, {e.xMin, e.yMax}}) {
        lower.pt->AddVertex(x, y, ref);
      }
      // The triangulator gets a copy, and lower.pt keeps the four corners that Drape reads later.
      std::shared_ptr<terrain::PointList> corners = lower.pt->Clone();
      d.Triangulator->Initialise(*corners, nullptr);
      lower.tr = std::shared_ptr<terrain::TriangleMesh>(d.Triangulator->GetTriangleMesh());
      if (lower.tr) d.SetTrColors(*lower.tr);
    } else {
      // Cloned first, since Translate would otherwise lower the user's model itself.
      lower.tr = std::shared_ptr<terrain::TriangleMesh>(surfaces[0].tr->Clone());
      lower.tr->Translate(0, 0, -ref);
      lower.pt = surfaces[0].pt ? surfaces[0].pt->Clone() : std::make_shared<terrain::PointList>();
      lower.pt->Translate(0, 0, -ref);
    }
    if (!lower.tr) return;
    surfaces.push_back(lower);
  }

  // Every surface is checked before anything is made: the top and the bottom are
  // draped on their own, and the walls meet the surfaces between them at the same vertices.
  std::vector<std::shared_ptr<terrain::PointList>> hulls(surfaces.size());
  // hulls[k] belongs to surfaces[k]. Stopping here leaves the model collection as it was.
  for (std::size_t k = 0; k < surfaces.size(); ++k) {
    const std::int32_t off = DrapeHull(*surfaces[k].tr, *polygon, hulls[k]);
    if (off == 0) continue;
    // The plane under a single model has no name of its own.
    const std::string name = k < chosen.size() ? " \"" + chosen[k]->Name + "\"" : "";
    host.MessageBox(GetLangString(11436) + " " + std::to_string(off) + " " + GetLangString(11437) + name + ", " +
                        GetLangString(11438),
                    platform::kMbCritical, GetLangString(10790));
    return;
  }

  auto result = std::make_shared<terrain::TriangleMesh>();
  // Neighbours form the pairs. Three surfaces give two: the first pair makes the top, the second
  // the bottom, and both make walls. Two surfaces give one pair that makes all three parts.
  const std::size_t pairs = surfaces.size() - 1;
  for (std::size_t j = 1; j <= pairs; ++j) {
    const Surface& upper = surfaces[j - 1];
    const Surface& lower = surfaces[j];
    std::shared_ptr<terrain::TriangleMesh> top = j == 1 ? Drape(d, upper, hulls[j - 1]) : nullptr;
    std::shared_ptr<terrain::TriangleMesh> bottom = j == pairs ? Drape(d, lower, hulls[j]) : nullptr;
    std::shared_ptr<terrain::TriangleMesh> walls(upper.tr->ExtrudeOnMesh(0, lower.tr.get(), polygon.get()));
    MergeAsGroup(*result, top);
    MergeAsGroup(*result, walls);
    MergeAsGroup(*result, bottom);
  }

  auto model = std::make_shared<workspace::Mesh>();
  model->Name = d.NewMeshName("Sec 3D");
  result->Reindex();
  result->SetEdgeColor(kPalette7);
  d.SetTrColors(*result);
  program::SelectLayer("TRI");
  result->SetClassProperty("Layer", base::Variant(program::CurrentLayer.Caption));
  result->SetClassProperty("LayerVisible",
                           base::Variant(static_cast<std::int16_t>(program::CurrentLayer.Visible ? 1 : 0)));
  model->Tr = std::move(result);
  // The snapshot must precede the push, so that Undo returns to a collection without the new
  // model. When it returns false the finished mesh is dropped and the collection stays unchanged.
  if (!d.Undo_Add()) return;
  d.MeshCollection.push_back(model);
  d.RefreshMeshList();
  Graf.Redraw();
}

void InstallSection3D(drawing_window::GrafWindow& Graf) {
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("MakeSection3D", [g] { MakeSection3D(*g); });
}

}  // namespace mdv::commands
