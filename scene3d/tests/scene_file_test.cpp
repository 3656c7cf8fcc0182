/*
 * Checks the text format of saved frames and meshes by writing, reading and writing again. Most
 * tests start from a block known to be good and change single pieces of it, then check the values
 * read, the error number or the number of message boxes raised. A scripted host stands in for the
 * real one, so those boxes are recorded and can be counted. A reader starts after its BEGIN line,
 * which the caller has to consume first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <locale>
#include <sstream>

#include "base/error.h"
#include "platform/scripted_host.h"
#include "scene3d/frame.h"
#include "scene3d/pub_dx.h"
#include "mdv_test_paths.h"

namespace mdv::scene3d {
namespace {

// Puts a carriage return before each line feed, so blocks can be written here with plain "\n"
// while comparisons see the line ends of the saved format. The input must not contain CRLF
// already, or the return would be doubled.
std::string Crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Opened in binary so that line ends arrive unchanged on every platform. A file that can't be
// opened gives an empty string, and the comparison using it then fails.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(MDV_TEST_DATA) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The smallest complete frame, saved at depth 1: one blank before BEGIN and END, two before the
// fields. Empty user texts still keep the blank after their keyword.
const std::string kFrameA = Crlf(
    " BEGIN FRAME A\n"
    "  Enabled 1\n"
    "  Selected 0\n"
    "  User1 \n"
    "  User2 \n"
    "  User3 \n"
    "  Matrix {1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1}\n"
    "  LocalMatrix {1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1}\n"
    "  ChildFrames 0\n"
    "  ChildMeshes 0\n"
    "  Position {0,0,0}\n"
    "  Quaternion {0,0,0,1}\n"
    "  RotCenter {0,0,0}\n"
    "  Scale 1\n"
    " END FRAME\n");

// Reads a saved block the way the engine does: its BEGIN line first, then the body.
CD3DFramePtr ReadFrame(std::istream& in) {
  auto f = std::make_shared<CD3DFrame>();
  // The value still starts with the blank that separates it from the keyword. Exactly one
  // character is dropped, so any further leading blanks would stay part of the name.
  f->ObjectName = ReadKeywordValue("BEGIN FRAME", in, false).substr(1);
  f->LoadFrameFromSceneFile(in);
  return f;
}

TEST(FrameBlock, TheExampleIsWrittenAndReadByteForByte) {
  auto a = std::make_shared<CD3DFrame>();
  a->ObjectName = "A";
  std::ostringstream out;
  a->SaveFrame(out, 1);
  EXPECT_EQ(out.str(), kFrameA);
  std::istringstream in(kFrameA);
  const auto back = ReadFrame(in);
  EXPECT_EQ(back->ObjectName, "A");
  EXPECT_TRUE(D3DXMatrixIsIdentity(back->GetMatrix()));
  EXPECT_EQ(back->GetScale(), 1);
  EXPECT_EQ(back->GetChildFrameCount(), 0);
  std::ostringstream again;
  back->SaveFrame(again, 1);
  EXPECT_EQ(again.str(), kFrameA);
}

TEST(FrameBlock, ATreeWithUserTextsFlagsAndMeshesRoundTrips) {
  // The host is declared before the scope that installs it, so the scope ends first.
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  auto root = std::make_shared<CD3DFrame>();
  root->ObjectName = "F-FC2F7A10";
  // Shows that reading removes only the one separating blank and keeps the user's own.
  root->User1 = "  two leading blanks";
  root->User2 = "a, b {c}";
  root->Enabled = false;
  root->Selected = true;
  root->SetScale(1.5f, false);
  root->SetPosition({1.25f, -2, 3});
  for (const char* name : {"first", "second"}) {
    auto c = std::make_shared<CD3DFrame>();
    c->ObjectName = name;
    root->AddChild(c);
  }
  const auto box = root->GetChildFrame(1)->AddD3DXMesh(D3DXCreateBox(1, 2, 3));
  box->ObjectName = "Box 1";
  root->AddD3DXMesh(D3DXCreatePolygon(1, 5))->ObjectName = "Pentagon";
  box->Init();  // a load turns materials on: so that the second save equals the first
  root->GetChildMesh(0)->Init();
  std::ostringstream out;
  root->SaveFrame(out, 1);
  const std::string text = out.str();
  // Children one blank deeper, before the frame's own meshes; "." in any locale.
  EXPECT_NE(text.find("\r\n  BEGIN FRAME first\r\n   Enabled 1\r\n"), std::string::npos);
  EXPECT_LT(text.find("BEGIN FRAME second"), text.find("BEGIN MESH Pentagon"));
  EXPECT_NE(text.find("  Scale 1.5\r\n"), std::string::npos);

  std::istringstream in(text);
  const auto back = ReadFrame(in);
  EXPECT_TRUE(host.calls("MessageBox").empty());
  EXPECT_EQ(back->ObjectName, "F-FC2F7A10");  // no blank gained
  EXPECT_EQ(back->User1, "  two leading blanks");
  EXPECT_EQ(back->User2, "a, b {c}");
  EXPECT_FALSE(back->Enabled);
  EXPECT_TRUE(back->Selected);
  EXPECT_EQ(back->GetScale(), 1.5f);
  ASSERT_EQ(back->GetChildFrameCount(), 2);
  EXPECT_EQ(back->GetChildFrame(0)->ObjectName, "first");
  ASSERT_EQ(back->GetChildFrame(1)->GetChildMeshCount(), 1);
  EXPECT_EQ(back->GetChildFrame(1)->GetChildMesh(0)->ObjectName, "Box 1");
  EXPECT_EQ(back->GetChildFrame(1)->GetChildMesh(0)->Mesh->GetNumFaces(), 12u);
  EXPECT_EQ(back->GetChildMesh(0)->ObjectName, "Pentagon");
  std::ostringstream again;
  back->SaveFrame(again, 1);
  // Comparing the whole second save also covers fields not checked one by one above, such as the
  // position and the box's place in the tree.
  EXPECT_EQ(again.str(), text);
}

TEST(FrameBlock, ScaleWithADecimalCommaAndLowerCaseKeywordsRead) {
  std::string text = kFrameA;
  // A lone number may use a decimal comma, so "1,5" reads as 1.5. Inside braces the comma
  // separates entries, so the matrix below uses a point.
  text.replace(text.find("Scale 1"), 7, "scale 1,5");
  // The first match is the Matrix line itself; LocalMatrix contains the same text but comes later.
  text.replace(text.find("Matrix {1,"), 10, "matrix {1.5,");
  std::istringstream in(text);
  const auto f = ReadFrame(in);
  EXPECT_EQ(f->GetScale(), 1.5f);
  EXPECT_EQ(f->GetMatrix().m[0][0], 1.5f);
}

TEST(FrameBlock, BadBlocksEndWithTheMessageOrAnError) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  // Works on its own copy, so the good block stays intact for the next case. Only the first match
  // changes, and a text that isn't found makes std::string throw instead of quietly testing the
  // good block.
  auto replace = [](std::string from, const std::string& what, const std::string& with) {
    from.replace(from.find(what), what.size(), with);
    return from;
  };
  // Each case is a good block with one thing wrong. The error number and the message count are
  // separate, since a block may load with a message, fail without one, or do both: the missing
  // children raise one message and then error 62.
  const struct {
    const char* name;
    std::string text;
    int error;  // 0: loads, with `messages` messages
    std::size_t messages;
  } cases[] = {
      {"short matrix", replace(kFrameA, "Matrix {1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1}", "Matrix {1,0}"), 9, 0},
      {"scale not a number", replace(kFrameA, "Scale 1", "Scale x"), 13, 0},
      {"misplaced user line", replace(kFrameA, "User2 ", "Other "), 0, 1},
      {"no END FRAME", replace(kFrameA, " END FRAME\r\n", ""), 0, 1},
      {"file ends early", kFrameA.substr(0, kFrameA.find("  Position")), 62, 0},
      {"children that are not there", replace(kFrameA, "ChildFrames 0", "ChildFrames 2000000000"), 62, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one host, so calls left from the case before would spoil the count.
    host.ClearCalls();
    std::istringstream in(c.text);
    try {
      ReadFrame(in);
      // Reached only if nothing was thrown, so a case that expects an error fails here when the
      // load succeeds.
      EXPECT_EQ(c.error, 0);
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), c.error);
    }
    EXPECT_EQ(host.calls("MessageBox").size(), c.messages);
  }
  // Frames nested past the stated depth: an error, not a deep recursion.
  std::string deep;
  // The body of the block without its BEGIN and END lines.
  const std::string head = kFrameA.substr(kFrameA.find("\n") + 1, kFrameA.find(" END FRAME") - kFrameA.find("\n") - 1);
  // Each level announces one child and opens it at once, and none is closed, which nests 201
  // frames.
  for (int i = 0; i < 200; ++i) deep += replace(head, "ChildFrames 0", "ChildFrames 1") + " BEGIN FRAME x\r\n";
  std::istringstream in(" BEGIN FRAME x\r\n" + deep);
  EXPECT_THROW(ReadFrame(in), base::Error);
}

// A quad of two faces, subsets 0 and 1, the second material translucent and textured.
CD3DMeshPtr TwoMaterialMesh() {
  auto m = std::make_shared<D3DXMesh>(2, 4, D3DXMESH_MANAGED);
  const MeshVertex v[4] = {{0, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 1, 0},
                           {1, 0, 1, 0, 1, 0, 1, 1}, {0, 0, 1, 0, 1, 0, 0, 1}};
  std::copy(v, v + 4, m->Vertices().begin());
  m->SetIndices(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3});
  // Face 0 keeps subset 0; giving face 1 its own subset is what makes the second material used.
  m->Attributes()[1] = 1;
  auto node = std::make_shared<CD3DMesh>();
  node->InitFromD3DXMesh(m);
  node->ObjectName = "Hill";
  D3DMATERIAL8 a, b;
  a.Ambient = {1, 1, 1, 1};
  a.Diffuse = {1, 1, 1, 1};
  // The specular alphas differ from the diffuse ones, so a reader that mixed the two up would be
  // noticed.
  a.Specular = {0.5f, 0.5f, 0.5f, 0.75f};
  a.Power = 10;
  b.Ambient = {0.25f, 0.5f, 0.125f, 1};
  b.Diffuse = {0.2f, 0.4f, 0.6f, 0.5f};
  b.Specular = {0, 0, 0, 0.25f};
  b.Power = 20;
  node->SetMaterial(0, a);
  // Slot 0 exists once the mesh is set, but slot 1 has to be added before it can be filled.
  node->NewMaterial();
  node->SetMaterial(1, b);
  // The texture pointer is null: saving needs only the file name.
  node->SetMaterialTexture(1, nullptr, "grass.bmp");
  return node;
}

TEST(MeshBlock, TwoMaterialTexturedMeshMatchesItsGoldenFileAndReadsBack) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  const auto node = TwoMaterialMesh();
  std::ostringstream out;
  node->SaveMesh(out, 2);
  EXPECT_EQ(out.str(), Fixture("two_materials.mesh"));

  std::string text = out.str();
  text.replace(text.find("UseMaterials 1"), 14, "UseMaterials 0");  // a load turns them on
  text.replace(text.find("IsSkinned 0"), 11, "IsSkinned 1");        // and skinning off
  text.replace(text.find("UseMaterialOverride 0"), 21, "usematerialoverride 1");
  std::istringstream in(text);
  // Consumes the BEGIN line, name included, as LoadFromScene expects to start on the line after
  // it. That is why the name has to be set by hand before saving again.
  ReadKeywordValue("BEGIN MESH", in, false);
  CD3DMesh back;
  back.LoadFromScene(in);
  EXPECT_TRUE(host.calls("MessageBox").empty());
  EXPECT_TRUE(back.bUseMaterials);
  EXPECT_FALSE(back.bSkinned);
  EXPECT_TRUE(back.bUseMaterialOverride);
  ASSERT_EQ(back.GetMaterialCount(), 2);
  EXPECT_EQ(back.GetMaterial(0).Diffuse.a, 1.0f);
  EXPECT_EQ(back.GetMaterial(0).Power, 10.0f);
  // A material in an X file has no specular alpha, so this value has to come from the block's own
  // material lines, as does the ambient colour.
  EXPECT_EQ(back.GetMaterial(0).Specular.a, 0.75f);
  EXPECT_EQ(back.GetMaterial(1).Diffuse.a, 0.5f);
  EXPECT_EQ(back.GetMaterial(1).Power, 20.0f);
  EXPECT_EQ(back.GetMaterial(1).Specular.a, 0.25f);
  EXPECT_EQ(back.GetMaterial(1).Ambient.b, 0.125f);
  ASSERT_TRUE(back.Mesh);
  EXPECT_EQ(back.Mesh->GetNumFaces(), 2u);
  EXPECT_EQ(back.Mesh->Attributes()[1], 1u);
  // This form of std::equal doesn't check the second length; the face count tested above ensures
  // that both have six indices.
  EXPECT_TRUE(std::equal(back.Mesh->Indices().begin(), back.Mesh->Indices().end(), node->Mesh->Indices().begin()));
  // The block is read to its END MESH line: the next line is the caller's.
  std::string rest;
  std::getline(in, rest);
  EXPECT_TRUE(rest.empty() && in.eof());
  back.ObjectName = "Hill";
  std::ostringstream again;
  back.SaveMesh(again, 2);
  // Starts from the altered text and undoes only what loading should change: the two forced flags
  // go back, while the override keeps its value 1 and regains its normal spelling.
  std::string expected = text;
  expected.replace(expected.find("usematerialoverride 1"), 21, "UseMaterialOverride 1");
  expected.replace(expected.find("UseMaterials 0"), 14, "UseMaterials 1");
  expected.replace(expected.find("IsSkinned 1"), 11, "IsSkinned 0");
  EXPECT_EQ(again.str(), expected);
}

TEST(MeshBlock, BadBlocksEndWithTheMessageOrAnError) {
  platform::ScriptedHost host;
  platform::ScopedHost scoped(host);
  std::ostringstream out;
  TwoMaterialMesh()->SaveMesh(out, 2);
  // Cuts off the BEGIN MESH line, because the cases below call LoadFromScene directly.
  const std::string good = out.str().substr(out.str().find("\r\n") + 2);
  auto replace = [&](const std::string& what, const std::string& with) {
    std::string s = good;
    s.replace(s.find(what), what.size(), with);
    return s;
  };
  // The block now lists one material, while the X data inside it still has two. The loop's
  // expected result is error 9 with the mesh already in the node.
  std::string fewer = replace("Materials 2", "Materials 1");
  fewer.erase(fewer.find("   Material 1"), fewer.find("    BEGIN DATA") - fewer.find("   Material 1"));
  const struct {
    const char* name;
    std::string text;
    int error;          // 0: no error
    bool mesh;          // the node holds a mesh afterwards
    std::size_t messages;
  } cases[] = {
      {"short colour", replace("Diffuse {1,1,1,1}", "Diffuse {1,1}"), 9, false, 0},
      {"texture line empty", replace(" Texture grass.bmp", " Texture "), 0, true, 0},
      {"no END DATA", replace("    END DATA\r\n", ""), 0, false, 1},
      {"lower-case end data", replace("    END DATA", "    end data"), 0, false, 1},
      {"BEGIN DATA not a number", replace(" BEGIN DATA ", " BEGIN DATA x"), 13, false, 0},
      // Entries are read, not reserved: the lines run out first.
      {"huge material count", replace("Materials 2", "Materials 2000000000"), 9, false, 2},
      {"fewer block materials than X ones", fewer, 9, true, 0},
      {"X data that does not load", replace("xof 0303txt", "xof 0303bin"), 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.ClearCalls();
    std::istringstream in(c.text);
    // A new node for each case, so a mesh found afterwards can only come from this load, even one
    // that ended in an error.
    CD3DMesh m;
    try {
      m.LoadFromScene(in);
      EXPECT_EQ(c.error, 0);
    } catch (const base::Error& e) {
      EXPECT_EQ(e.number(), c.error) << e.description();
    }
    EXPECT_EQ(m.Mesh != nullptr, c.mesh);
    EXPECT_EQ(host.calls("MessageBox").size(), c.messages);
  }
}

}  // namespace
}  // namespace mdv::scene3d
