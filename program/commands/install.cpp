/*
 * Connects the commands to the drawing window by storing callbacks under seam names, some here and
 * others through the Install functions of the command groups. The window then reaches a command by
 * name without depending on its code. The print dialog and the colour picker are set by free
 * functions instead of on the window. The model manager also hooks into the document's model-list
 * callback, so that an open manager follows changes.
 */
#include "program/commands/install.h"

#include <memory>
#include <utility>

#include "program/commands/basin.h"
#include "program/commands/compare.h"
#include "program/commands/data_browser.h"
#include "program/commands/dxf_import.h"
#include "program/commands/elevation_text.h"
#include "program/commands/excavation.h"
#include "program/commands/import_ascii.h"
#include "program/commands/info_table.h"
#include "program/commands/iso_zones.h"
#include "program/commands/labels.h"
#include "program/commands/layer_commands.h"
#include "program/commands/measurements.h"
#include "program/commands/model_checks.h"
#include "program/commands/model_chooser.h"
#include "program/commands/model_groups.h"
#include "program/commands/model_merge.h"
#include "program/commands/model_split.h"
#include "program/commands/point_input.h"
#include "program/commands/palette.h"
#include "program/commands/point_tools.h"
#include "program/commands/raster_import.h"
#include "program/commands/print_dialog.h"
#include "program/commands/section3d.h"
#include "program/commands/section_exports.h"
#include "program/commands/sections.h"
#include "program/commands/surfaces.h"
#include "program/commands/text_dialog.h"
#include "program/commands/volumes.h"
#include "program/commands/tin_commands.h"
#include "program/commands/translate.h"
#include "platform/host.h"
#include "program/drawing_window/graf_window.h"
#include "program/drawing_window/printing.h"
#include "program/workspace/document.h"
#include "terrain/model/point_list.h"

namespace mdv::commands {

namespace {

// The web map's request, as the window keeps it, in the import's own record.
ImportFormat FromWindowRecord(const drawing_window::ImportFormatRecord& r) {
  ImportFormat f;
  f.FileName = r.FileName;
  f.FormatName = r.FormatName;
  f.Extension = r.Extension;
  f.Kind = static_cast<std::int16_t>(r.Kind);
  f.Separator = r.Separator;
  // The window's record carries names only, so start and length are 0; that suits separated
  // fields, not fixed columns.
  for (const std::string& name : r.Columns) f.Columns.push_back({name, 0, 0});
  f.ColumnCount = r.ColumnCount;
  f.SkipLines = r.SkipLines;
  // Turns the bool into the stored convention, -1 for one record per line and 0 for several.
  f.CrFlag = r.CR ? -1 : 0;
  return f;
}

}  // namespace

void InstallCommands(drawing_window::GrafWindow& Graf) {
  // The callbacks copy this pointer and run long after this function returns, so the window must
  // outlive the seams that hold it.
  drawing_window::GrafWindow* g = &Graf;
  g->SetSeam("Graf.Importa", [g] { Importa(*g); });
  g->SetSeam("Graf.ImportaFromASCII", [g] {
    // The request has to be filled before the call, because the import takes its file and format
    // from the global ImportRequest.
    ImportRequest = FromWindowRecord(g->ImportFormat);
    ImportaTextFile(*g);
  });
  g->SetSeam("Graf.Triangulate", [g] { Triangulate(*g); });
  g->SetSeam("Graf.DecimaPunti", [g] { DecimaPunti(*g); });
  g->SetSeam("Graf.InterpolateLevels", [g] { InterpolateLevels(*g); });
  g->SetSeam("Graf.IsoZonePaint", [g] { IsoZonePaint(*g); });
  g->SetSeam("Graf.ConvertiISOLINE", [g] { ConvertiISOLINE(*g); });
  g->SetSeam("Graf.UpdateLayerObjects", [g] { UpdateLayerObjects(*g); });
  g->SetSeam("Graf.SelAllLayer", [g] { SelAllLayer(*g); });
  g->SetSeam("Graf.DTM_Dividi", [g] { DTM_Dividi(*g); });
  g->SetSeam("Graf.CatturaPunti", [g] { CatturaPunti(*g); });
  g->SetSeam("Graf.DTM_Unisci", [g] { DTM_Unisci(*g); });
  g->SetSeam("Graf.CheckDup", [g] { CheckDup(*g); });
  g->SetSeam("Graf.VerificaVincoli", [g] { VerificaVincoli(*g); });
  g->SetSeam("Graf.RemoveExternalTriangles", [g] { RemoveExternalTriangles(*g); });
  g->SetSeam("OpenDataBrowser", [g] { OpenDataBrowser(*g); });
  g->SetSeam("ShowDistance", [g] { ShowDistance(*g); });
  g->SetSeam("ShowPolyInfo", [g] { ShowPolyInfo(*g); });
  drawing_window::SetPrintDialog([] { return ShowPrintDialog(); });
  g->SetSeam("frmLayers", [g] {
    // A new form is built for each call and destroyed when the modal window closes.
    frmLayers layers(g);
    platform::Host().ShowForm(layers, true);
  });
  InstallSectionCommands(Graf);
  InstallSectionExports(Graf);
  InstallVolumeCommands(Graf);
  InstallExcavationCommands(Graf);
  InstallDxfImport(Graf);
  InstallBasinCommands(Graf);
  InstallLabelCommands(Graf);
  InstallSection3D(Graf);
  InstallPointTools(Graf);
  InstallPointInput(Graf);
  InstallSurfaceCommands(Graf);
  InstallElevationText(Graf);
  InstallRasterImport(Graf);
  g->SetSeam("FText", [g] { ShowTextDialog(g->TextDialogObject); });
  // The table is read when the seam is called, not now, so a volume command must have filled
  // LastVolumeTable by then.
  g->SetSeam("fDett", [] { ShowVolumeTable(LastVolumeTable); });
  g->SetSeam("FTrasla.LoadDati", [g] { ShowTranslationDialog(*g); });
  InstallCompare(Graf);
  g->SetSeam("frmGroups.Load", [g] { ShowModelManager(g->doc()); });
  // The modeless manager lives as long as the window's seams, inside the document's life.
  auto manager = std::make_shared<std::unique_ptr<frmGroups>>();
  // The outer shared pointer keeps one slot alive across calls; the inner one starts empty and is
  // passed by reference, so the same slot serves every opening.
  g->SetSeam("frmGroups", [g, manager] { ShowModelManagerModeless(g->doc(), *manager); });
  // While it is shown it follows the project's models changed elsewhere (New survey,
  // Undo, Open): its list and counts are those of the models as they are.
  workspace::Document& d = g->doc();
  // The callback already installed is moved into the new one and still runs first; assigning
  // without it would lose its update. The weak pointer keeps the document from prolonging the
  // manager's life: once the seam lets go, lock() gives null. The further tests cover a manager
  // not yet created and one that is hidden.
  d.OnModelList = [ribbon = std::move(d.OnModelList), shown = std::weak_ptr(manager)] {
    if (ribbon) ribbon();
    if (const auto m = shown.lock(); m && *m && (*m)->Visible()) (*m)->Follow();
  };
  workspace::SetColourPicker(ShowPaletteAt);
  g->SetSeam("ChooseDTM", [g] {
    // Takes the prepared words and resets them in one step, so a heading or note applies to one
    // chooser and the next starts with the defaults.
    const DtmChooserWords words = std::exchange(NextDtmChooser, {});
    ShowModelChooser(g->doc().MeshCollection, words.heading, words.note);
  });
}

}  // namespace mdv::commands
