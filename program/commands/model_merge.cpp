#include "program/commands/model_merge.h"

#include <memory>
#include <string>
#include <vector>

#include "base/text_case.h"
#include "platform/host.h"
#include "program/commands/command_helpers.h"
#include "program/commands/excavation.h"
#include "program/commands/import_ascii.h"
#include "program/commands/model_chooser.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/string_table.h"
#include "program/workspace/point_names.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

// The points of `from` appended to `to` after its first `before` come with their
// properties, and with a name no point of `to` holds: a held one (or none) takes a
// number as the import gives it. Each renamed point counts in `renamed`, the first
// listed in `lines`.
void KeepMergedPoints(const terrain::PointList& from, const std::string& survey, terrain::PointList& to,
                      std::int32_t before, workspace::ImportNames& names, std::int64_t& renamed,
                      std::vector<std::string>& lines) {
  for (std::int32_t i = 1; before + i <= to.Count(); ++i) {
    const std::int32_t at = before + i;
    CopyPointProperties(from, i, to, at);
    const std::string name = VariantText(to.PointProperty(at, "Name"));
    const workspace::ImportNames::Given given = names.Give(name, i);
    if (given.kept) continue;
    to.PointProperty(at, "Name", base::Variant(std::to_string(given.number)));
    if (!given.renamed) continue;
    if (static_cast<std::size_t>(renamed++) < ImportReport::kReportedLines)
      lines.push_back(RenamingLine(survey, name, given.number));
  }
}

}  // namespace

void DTM_Unisci(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  platform::HostServices& host = platform::Host();
  if (!d.ActiveMesh) return;
  DtmChooserCancelled = false;
  ShowModelChooser(d.MeshCollection, program::GetLangString(10365));
  if (DtmChooserCancelled) return;
  if (host.MessageBox(program::GetLangString(10366), platform::kMbYesNo,
                      program::GetLangString(10367)) != platform::kMbResYes)
    return;
  if (!d.Undo_Add()) return;
  workspace::Mesh& active = *d.ActiveMesh;
  if (!active.Tr) active.Tr = std::make_shared<terrain::TriangleMesh>();
  if (!active.pt) active.pt = std::make_shared<terrain::PointList>();
  // One name, one place: the merged points beside the survey's own, as an import adds.
  workspace::ImportNames names(*active.pt, active.pt->Count());
  std::int64_t renamed = 0;
  std::vector<std::string> lines;
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    // Names compare as text, without regard to case: "Rilievo" is the active "RILIEVO".
    if (!m || !m->Selected || base::EqualsNoCase(m->Name, active.Name)) continue;
    if (m->Tr) {
      active.Tr->MergeTriangleMesh(m->Tr.get(), true);
      KeepVerticalWallsMark(*m->Tr, *active.Tr);
    }
    const std::int32_t before = active.pt->Count();
    if (m->pt && active.pt->MergePointList(*m->pt))
      KeepMergedPoints(*m->pt, m->Name, *active.pt, before, names, renamed, lines);
  }
  active.Tr->Reindex();
  d.SetTrColors(*active.Tr);
  Graf.Redraw();
  if (renamed > 0) {
    host.MessageBox(
        RenamingsText(renamed,
                      renamed == 1 ? program::GetLangString(17183, "point of the merged surveys took a new name: "
                                                                   "another point of the survey holds its own:")
                                   : program::GetLangString(17184, "points of the merged surveys took a new name: "
                                                                   "other points of the survey hold theirs:"),
                      lines),
        platform::kMbExclamation, program::GetLangString(10367));
  }
}

}  // namespace mdv::commands
