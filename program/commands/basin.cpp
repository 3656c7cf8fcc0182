#include "program/commands/basin.h"

#include <memory>
#include <string>

#include "base/error.h"
#include "base/text_records.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/number_format.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::commands {

namespace {

void Records(base::TextRecordWriter& out, const char* tag, const terrain::PointList& list) {
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    double x = 0, y = 0, z = 0;
    list.GetPoint(i, x, y, z);
    out.Field(std::string_view(tag));
    out.Field(std::string_view(std::to_string(i)));
    out.Field(std::string_view(CStr1(x)));
    out.Field(std::string_view(CStr1(y)));
    out.Field(std::string_view(CStr1(z)));
    out.EndRecord();
  }
}

bool IsArrow(const terrain::PointList& list) {
  try {
    const base::Variant v = list.ClassProperty("arr");
    return !v.IsEmpty() && v.ToDouble() == 2;
  } catch (const base::Error&) {
    return false;
  }
}

}  // namespace

bool RemoveVectorArrows(workspace::Document& d) {
  const std::size_t before = d.DrawingObjects.size();
  std::erase_if(d.DrawingObjects, [](const workspace::DrawingObject& o) {
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    return list != nullptr && *list && IsArrow(**list);
  });
  return d.DrawingObjects.size() != before;
}

void DeleteVectorMap(drawing_window::GrafWindow& Graf) {
  RemoveVectorArrows(Graf.doc());
  Graf.Redraw();
}

void ElaboraBacino(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  DeleteVectorMap(Graf);
  std::shared_ptr<terrain::PointList> polygon, river;
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    if (list == nullptr || !*list) continue;
    if (!polygon && (*list)->Model == terrain::tdPolygon) polygon = (*list)->Clone();
    if (!river && (*list)->Model == terrain::tdPolyline) river = (*list)->Clone();
  }
  if (!polygon) return;
  platform::FileDialogRequest request;
  request.filter = "Text files (*.txt)|*.txt";
  const platform::FileDialogResult chosen = platform::Host().SaveFileDialog(request);
  if (!chosen.accepted || chosen.path.empty()) return;
  base::TextRecordWriter out;
  if (d.ActiveMesh && d.ActiveMesh->pt) Records(out, "VQ", *d.ActiveMesh->pt);
  Records(out, "B", *polygon);
  if (river) Records(out, "VAP", *river);
  out.SaveToFile(chosen.path);
}

void InstallBasinCommands(drawing_window::GrafWindow& Graf) {
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("DeleteVectorMap", [g] { DeleteVectorMap(*g); });
  g->SetSeam("Graf.ElaboraBacino", [g] { ElaboraBacino(*g); });
}

}  // namespace mdv::commands
