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

// Reads the file; when it gives a point, empties the undo history and the drawing and
// gives the points to the new model; with fewer than three it stops there (no extents,
// no redraw). A file that gives no point, or cannot be read, is said and leaves the
// project as it was: the answer is then false.
bool importa_srtm(drawing_window::GrafWindow& Graf, const std::string& FileName);

void InstallElevationText(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
