#pragma once
// Reading a DXF file's POINT and LINE entities (or, through the pooled reader, the
// point and polyline records of chosen layers) into the active model's points and
// polyline drawing objects.

#include <cstdint>

namespace mdv::drawing_window {
class GrafWindow;
}

namespace mdv::commands {

// The file of the import request. A file out of step (a group code that is no number,
// an entity name without a letter) is read up to that line, the entity it broke left
// out, and the report names the line; other unreadable groups are reported once and
// passed over.
void ImportFromDXF(drawing_window::GrafWindow& Graf);
// The file read whole by the pooled reader; the layers chosen in FFiltroDXF (none:
// all) give their polylines as polyline objects and their points as survey points
// named after their record.
void ImportFromDxf2(drawing_window::GrafWindow& Graf);
// The points the arcs of one pooled import may add (the loader's bound; tests lower it).
extern std::int64_t DxfImportArcPointLimit;
void InstallDxfImport(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
