/*
 * Tests the layer table from its defaults, through stored states, to selection and lookup by name.
 * The table, the current layer and the string table are shared by the whole process, so the
 * fixture installs settings and Italian texts before a test and clears them afterwards.
 * LoadDefaultLayers fills the table and the combo box together, and the later calls work on that
 * same table. Subscripts of LayerTable count from 0, while CurrentLayerIndex and the combo box
 * count from 1.
 */
#include <string>

#include <gtest/gtest.h>

#include "mdv_test_paths.h"
#include "platform/command_bars.h"
#include "platform/settings.h"
#include "program/services/install_folder.h"
#include "program/services/layers.h"
#include "program/services/string_table.h"

namespace {

using mdv::program::CurrentLayer;
using mdv::program::CurrentLayerIndex;
using mdv::program::LayerTable;

class LayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mdv::platform::SetSettings(&settings_);
    mdv::program::SetInstallFolder(MDV_SOURCE_DIR "/data");
    ASSERT_TRUE(mdv::program::LoadLanguageFile("IT", 3, "Mendrova"));
    combo_ = &bars_.QuickAccess().Add(mdv::platform::CommandType::kComboBox, 220);
  }
  void TearDown() override {
    mdv::program::ResetLayers();
    mdv::program::StringTable.clear();
    mdv::program::SetInstallFolder("");
    // The settings store is a member of the fixture and dies with it, so the global pointer must
    // let go first.
    mdv::platform::SetSettings(nullptr);
  }
  // Matches the key exactly, case included. The reference points into LayerTable, so fetch it
  // again after the table is reloaded; an unknown key throws and fails the test.
  const mdv::program::LayerRecord& Layer(const std::string& key) {
    for (const auto& l : LayerTable)
      if (l.Key == key) return l;
    throw std::runtime_error("no layer " + key);
  }

  mdv::platform::MemorySettingsStore settings_;
  mdv::platform::CommandBars bars_;
  mdv::platform::CommandControl* combo_ = nullptr;
};

TEST_F(LayersTest, FirstStartGivesFourteenVisibleUnlockedLayersWithPointsCurrent) {
  mdv::program::LoadDefaultLayers(combo_);
  ASSERT_EQ(LayerTable.size(), 14u);
  for (const auto& l : LayerTable) {
    EXPECT_TRUE(l.Visible) << l.Key;
    EXPECT_FALSE(l.Locked) << l.Key;
    EXPECT_EQ(l.IsProgramLayer, l.Key != "BMP");
  }
  EXPECT_EQ(LayerTable[3].Caption, "169 dex");
  EXPECT_EQ(LayerTable[0].Caption, "Punti");
  EXPECT_EQ(CurrentLayerIndex, 1);
  EXPECT_EQ(combo_->ListCount(), 14);
  EXPECT_EQ(combo_->ListIndex(), 1);
  EXPECT_EQ(combo_->List(7), "Triangoli");
}

TEST_F(LayersTest, StoredStates) {
  const struct {
    const char* lock;
    bool locked;
  } cases[] = {{"True", true}, {"1", true}, {"true", true}, {"0", false}, {"False", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    // Reset between cases, so a state loaded for the previous text cannot pass for this one.
    mdv::program::ResetLayers();
    settings_.Save("Quorvex Mendrova", "LockLayers", "TRI", c.lock);
    settings_.Save("Quorvex Mendrova", "StatoLayers", "TRI", "False");
    mdv::program::LoadDefaultLayers(combo_);
    EXPECT_EQ(Layer("TRI").Locked, c.locked);
    EXPECT_FALSE(Layer("TRI").Visible);
  }
}

// A state that was neither "0"/"1" nor a Boolean text dropped its layer, shifting
// every later position; now it takes the default and the layer stays.
TEST_F(LayersTest, UnreadableStateDroppedTheLayerRegression) {
  // Were ETI-NOME at subscript 1 dropped, TRI would move from 6 to 5; the checks on both positions
  // catch that.
  settings_.Save("Quorvex Mendrova", "StatoLayers", "ETI-NOME", "maybe");
  settings_.Save("Quorvex Mendrova", "LockLayers", "TRI", "2");
  mdv::program::LoadDefaultLayers(combo_);
  ASSERT_EQ(LayerTable.size(), 14u);
  EXPECT_EQ(LayerTable[1].Key, "ETI-NOME");
  EXPECT_TRUE(LayerTable[1].Visible);
  EXPECT_FALSE(Layer("TRI").Locked);
  EXPECT_EQ(LayerTable[6].Key, "TRI");
}

TEST_F(LayersTest, SelectLayerAndLayerFlags) {
  mdv::program::LoadDefaultLayers(combo_);
  // The key is found whatever its case: "tri" selects TRI.
  mdv::program::SelectLayer("tri");
  EXPECT_EQ(CurrentLayer.Key, "TRI");
  mdv::program::SelectLayer("no such layer");
  EXPECT_EQ(CurrentLayer.Key, "PT");  // the layer captioned CurrentLayerName
  LayerTable[2].Locked = true;
  bool visible = false, locked = false;
  mdv::program::LayerFlags("etichette QUOTA", visible, locked);
  EXPECT_TRUE(visible);
  EXPECT_TRUE(locked);
  // Cleared by hand, so that a true left from the call above cannot blur what an unknown name
  // gives.
  visible = false;
  locked = false;
  mdv::program::LayerFlags("", visible, locked);
  mdv::program::LayerFlags("none", visible, locked);
  EXPECT_FALSE(visible);
  EXPECT_FALSE(locked);
}

// Two layers now carry the caption "Punti", at positions 1 and 14 + 1 = 15, and the later one
// wins.
TEST_F(LayersTest, TheLastLayerWithTheCurrentCaptionBecomesCurrent) {
  mdv::program::LoadDefaultLayers(combo_);
  mdv::program::AddLayerFromSettings("Punti", "USER1", false);
  mdv::program::RefreshLayers(combo_);
  EXPECT_EQ(CurrentLayerIndex, 15);
  EXPECT_EQ(combo_->ListIndex(), 15);
  // No match keeps the index.
  mdv::program::CurrentLayerName = "nothing";
  mdv::program::RefreshLayers(combo_);
  EXPECT_EQ(CurrentLayerIndex, 15);
}

}  // namespace
