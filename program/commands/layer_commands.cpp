/*
 * Applies the chosen layer to the project and runs the form that edits the layer table. Objects
 * carry a layer's caption and their own copies of its flags, so both commands find them by
 * comparing captions without regard to case: one rewrites the copied flags, the other selects what
 * matches. The form lists program::LayerTable and remembers a row's caption, not its index; Delete
 * looks that caption up again. On the cut and fill layer, Delete first offers to clear the result
 * lines from the drawing, behind an undo snapshot.
 */
#include "program/commands/layer_commands.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/text_case.h"
#include "base/variant.h"
#include "platform/host.h"
#include "program/drawing_window/graf_window.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"
#include "program/workspace/document.h"
#include "program/workspace/line_marks.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

namespace mdv::commands {

namespace {

using program::GetLangString;

// CurrentLayerIndex counts from 1, so index 3 reads LayerTable[2]. An index of 0, or one past the
// end of the table, falls back to CurrentLayer. The result is a copy, so later changes to the
// table do not reach it.
program::LayerRecord ChosenLayer() {
  const std::int32_t i = program::CurrentLayerIndex;
  if (i >= 1 && static_cast<std::size_t>(i) <= program::LayerTable.size())
    return program::LayerTable[static_cast<std::size_t>(i - 1)];
  return program::CurrentLayer;
}

// An empty caption matches nothing; otherwise a current layer without a name would take in the
// objects whose layer text is empty.
bool Same(const base::Variant& v, const std::string& caption) {
  try {
    return !caption.empty() && base::EqualsNoCase(v.ToString(), caption);
  } catch (const base::Error&) {
    return false;  // an object, not a caption
  }
}

}  // namespace

void UpdateLayerObjects(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  const program::LayerRecord layer = ChosenLayer();
  const base::Variant v(static_cast<std::int16_t>(layer.Visible ? 1 : 0));
  const base::Variant k(static_cast<std::int16_t>(layer.Locked ? 1 : 0));
  for (const workspace::MeshPtr& m : d.MeshCollection) {
    if (!m) continue;
    if (m->pt) {
      terrain::PointList& pt = *m->pt;
      for (std::int32_t i = 1; i <= pt.Count(); ++i) {
        if (Same(pt.PointProperty(i, "Layer"), layer.Caption)) {
          pt.PointProperty(i, "LayerVisible", v);
          pt.PointProperty(i, "LayerLocked", k);
        }
        // A point names a second layer in SimbLay, matched apart from Layer. Only visibility
        // passes through it, so locking that layer does not lock the point on this account.
        if (Same(pt.PointProperty(i, "SimbLay"), layer.Caption)) pt.PointProperty(i, "SimbLayVis", v);
      }
    }
    if (m->Tr && Same(m->Tr->ClassProperty("Layer"), layer.Caption)) {
      m->Tr->SetClassProperty("LayerVisible", v);
      m->Tr->SetClassProperty("LayerLocked", k);
    }
  }
  for (workspace::DrawingObject& o : d.DrawingObjects) {
    // A point list keeps its layer as a class property, a cObj in plain fields, hence the two
    // branches. Null pointers of both kinds are skipped.
    if (auto* list = std::get_if<workspace::PointListPtr>(&o)) {
      if (*list && Same((*list)->ClassProperty("Layer"), layer.Caption)) {
        (*list)->ClassProperty("LayerVisible", v);
        (*list)->ClassProperty("LayerLocked", k);
      }
    } else if (auto& obj = std::get<std::shared_ptr<workspace::cObj>>(o);
               obj && base::EqualsNoCase(obj->Layer, layer.Caption)) {
      obj->LayerVisible = layer.Visible ? 1 : 0;
      obj->LayerLocked = layer.Locked ? 1 : 0;
    }
  }
}

// Adds to the present selection and clears nothing first. Points are taken from the active model
// alone, drawing objects from the whole document; the TIN is left out.
void SelAllLayer(drawing_window::GrafWindow& Graf) {
  workspace::Document& d = Graf.doc();
  const std::string caption = ChosenLayer().Caption;
  if (d.ActiveMesh && d.ActiveMesh->pt) {
    terrain::PointList& pt = *d.ActiveMesh->pt;
    for (std::int32_t i = 1; i <= pt.Count(); ++i) {
      if (Same(pt.PointProperty(i, "Layer"), caption)) pt.PointProperty(i, "Selected", base::Variant(true));
    }
  }
  for (workspace::DrawingObject& o : d.DrawingObjects) {
    if (auto* list = std::get_if<workspace::PointListPtr>(&o)) {
      if (*list && Same((*list)->ClassProperty("Layer"), caption)) (*list)->Selected = true;
    } else if (auto& obj = std::get<std::shared_ptr<workspace::cObj>>(o);
               obj && base::EqualsNoCase(obj->Layer, caption)) {
      obj->Selected = true;
    }
  }
  Graf.Redraw();
}

frmLayers::frmLayers(drawing_window::GrafWindow* graf) : Form("frmLayers"), graf_(graf) {
  Tag("220");
  Caption("Layer");
  Resize(7200, 3600);
  Command1.Move(5640, 120, 1400, 375);
  Command1.Tag("10016");
  Command2.Move(5640, 600, 1400, 375);
  Command2.Tag("10006");
  Command3.Move(5640, 2760, 1400, 375);
  Command3.Tag("10003");
  Command3.Cancel(true);
  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  Command3.Click = [this] { Command3_Click(); };
  Flex.AfterRowColChange = [this] { Flex_RowColChange(); };
  Flex.BeforeEdit = [this](int row, int col, bool& cancel) {
    if (row != 0) Flex.ComboList("");
    if (col == 3) cancel = true;
  };
}

void frmLayers::Form_Load() {
  program::TranslateForm(*this);
  Flex.Cols(4);
  Flex.Rows(1);
  Flex.FixedRows(1);
  Flex.FixedCols(0);
  Flex.Editable(2);
  Flex.ColWidth(0, 2400);
  Flex.TextMatrix(0, 0, GetLangString(10175, "Nome"));
  Flex.TextMatrix(0, 1, GetLangString(10879, "Visibile"));
  Flex.TextMatrix(0, 2, GetLangString(10880, "Bloccato"));
  Flex.TextMatrix(0, 3, GetLangString(10881, "Di programma"));
  RefreshLayers();
}

void frmLayers::RefreshLayers() {
  const auto& table = program::LayerTable;
  // Row 0 is the heading, so the layer at table index 0 goes to row 1 and the grid needs one row
  // more than the table.
  Flex.Rows(static_cast<int>(table.size()) + 1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    Flex.TextMatrix(row, 0, table[i].Caption);
    Flex.TextMatrix(row, 1, table[i].Visible ? "1" : "0");
    Flex.TextMatrix(row, 2, table[i].Locked ? "1" : "0");
    Flex.TextMatrix(row, 3, table[i].IsProgramLayer ? "1" : "0");
  }
}

void frmLayers::Flex_RowColChange() {
  // The heading row or a row out of range leaves the last remembered caption as it was.
  if (Flex.Row() >= 1 && Flex.Row() < Flex.Rows()) remembered_ = std::string(Flex.TextMatrix(Flex.Row(), 0));
}

void frmLayers::Command1_Click() {
  const std::string name = platform::Host().InputBox(GetLangString(10280), Caption(), "");
  // A cancelled box gives no name, and no captionless layer.
  if (name.empty()) return;
  // Case is ignored here because the commands above match captions that way: "Roads" and "ROADS"
  // would claim the same objects.
  for (const program::LayerRecord& layer : program::LayerTable) {
    if (base::EqualsNoCase(layer.Caption, name)) {
      platform::Host().MessageBox(GetLangString(10281), platform::kMbOkOnly, Caption());
      return;
    }
  }
  program::AddLayerFromSettings(name, "usr", false);
  RefreshLayers();
}

// True tells Command2_Click to stop, whatever the user answered. False (no window, another layer,
// or no matching lines) lets it go on to the table, where a program layer is refused.
bool frmLayers::ClearResultLines() {
  if (graf_ == nullptr) return false;
  const program::LayerRecord* layer = nullptr;
  for (const program::LayerRecord& l : program::LayerTable) {
    if (l.Caption == remembered_) {
      layer = &l;
      break;
    }
  }
  if (layer == nullptr || !base::EqualsNoCase(layer->Key, workspace::kCutFillLayerKey)) return false;
  workspace::Document& d = graf_->doc();
  // One test serves both the count and the removal, so the question names the number of lines that
  // go. It takes lines marked as cut and fill results on whatever layer they lie, plus the point
  // lists on this one.
  auto result = [&](const workspace::DrawingObject& o) {
    const auto* list = std::get_if<workspace::PointListPtr>(&o);
    return list != nullptr && *list &&
           (workspace::IsCutFillLine(**list) || Same((*list)->ClassProperty("Layer"), layer->Caption));
  };
  const auto n = std::count_if(d.DrawingObjects.begin(), d.DrawingObjects.end(), result);
  if (n == 0) return false;
  const std::string question = layer->Caption + ": " + std::to_string(n) + " " + GetLangString(11701);
  if (platform::Host().MessageBox(question, platform::kMbYesNo + platform::kMbQuestion, Caption()) !=
      platform::kMbResYes) {
    return true;
  }
  // The snapshot has to precede the removal; if it cannot be taken, the lines stay, and true still
  // keeps the caller from going on.
  if (!d.Undo_Add()) return true;
  // A selection would name objects by their old places.
  graf_->DeselectAll();
  std::erase_if(d.DrawingObjects, result);
  graf_->Redraw();
  return true;
}

void frmLayers::Command2_Click() {
  if (remembered_.empty()) return;
  if (ClearResultLines()) return;
  auto& table = program::LayerTable;
  for (auto it = table.begin(); it != table.end(); ++it) {
    if (it->Caption != remembered_) continue;
    if (it->IsProgramLayer) {
      platform::Host().MessageBox(GetLangString(10282) + " " + it->Caption + " " + GetLangString(10283),
                                  platform::kMbCritical, GetLangString(10284));
      return;
    }
    // Erasing invalidates the iterator, so the loop must be left here and not continued.
    table.erase(it);
    RefreshLayers();
    return;
  }
}

void frmLayers::Command3_Click() { Unload(); }

}  // namespace mdv::commands
