#pragma once
// The point import: the import dialog, then the chosen file read into the active
// model's points with the request's format (or handed to the DXF importers).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/commands/import_formats.h"

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class PointList;
}

namespace mdv::commands {

using drawing_window::GrafWindow;

void Importa(GrafWindow& Graf);
// Reads ImportRequest's file into the active model's points (undo snapshot first).
void ImportaFromASCII(GrafWindow& Graf);

// The reading itself: every record of `text` (the whole file) appended to `points` with
// `format`; `progress` is called with the characters read so far, at most once per
// hundredth of `text`. Answers the number of points added. A fixed-column format reads
// one record a line, each field from its 1-based start character for its length,
// blanks around it dropped.
struct ImportLayer {
  std::string Name;
  bool Visible = false;
  bool Locked = false;
};
std::int32_t ReadSurveyText(std::string_view text, const ImportFormat& format,
                            const ImportLayer& layer, terrain::PointList& points,
                            const std::function<void(double done)>& progress = {});

}  // namespace mdv::commands
