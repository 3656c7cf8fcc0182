/*
 * Writes section models and the active TIN as text for other programs. The save dialog's filter
 * picks the path: the TIN goes to the chosen file, while sections go to one file each, named after
 * the chosen path and the model. For sections, the list of indexes is worked out first, the
 * resulting names are put to the user, and only then is each file built in memory and written.
 * Installing also hooks the document's save-as handler, which shares the section path.
 */
#include "program/commands/section_exports.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/text_case.h"
#include "base/text_records.h"
#include "platform/host.h"
#include "program/drawing_window/graf_window.h"
#include "program/workspace/document.h"
#include "program/commands/command_helpers.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/terrain_types.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

// A list's block as the library writes it, through a private scratch file.
std::string ObjectBlock(const terrain::PointList& list, double sx, double sy) {
  // mkstemp needs the six X at the end and overwrites them in place, so from here on pattern holds
  // the real file name. The descriptor is closed at once because EsportaTxt is given a name, not a
  // descriptor.
  std::string pattern = (std::filesystem::temp_directory_path() / "mdv-secobj-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw base::Error(base::kErrFileNotFound);
  ::close(fd);
  std::string bytes;
  try {
    list.EsportaTxt(pattern, sx, sy);
    bytes = base::ReadFileBytes(pattern);
  } catch (...) {
    // The scratch file is removed on failure too, and the error still reaches the caller.
    std::filesystem::remove(pattern);
    throw;
  }
  std::filesystem::remove(pattern);
  return bytes;
}

}  // namespace

std::string SectionFileName(const std::string& FileName, const std::string& SectionName) {
  std::filesystem::path p(FileName);
  // Only the last extension goes and the folder stays: "survey.txt" with section "Sec #1" becomes
  // "survey_Sec #1.sec".
  p.replace_extension();
  return p.string() + "_" + SectionName + ".sec";
}

void SalvaSezione(workspace::Document& d, std::size_t index, const std::string& FileName) {
  // An index past the end writes nothing.
  if (index >= d.MeshCollection.size()) return;
  const workspace::Mesh& m = *d.MeshCollection[index];
  base::TextRecordWriter out;
  out.Field(std::string_view(m.Name));
  out.Field(std::string_view("0"));
  out.Field(std::string_view("0"));
  out.EndRecord();
  std::string bytes = out.Take();
  double progressive = 0;
  for (const workspace::ViewSez::Vertex& v : m.sec.Vertices) {
    // DistPlan is the distance from the vertex before, so the file gets the running sum: steps of
    // 0, 5 and 7 are written as 0, 5 and 12.
    progressive += v.DistPlan;
    base::TextRecordWriter row;
    row.Field(std::string_view("VERTEXSEC"));
    row.Field(std::string_view(PreciseText(progressive)));
    row.Field(std::string_view(PreciseText(v.Z)));
    row.EndRecord();
    bytes += row.Take();
  }
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    if (list == nullptr || !*list) continue;
    // A list belongs to the section when its Tag is the model's name, whatever the case.
    if (!base::EqualsNoCase(VariantText((*list)->Tag), m.Name)) continue;
    bytes += ObjectBlock(**list, m.sec.ScaX, m.sec.ScaY);
  }
  // Written last, once all blocks are in memory, so an error in ObjectBlock leaves the existing
  // file alone.
  base::WriteFileAtomic(SectionFileName(FileName, m.Name), bytes);
}

std::vector<std::size_t> SectionsToSave(const workspace::Document& d) {
  const std::string shown = ListedModel(d);
  // The all-sections entry, "ALL SEC", is recognised by the word in it and not by an exact match.
  const bool all = base::FoldCase(shown).find("all") != std::string::npos;
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < d.MeshCollection.size(); ++i) {
    const workspace::Mesh& m = *d.MeshCollection[i];
    if (m.IsSection() && (all || base::EqualsNoCase(m.Name, shown))) chosen.push_back(i);
  }
  return chosen;
}

