#include "program/commands/model_merge.h"

#include <memory>
#include <string>

#include "base/text_case.h"
#include "platform/host.h"
#include "program/commands/excavation.h"
#include "program/commands/model_chooser.h"
#include "program/commands/volumes.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/string_table.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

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
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    // Names compare as text, without regard to case: "Rilievo" is the active "RILIEVO".
    if (!m || !m->Selected || base::EqualsNoCase(m->Name, active.Name)) continue;
    if (m->Tr) {
      active.Tr->MergeTriangleMesh(m->Tr.get(), true);
      KeepVerticalWallsMark(*m->Tr, *active.Tr);
    }
    if (m->pt) active.pt->MergePointList(*m->pt);
  }
  active.Tr->Reindex();
  d.SetTrColors(*active.Tr);
  Graf.Redraw();
}

}  // namespace mdv::commands
