/*
 * Keeps the layer table, filled from stored settings, and the current layer as a name, a 1-based
 * index and a copied record. LoadDefaultLayers appends the program layers, names the current one
 * and has RefreshLayers fill the list. RefreshLayers updates only the index and SelectLayer only
 * the record, so neither call alone brings all three into step.
 */
#include "program/services/layers.h"

#include "base/text_case.h"
#include "platform/command_bars.h"
#include "platform/settings.h"
#include "program/services/install_folder.h"
#include "program/services/string_table.h"

namespace mdv::program {

std::vector<LayerRecord> LayerTable;
std::string CurrentLayerName;
std::int32_t CurrentLayerIndex = 0;
LayerRecord CurrentLayer;

namespace {

// "0"/"1", or a Boolean text; anything else keeps the default.
bool ReadState(const std::string& text, bool fallback) {
  // Digits are matched before trimming, so " 0" gives the fallback while " true " reads as true.
  if (text == "0") return false;
  if (text == "1") return true;
  std::string t = text;
  const auto first = t.find_first_not_of(" \t");
  if (first == std::string::npos) return fallback;
  t = t.substr(first, t.find_last_not_of(" \t") - first + 1);
  if (base::EqualsNoCase(t, "True")) return true;
  if (base::EqualsNoCase(t, "False")) return false;
  return fallback;
}

}  // namespace

void AddLayerFromSettings(const std::string& caption, const std::string& key,
                          bool is_program_layer) {
  auto& store = platform::Settings();
  LayerRecord layer;
  layer.Key = key;
  layer.Caption = caption;
  // States are stored by key, so they survive a change of caption.
  layer.Visible = ReadState(store.Get(kAppKey, "StatoLayers", key, "1"), true);
  layer.Locked = ReadState(store.Get(kAppKey, "LockLayers", key, "0"), false);
  layer.IsProgramLayer = is_program_layer;
  LayerTable.push_back(std::move(layer));
}

void LoadDefaultLayers(platform::CommandControl* combo) {
  const struct {
    const char* key;
    int text;  // 0: the fixed caption
    bool program;
  } layers[] = {
      {"PT", 10192, true},    {"ETI-NOME", 10589, true}, {"ETI-QT", 10595, true},
      {"ETI-DEX", 0, true},   {"SYMB", 10360, true},     {"VINC", 8060, true},
      {"TRI", 10207, true},   {"ISOL", 10209, true},     {"ETI-LVL", 10854, true},
      {"LINES", 10236, true}, {"TEXT", 10272, true},     {"BMP", 10273, false},
      // The lines a cut and fill draws: a result the user can hide or clear at once.
      {"VOL", 11700, true},
      // The Voronoi cells: on a layer of their own in the drawing and its DXF.
      {"VOR", 11938, true},
  };
  for (const auto& l : layers) {
    AddLayerFromSettings(l.text != 0 ? GetLangString(l.text, "") : "169 dex", l.key, l.program);
  }
  // Must be set before RefreshLayers, which finds the current layer by this name.
  CurrentLayerName = GetLangString(10192, "");
  RefreshLayers(combo);
  // RefreshLayers takes the last match, so a repeated caption could leave a later position; the
  // points layer is added first.
  CurrentLayerIndex = 1;
}

void RefreshLayers(platform::CommandControl* combo) {
  if (combo != nullptr) combo->Clear();
  for (std::size_t i = 0; i < LayerTable.size(); ++i) {
    if (combo != nullptr) combo->AddItem(LayerTable[i].Caption);
    // The comparison is exact, and without a match the index keeps its old value.
    if (LayerTable[i].Caption == CurrentLayerName) CurrentLayerIndex = static_cast<std::int32_t>(i + 1);
  }
  // A kept index may lie beyond the refilled list, so it is selected only when within range.
  if (combo != nullptr && CurrentLayerIndex >= 0 && CurrentLayerIndex <= combo->ListCount())
    combo->ListIndex(CurrentLayerIndex);
}

void SelectLayer(const std::string& text) {
  for (const LayerRecord& layer : LayerTable) {
    if (base::EqualsNoCase(layer.Key, text)) {
      // This is a copy: later changes to the table do not reach CurrentLayer until the next
      // selection.
      CurrentLayer = layer;
      return;
    }
  }
  // The fallback searches by CurrentLayerName, not by the text passed in.
  for (const LayerRecord& layer : LayerTable) {
    if (base::EqualsNoCase(layer.Caption, CurrentLayerName)) {
      CurrentLayer = layer;
      return;
    }
  }
}

void LayerFlags(const std::string& caption, bool& visible, bool& locked) {
  // Otherwise an empty caption would match a layer whose own caption is empty.
  if (caption.empty()) return;
  for (const LayerRecord& layer : LayerTable) {
    if (base::EqualsNoCase(layer.Caption, caption)) {
      // The flags are written only on a match, so callers must give them starting values.
      visible = layer.Visible;
      locked = layer.Locked;
      return;
    }
  }
}

void ResetLayers() {
  LayerTable.clear();
  CurrentLayerName.clear();
  CurrentLayerIndex = 0;
  CurrentLayer = LayerRecord();
}

}  // namespace mdv::program