std::size_t SalvaSezioni(workspace::Document& d, const std::string& FileName) {
  const std::vector<std::size_t> chosen = SectionsToSave(d);
  // The indexes hold through the loop because SalvaSezione adds and removes no models. An error
  // ends the loop, and files written before it stay.
  for (const std::size_t i : chosen) SalvaSezione(d, i, FileName);
  return chosen.size();
}

std::optional<std::size_t> SalvaSezioniAsked(workspace::Document& d, const std::string& FileName,
                                             const std::string& title) {
  // The dialog asked about the name typed, which is not a file written here.
  std::vector<std::string> files;
  // The same selection and naming functions serve the question and the writing, so the names asked
  // about are the ones written. Change them together.
  for (const std::size_t i : SectionsToSave(d))
    files.push_back(SectionFileName(FileName, d.MeshCollection[i]->Name));
  if (!platform::ReplaceAllowed(files, title)) return std::nullopt;
  return SalvaSezioni(d, FileName);
}

void ExportTin3DText(workspace::Document& d, const std::string& FileName) {
  if (FileName.empty() || !d.ActiveMesh || !d.ActiveMesh->Tr) return;
  const terrain::TriangleMesh& tin = *d.ActiveMesh->Tr;
  base::TextRecordWriter out;
  // Triangles are numbered from 1, so the count itself is a valid index.
  for (std::int32_t i = 1; i <= tin.TriangleCount(); ++i) {
    double c[9] = {};
    tin.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    for (double v : c) out.Field(v);
    out.EndRecord();
  }
  std::shared_ptr<terrain::PointList> polygon;
  // The loop runs to the end on purpose of the result: a later polygon replaces an earlier one.
  for (const workspace::DrawingObject& o : d.DrawingObjects) {
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    if (list != nullptr && *list && (*list)->Model == terrain::tdPolygon) polygon = *list;
  }
  if (polygon && polygon->Count() >= 5) {
    out.Field(std::string_view("<POLYGON>"));
    out.EndRecord();
    for (std::int32_t i = 1; i <= polygon->Count(); ++i) {
      double x = 0, y = 0, z = 0;
      polygon->GetPoint(i, x, y, z);
      out.Field(x);
      out.Field(y);
      out.Field(z);
      out.EndRecord();
    }
  }
  out.SaveToFile(FileName);
}

void EsportaAltrisoftwarequorvex(drawing_window::GrafWindow& Graf) {
  platform::FileDialogRequest request;
  request.filter = "Section (*.sec)|*.sec|3D text (*.txt)|*.txt";
  const platform::FileDialogResult chosen = platform::Host().SaveFileDialog(request);
  if (!chosen.accepted || chosen.path.empty()) return;
  // The index counts the filter's pairs from 1, so 2 is the 3D text entry. Reordering the filter
  // string means changing this test.
  if (chosen.filter_index == 2) {
    ExportTin3DText(Graf.doc(), chosen.path);
    return;
  }
  workspace::Document& d = Graf.doc();
  const std::string title = program::GetLangString(10856);
  const std::optional<std::size_t> written = SalvaSezioniAsked(d, chosen.path, title);
  // An empty result means the user refused the replacement and needs no message. Only a count of
  // zero goes on.
  if (!written || *written > 0) return;
  // No file written: say why, or the user looks for files that were never made.
  bool any = false;
  // Tells apart sections that exist but do not match the listed name (11856) from a document with
  // no section at all (11855).
  for (const workspace::MeshPtr& m : d.MeshCollection) any = any || m->IsSection();
  platform::Host().MessageBox(program::GetLangString(any ? 11856 : 11855), platform::kMbInformation, title);
}

void InstallSectionExports(drawing_window::GrafWindow& Graf) {
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("Graf.EsportaAltrisoftwarequorvex", [g] { EsportaAltrisoftwarequorvex(*g); });
  workspace::Document& d = g->doc();
  // The earlier handler is copied before the assignment replaces it, and filters other than 2 are
  // still passed to it.
  auto before = d.OnSaveAsOther;
  d.OnSaveAsOther = [&d, before](int filter, const std::string& path) {
    if (filter == 2) {
      SalvaSezioniAsked(d, path, d.AppTitle);
    } else if (before) {
      before(filter, path);
    }
  };
}

}  // namespace mdv::commands
