// The model, object and volume records, and model naming.

#include <gtest/gtest.h>

#include <string>

#include "base/binary_io.h"
#include "base/error.h"
#include "program/workspace/document.h"
#include "program/workspace/drawing_object.h"
#include "program/workspace/mesh.h"
#include "program/workspace/project_file.h"
#include "workspace_fixture.h"

namespace mdv::workspace {
namespace {

using testing::WorkspaceEnv;

TEST(MeshRecord, FieldsArePaddedAndCountedAndAZeroLengthKeepsTheField) {
  Mesh m;
  m.Name = "Rilievo è";
  m.Id = "{A-B}";
  base::BinaryWriter w;
  m.SaveToBinary(w);
  const std::string bytes(w.Buffer());
  ASSERT_EQ(bytes.size(), kMeshRecordBytes);
  EXPECT_EQ(bytes.substr(0, 9), "Rilievo \xE8");  // Windows-1252 on disk
  EXPECT_EQ(bytes.substr(9, 91), std::string(91, ' '));
  EXPECT_EQ(bytes[100], 9);
  EXPECT_EQ(bytes.substr(104, 5), "{A-B}");
  EXPECT_EQ(bytes.substr(208, 4), "mesh");

  Mesh back;
  back.LoadFromBinary(bytes);
  EXPECT_EQ(back.Name, "Rilievo è");
  EXPECT_EQ(back.Id, "{A-B}");

  // Lengths of 0: the new model's random key and empty name stay.
  std::string blank = bytes;
  for (int at : {100, 204})
    blank.replace(static_cast<std::size_t>(at), 4, std::string("\0\0\0\0", 4));
  Mesh kept;
  const std::string id = kept.Id;
  kept.LoadFromBinary(blank);
  EXPECT_EQ(kept.Id, id);
  EXPECT_EQ(kept.Name, "");
  EXPECT_EQ(kept.Model, "mesh");
  // A length below 0 is damage, which no save writes: it had blanked the name. The
  // reader stops at that length and the model stays as it was.
  for (const std::size_t at : {100u, 204u, 308u}) {
    SCOPED_TRACE(at);
    std::string junk = bytes;
    junk[at + 3] = '\xFF';
    Mesh before;
    before.Name = "Mine";
    base::BinaryReader in(junk);
    EXPECT_THROW(before.LoadFromReader(in), base::Error);
    EXPECT_EQ(in.Position(), at);
    EXPECT_EQ(before.Name, "Mine");
  }

  // A text longer than its field is cut; its stored length is the whole length.
  Mesh longer;
  longer.Name = std::string(130, 'x');
  base::BinaryWriter lw;
  longer.SaveToBinary(lw);
  Mesh cut;
  cut.LoadFromBinary(lw.Buffer());
  EXPECT_EQ(cut.Name, std::string(100, 'x'));

  EXPECT_THROW(cut.LoadFromBinary(bytes.substr(0, 311)), base::Error);
}

TEST(NewMeshName, CountsOnFromTheNumericTail) {
  WorkspaceEnv env;
  Document doc;  // one model "DTM 1"
  auto add = [&doc](const std::string& name) {
    auto m = std::make_shared<Mesh>();
    m->Name = name;
    doc.MeshCollection.push_back(m);
  };
  add("dtm2");
  add("Sec 3");
  add("12");
  add("A 99999999999999999999");
  const struct {
    const char* base;
    const char* want;
  } cases[] = {
      {"Nuovo", "Nuovo"},                // free: unchanged
      {"DTM 1", "DTM3"},                 // DTM2 is taken in another case
      {"Sec 3", "Sec4"},                 // the blank belongs to the tail
      {"12", "13"},                      //
      {"DTM", "DTM"},                    //
      {"A 99999999999999999999", "A1"},  // a tail too large to count on
  };
  for (const auto& c : cases) EXPECT_EQ(doc.NewMeshName(c.base), c.want) << c.base;
}

TEST(DrawingObjectRecord, KeepsTheNineteenFieldsAndTheKeyedOnesAfterThem) {
  cObj o;
  o.ClassType = "txt";
  o.Model = 1500;
  o.Text = "Quota 12";
  o.XPos = 10.5;
  o.YPos = -3;
  o.FontSize = 8.1f;
  o.Color = 255;
  o.FillColor = 45;
  o.Layer = "Testi";
  o.LayerVisible = 0;
  o.LayerLocked = 1;
  o.IsPrivate = true;
  o.LinkedMesh = "{1-2}";
  o.BMP_ShowEdge = true;
  o.Selected = true;
  base::BinaryWriter w;
  o.SaveToBinary(w);
  cObj back;
  back.LoadFromBinary(w.Buffer());
  EXPECT_EQ(back.Text, "Quota 12");
  EXPECT_EQ(back.Model, 1500);
  EXPECT_EQ(back.XPos, 10.5);
  EXPECT_EQ(back.FontSize, 8.1f);
  EXPECT_EQ(back.FillColor, 45);
  EXPECT_EQ(back.Layer, "Testi");
  EXPECT_EQ(back.LayerVisible, 0);
  EXPECT_EQ(back.LayerLocked, 1);
  EXPECT_TRUE(back.IsPrivate);
  EXPECT_EQ(back.LinkedMesh, "{1-2}");
  EXPECT_TRUE(back.BMP_ShowEdge);
  EXPECT_FALSE(back.Selected);  // never stored

  // The first 19 records alone (as older files hold them) read with the other fields
  // as a new object has them, whatever numeric VarType each value carries.
  base::BinaryWriter old;
  old.PropertyEntry({}, base::Variant(1500.0));  // Model as a Double
  old.PropertyEntry({}, base::Variant("TXT"));
  old.PropertyEntry({}, base::Variant("x"));
  old.PropertyEntry({}, base::Variant(std::int16_t{3}));  // XPos as an Integer
  for (int i = 0; i < 3; ++i) old.PropertyEntry({}, base::Variant(0.0));
  old.PropertyEntry({}, base::Variant("Arial"));
  old.PropertyEntry({}, base::Variant(8.25));  // FontSize as a Double
  old.PropertyEntry({}, base::Variant(true));  // Color as a Boolean: -1
  for (int i = 0; i < 9; ++i) old.PropertyEntry({}, base::Variant(std::int32_t{0}));
  cObj plain;
  plain.LoadFromBinary(old.Buffer());
  EXPECT_EQ(plain.Model, 1500);
  EXPECT_EQ(plain.XPos, 3);
  EXPECT_EQ(plain.FontSize, 8.25f);
  EXPECT_EQ(plain.Color, -1);
  EXPECT_EQ(plain.LayerVisible, 1);
  EXPECT_EQ(plain.Layer, "");

  // Cut short or junk: an error, the object unchanged.
  const std::string bytes(w.Buffer());
  for (std::size_t cut : {std::size_t{0}, std::size_t{7}, bytes.size() / 2}) {
    EXPECT_THROW(back.LoadFromBinary(bytes.substr(0, cut)), base::Error) << cut;
  }
  EXPECT_EQ(back.Text, "Quota 12");
}

TEST(VolumeRecordPayload, IsElevenDoublesWithEmptyKeys) {
  VolumeData v;
  v.X1 = 1;
  v.VolNeg = -2.5;
  base::BinaryWriter w;
  SaveVolumeRecord(w, v);
  ASSERT_EQ(w.Size(), kVolumeRecordBytes);
  const std::string bytes(w.Buffer());
  EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\x05\0", 4));
  VolumeData back;
  LoadVolumeRecord(bytes, back);
  EXPECT_EQ(back.X1, 1);
  EXPECT_EQ(back.VolNeg, -2.5);
  VolumeData kept;
  kept.Z3 = 7;
  EXPECT_THROW(LoadVolumeRecord(bytes.substr(0, 120), kept), base::Error);  // short
  EXPECT_EQ(kept.Z3, 7);
}

}  // namespace
}  // namespace mdv::workspace
