#include "program/commands/basin.h"

#include <algorithm>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/text_records.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/number_format.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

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

bool IsArrowObject(const workspace::DrawingObject& o) {
  const auto* list = std::get_if<workspace::PointListPtr>(&o);
  return list != nullptr && *list && IsArrow(**list);
}

}  // namespace

bool RemoveVectorArrows(workspace::Document& d) {
  const std::size_t before = d.DrawingObjects.size();
  std::erase_if(d.DrawingObjects, IsArrowObject);
  return d.DrawingObjects.size() != before;
}

void DeleteVectorMap(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  // Its own undo step, taken only when there are arrows to remove: Undo right after it
  // brings the arrows back (without one it took back the step before, the vector map's).
  if (std::none_of(d.DrawingObjects.begin(), d.DrawingObjects.end(), IsArrowObject)) return;
  if (!d.Undo_Add()) return;
  RemoveVectorArrows(d);
  Graf.Redraw();
}

// The catchment file: the survey points, the basin (the first polygon) and the
// watercourse (the first polyline that is no vector-map arrow). The arrows stay in the
// drawing: they had been deleted without a word, only so that none was taken for the
// watercourse. With a section shown, the points are those of the first survey. What
// was written, and what was not there to write, is said at the end.
void ElaboraBacino(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  std::shared_ptr<terrain::PointList> polygon, river;
  std::size_t polygon_at = 0, river_at = 0, at = 0;
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    ++at;
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    if (list == nullptr || !*list) continue;
    if (!polygon && (*list)->Model == terrain::tdPolygon) polygon = (*list)->Clone(), polygon_at = at;
    if (!river && (*list)->Model == terrain::tdPolyline && !IsArrow(**list)) {
      river = (*list)->Clone(), river_at = at;
    }
  }
  if (!polygon) {
    host.MessageBox(GetLangString(14059, "The catchment export writes the basin drawn as a polygon, and the "
                                         "drawing has none: draw the basin's outline as a polygon first."),
                    platform::kMbInformation, "Mendrova");
    return;
  }
  const workspace::MeshPtr survey = ShownOrFirstSurvey(d);
  platform::FileDialogRequest request;
  request.filter = "Text files (*.txt)|*.txt";
  const platform::FileDialogResult chosen = host.SaveFileDialog(request);
  if (!chosen.accepted || chosen.path.empty()) return;
  base::TextRecordWriter out;
  const std::int32_t points = survey && survey->pt ? survey->pt->Count() : 0;
  if (points > 0) Records(out, "VQ", *survey->pt);
  Records(out, "B", *polygon);
  if (river) Records(out, "VAP", *river);
  out.SaveToFile(chosen.path);
  std::string said = GetLangString(14051, "Catchment written to") + " " + chosen.path + "\r\n\r\n";
  if (points > 0) {
    said += std::to_string(points) + " " + GetLangString(14052, "survey points of") + " \"" + survey->Name + "\"";
  } else {
    said += GetLangString(14053, "No survey points: the survey has none. Make the survey that holds them the "
                                 "active model and export again.");
  }
  said += "\r\n" + GetLangString(14054, "Basin: the polygon, drawing object") + " " + std::to_string(polygon_at) + ", " +
          std::to_string(polygon->Count()) + " " + GetLangString(14055, "vertices");
  if (river) {
    said += "\r\n" + GetLangString(14056, "Watercourse: the first polyline, drawing object") + " " +
            std::to_string(river_at) + ", " + std::to_string(river->Count()) + " " + GetLangString(14055, "vertices");
  } else {
    said += "\r\n" + GetLangString(14057, "No watercourse: the drawing has no polyline.");
  }
  host.MessageBox(said, points > 0 ? platform::kMbInformation : platform::kMbExclamation, "Mendrova");
}

void InstallBasinCommands(drawing_window::GrafWindow& Graf) {
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("DeleteVectorMap", [g] { DeleteVectorMap(*g); });
  g->SetSeam("Graf.ElaboraBacino", [g] { ElaboraBacino(*g); });
}

}  // namespace mdv::commands
