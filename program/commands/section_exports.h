#pragma once
// Text files for other programs: the section files (*.sec), one per section model, and
// the 3D text file of the active TIN.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mdv::drawing_window {
class GrafWindow;
}
namespace mdv::workspace {
class Document;
}

namespace mdv::commands {

// "<FileName less its extension>_<section name>.sec".
std::string SectionFileName(const std::string& FileName, const std::string& SectionName);
// The sections the ribbon's model list names: all of them for the all-sections entry,
// else those of the shown name. Each file is replaced whole or left as it was. Returns
// how many section files were written.
std::size_t SalvaSezioni(workspace::Document& d, const std::string& FileName);
// The indexes in the model collection of the sections SalvaSezioni writes, in its order.
std::vector<std::size_t> SectionsToSave(const workspace::Document& d);
// SalvaSezioni once the files it would replace are allowed: one question names those
// that exist (`title` on the box). Nothing is written on No, and nothing is returned.
std::optional<std::size_t> SalvaSezioniAsked(workspace::Document& d, const std::string& FileName,
                                             const std::string& title);
// The file of the section model at 0-based `index` of the model collection.
void SalvaSezione(workspace::Document& d, std::size_t index, const std::string& FileName);
// One record per triangle of the active TIN (nine numbers), then the last polygon
// object's vertices under "<POLYGON>" when it has at least five.
void ExportTin3DText(workspace::Document& d, const std::string& FileName);
// Asks for a file: type 1 the section files (asking before any is replaced), type 2 the
// TIN text file. Sections asked
// for where none would be written are said, not passed over.
void EsportaAltrisoftwarequorvex(drawing_window::GrafWindow& Graf);

void InstallSectionExports(drawing_window::GrafWindow& Graf);

}  // namespace mdv::commands
