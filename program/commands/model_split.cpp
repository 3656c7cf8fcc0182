/*
 * Splits the active model's TIN at a typed elevation into two new models, or rebuilds the active
 * model's points from its TIN. The split first goes through whatever can refuse it: the answer,
 * the TIN, the elevation range and the outlines. Only then does it take the undo snapshot. Both
 * parts next get the same colours, layer and vertical walls mark, and each is added to the
 * document's collection as a model of its own, while the active model stays the active one.
 */
#include "program/commands/model_split.h"

#include <memory>
#include <optional>
#include <string>

#include "base/collection.h"
#include "base/error.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/excavation.h"
#include "program/commands/tin_commands.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/number_text.h"
#include "program/services/string_table.h"
#include "program/services/typed_number.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

// Reads the global current layer, so SelectLayer("TRI") has to run first; otherwise the parts
// would carry whatever layer was current before.
void OnTriLayer(terrain::TriangleMesh& tin) {
  tin.SetClassProperty("Layer", base::Variant(program::CurrentLayer.Caption));
  tin.SetClassProperty("LayerVisible",
                       base::Variant(static_cast<std::int16_t>(program::CurrentLayer.Visible ? 1 : 0)));
}

}  // namespace

void DTM_Dividi(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  // Cancel or Esc ends the command; an empty answer confirmed with OK reads 0.
  const std::optional<std::string> answer = host.AskText(GetLangString(10361), "", "");
  if (!answer) return;
  const std::optional<double> typed =
      program::CheckedNumber(GetLangString(10361), *answer, program::TypedKind::kElevation);
  if (!typed) return;
  const double z = *typed;
  const bool has_tin = d.ActiveMesh && d.ActiveMesh->Tr && d.ActiveMesh->Tr->TriangleCount() > 0;
  // Without triangles there is nothing to split, whatever the elevation.
  if (!has_tin) {
    host.MessageBox(GetLangString(12903, "The survey has no TIN: triangulate it before splitting it at an elevation."),
                    platform::kMbInformation, GetLangString(10363));
    return;
  }
  // The limits themselves are refused: with extents from 10 to 50, both 10 and 50 stop here and
  // 10.01 passes. Because the whole condition is negated, a value that compares false with
  // everything is refused too.
  if (!(z > d.DrawingExtents.zMin && z < d.DrawingExtents.zMax)) {
    host.MessageBox(GetLangString(10362), platform::kMbInformation, GetLangString(10363));
    return;
  }
  const std::shared_ptr<base::Collection> constraints = SurveyConstraints(d);
  // The parts are triangulated with the outlines: one drawn off the TIN must not pull
  // them down to 0 either.
  if (!ConstraintsHaveElevations(Graf, *constraints, *d.ActiveMesh->Tr->GetPointList())) return;
  // Taken once nothing refuses the split: a refusal leaves no empty undo step.
  if (!d.Undo_Add()) return;
  std::unique_ptr<terrain::TriangleMesh> lower, upper;
  d.ActiveMesh->Tr->HorizontalSplit(z, lower, upper, constraints.get());
  // A side the split leaves null becomes an empty TIN, since the steps below dereference both
  // parts; two models are added even then.
  if (!lower) lower = std::make_unique<terrain::TriangleMesh>();
  if (!upper) upper = std::make_unique<terrain::TriangleMesh>();
  d.SetTrColors(*lower);
  d.SetTrColors(*upper);
  program::SelectLayer("TRI");
  OnTriLayer(*lower);
  OnTriLayer(*upper);
  KeepVerticalWallsMark(*d.ActiveMesh->Tr, *lower);
  KeepVerticalWallsMark(*d.ActiveMesh->Tr, *upper);
  const std::string base_name = d.ActiveMesh->Name;
  // The address of the local pointer tells the parts apart: &lower takes string 10212, the other
  // 10213. The first model is already in the collection when the second asks for its name. Moving
  // the part out leaves its pointer null, so neither may be used after this loop.
  for (auto* part : {&lower, &upper}) {
    auto model = std::make_shared<workspace::Mesh>();
    model->Name = d.NewMeshName(base_name + GetLangString(part == &lower ? 10212 : 10213));
    model->Tr = std::shared_ptr<terrain::TriangleMesh>(std::move(*part));
    d.MeshCollection.push_back(model);
  }
  d.RefreshMeshList();
  host.MessageBox(GetLangString(10364), platform::kMbOkOnly, "Mendrova");
}

void CatturaPunti(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  if (!d.Undo_Add()) return;
  if (!d.ActiveMesh) return;
  platform::Host().SetCursor(platform::Cursor::kHourglass);
  Graf.SetPanel(2, GetLangString(10373), 0, 0);
  std::shared_ptr<terrain::PointList> points;
  if (d.ActiveMesh->Tr) points = std::shared_ptr<terrain::PointList>(d.ActiveMesh->Tr->GetPointList());
  // Without a TIN the list is empty, and it still replaces the model's points below.
  if (!points) points = std::make_shared<terrain::PointList>();
  const std::string layer = GetLangString(10192);
  bool visible = false, locked = false;
  program::LayerFlags(layer, visible, locked);
  const base::Variant v(static_cast<std::int16_t>(visible ? 1 : 0));
  const base::Variant k(static_cast<std::int16_t>(locked ? 1 : 0));
  const base::Variant layer_name(layer);
  // Points count from 1 and are named by position, so the third becomes "3". The layer's flags
  // were read once above because the points share one layer.
  for (std::int32_t i = 1; i <= points->Count(); ++i) {
    points->PointProperty(i, "Type", base::Variant(std::int16_t{0}));
    points->PointProperty(i, "Name", base::Variant(std::to_string(i)));
    points->PointProperty(i, "Layer", layer_name);
    points->PointProperty(i, "LayerVisible", v);
    points->PointProperty(i, "LayerLocked", k);
  }
  d.ActiveMesh->pt = points;
  Graf.SetPanel(2, "", 0, 0);
  Graf.Redraw();
  platform::Host().SetCursor(platform::Cursor::kDefault);
}

}  // namespace mdv::commands
