#pragma once
// The layer table: thirteen program layers whose visible and locked states live in the
// per-user settings ("StatoLayers" and "LockLayers", by layer key), and the user layers
// the layer editor adds. It belongs to the application, not to the project, and only
// grows while the program runs.

#include <cstdint>
#include <string>
#include <vector>

namespace mdv::platform {
class CommandControl;
}

namespace mdv::program {

struct LayerRecord {
  std::string Key;      // the program's fixed name
  std::string Caption;  // the text shown, also the name layers are found by
  bool Visible = true;
  bool Locked = false;
  bool IsProgramLayer = false;
};

// In the order added; CurrentLayerIndex is 1-based (into the table and the list).
extern std::vector<LayerRecord> LayerTable;
extern std::string CurrentLayerName;
extern std::int32_t CurrentLayerIndex;
extern LayerRecord CurrentLayer;

// Appends a layer with its stored states: "1"/"0" or a Boolean text ("True"/"False",
// any case); a missing value means visible and unlocked, and so does a value that is
// neither (the layer is added all the same, so positions never shift).
void AddLayerFromSettings(const std::string& caption, const std::string& key,
                          bool is_program_layer);
// The thirteen program layers; the current layer becomes the points layer (position 1).
// `combo` is the ribbon's layer list (null: none yet).
void LoadDefaultLayers(platform::CommandControl* combo);
// Refills the list with every caption; the last layer captioned CurrentLayerName
// (exactly) becomes current, and is selected.
void RefreshLayers(platform::CommandControl* combo);
// CurrentLayer := the first layer whose key equals `text` (any case), else the first
// captioned CurrentLayerName (any case); unchanged when neither exists.
void SelectLayer(const std::string& text);
// The flags of the first layer captioned `caption` (any case); an empty caption or no
// match leaves them unchanged.
void LayerFlags(const std::string& caption, bool& visible, bool& locked);
// For tests: an empty table.
void ResetLayers();

}  // namespace mdv::program
