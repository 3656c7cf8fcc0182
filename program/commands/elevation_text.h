#pragma once
// The elevation text import: a file of x;y;z lines read into a new, empty drawing (the
// project "open" dialog's two elevation-text file types).

#include <cstdint>
#include <string>
#include <string_view>

#include "program/commands/import_ascii.h"

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::terrain {
class PointList;
}

namespace mdv::commands {

// Every line of `text` that splits at ";" into exactly three parts becomes a point (the
// parts read with "," or "." as decimal point, as typed numbers are); other lines are
// skipped. Point n gets "Name" n and the layer's "Layer", "LayerVisible" and
// "LayerLocked". A CR before the line's end belongs to no field. Answers the points added.
std::int32_t ReadElevationText(std::string_view text, const ImportLayer& layer, terrain::PointList& points);

// Empties the undo history and the drawing, then reads the file into the new model's
// points; with fewer than three points it stops there (the drawing stays empty of them).
// A file that cannot be read counts as one without points.
void importa_srtm(drawing_window::GrafWindow& Graf, const std::string& FileName);

void InstallElevationText(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
