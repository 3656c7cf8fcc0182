// The model, object and volume records, and model naming.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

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

TEST(MeshRecord, FieldsArePaddedAndCountedAndALengthNoSaveWritesIsDamage) {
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

  // A length that cuts the text, takes in the padding, is 0 for the key or the kind, or
  // lies below 0, and a kind that is none of the two: no save writes them. They had
  // read as another name, a new random key or a section read as a survey. The reader
  // stops at the length (the kind: at its field) and the model stays as it was.
  const struct {
    std::size_t at;
    std::string value;
    std::size_t stops;
  } damage[] = {
      {100, std::string("\x08\0\0\0", 4), 100},   // cuts the name
      {100, std::string("\0\0\0\0", 4), 100},     // 0 for a name that is there
      {100, std::string("\x0A\0\0\0", 4), 100},   // takes in the blank after it
      {100, std::string("\x78\0\0\0", 4), 100},   // above the field, blanks at its end
      {204, std::string("\0\0\0\0", 4), 204},     // 0 for the key
      {308, std::string("\x03\0\0\0", 4), 308},   // "mes"
      {208, "Zesh", 208},                           // a kind of another letter
      {103, "\xFF", 100},                            // below 0
      {207, "\xFF", 204},
      {311, "\xFF", 308},
  };
  for (const auto& d : damage) {
    SCOPED_TRACE(d.at);
    std::string junk = bytes;
    junk.replace(d.at, d.value.size(), d.value);
    Mesh before;
    before.Name = "Mine";
    const std::string id = before.Id;
    base::BinaryReader in(junk);
    EXPECT_THROW(before.LoadFromReader(in), base::Error);
    EXPECT_EQ(in.Position(), d.stops);
    EXPECT_EQ(before.Name, "Mine");
    EXPECT_EQ(before.Id, id);
  }

  // An empty name is written with length 0 over blanks and keeps the model's; trailing
  // blanks are not counted (nor kept); a text longer than the field is cut and counted
  // as cut. Earlier saves wrote such a text's whole length: it reads as the field.
  Mesh blank;
  blank.Name = "";
  Mesh trailing;
  trailing.Name = "DTM 1  ";
  Mesh longer;
  longer.Name = std::string(130, 'x');
  for (const auto& [mesh, length, read] :
       {std::tuple<const Mesh*, int, std::string>{&blank, 0, ""}, {&trailing, 5, "DTM 1"},
        {&longer, 100, std::string(100, 'x')}}) {
    SCOPED_TRACE(mesh->Name);
    base::BinaryWriter out;
    mesh->SaveToBinary(out);
    EXPECT_EQ(out.Buffer()[100], static_cast<char>(length));
    Mesh got;
    got.LoadFromBinary(out.Buffer());
    EXPECT_EQ(got.Name, read);
  }
  base::BinaryWriter lw;
  longer.SaveToBinary(lw);
  std::string earlier(lw.Buffer());
  earlier[100] = static_cast<char>(130);
  Mesh cut;
  cut.LoadFromBinary(earlier);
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
