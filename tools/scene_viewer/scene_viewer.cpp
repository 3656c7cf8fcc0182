// A small viewer of the scene files' road: an X file is loaded into a frame with its
// animation and plays on the left; its tree, saved as scene-file blocks and opened
// again, stands on the right. Both are drawn by the engine's software device.
// With --tin the left pane is a scene engine created and driven by name, as a program
// drives it: a text TIN loaded through the engine's loader and mesh builder, lit and
// spinning; the right pane the X file fogged and half-transparent. A click on the TIN
// names the picked frame, mesh and face; S saves the engine's scene to the scene file
// and O opens it again; a button opens Select Device.
//
// Usage: mdv_scene_viewer [--x FILE] [--scene FILE] [--tin [--land FILE]]
//        (defaults: the samples under data/scene)

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/object.h"
#include "base/variant.h"
#include "platform/qt/host_objects_qt.h"
#include "scene3d/animation.h"
#include "scene3d/d3d_util.h"
#include "scene3d/engine/engine_objects.h"
#include "scene3d/frame.h"
#include "scene3d/math3d.h"
#include "scene3d/mesh_node.h"
#include "scene3d/pub_dx.h"
#include "scene3d/select_device_form.h"
#include "scene3d/ui/select_device_view.h"
#include "platform/host.h"
#include "platform/qt/qt_host.h"

namespace {

using namespace mdv::scene3d;

constexpr int kW = 480, kH = 360;

std::string Arg(int argc, char** argv, const char* name, std::string fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return argv[i + 1];
  return fallback;
}

QImage Draw(Direct3DDevice8& dev, CD3DFrame& root) {
  root.UpdateFrames();
  dev.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00203040, 1, 0);
  dev.BeginScene();
  root.Render(dev);
  dev.EndScene();
  QImage img(kW, kH, QImage::Format_RGB32);
  for (int y = 0; y < kH; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
    for (int x = 0; x < kW; ++x) line[x] = 0xFF000000u | dev.Pixel(x, y);
  }
  return img;
}

// Every material of the tree at half alpha.
void HalfTransparent(CD3DFrame& f) {
  for (int i = 0; i < f.GetChildMeshCount(); ++i) {
    CD3DMesh& mesh = *f.GetChildMesh(i);
    for (int m = 0; m <= mesh.GetMaterialCount() && mesh.bUseMaterials; ++m) {
      try {
        D3DMATERIAL8 mat = mesh.GetMaterial(m);
        mat.Diffuse.a = 0.5f;
        mesh.SetMaterial(m, mat);
      } catch (const mdv::base::Error&) {
        // a mesh without material slots keeps the device's material
      }
    }
  }
  for (int i = 0; i < f.GetChildFrameCount(); ++i) HalfTransparent(*f.GetChildFrame(i));
}

bool HasFlag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == name) return true;
  return false;
}

int Count(const CD3DFrame& f, bool meshes) {
  int n = meshes ? f.GetChildMeshCount() : 1;
  for (int i = 0; i < f.GetChildFrameCount(); ++i) n += Count(*f.GetChildFrame(i), meshes);
  return n;
}


// Late-bound calls on the engine and its builder, as a program makes them.
using mdv::base::InvokeKind;
using mdv::base::Variant;

Variant Call(mdv::base::Object& o, const char* name, std::vector<Variant> a = {}) {
  return mdv::base::CallByName(o, name, InvokeKind::Method, a);
}
Variant Get(mdv::base::Object& o, const char* name) {
  return mdv::base::CallByName(o, name, InvokeKind::PropertyGet);
}
void Let(mdv::base::Object& o, const char* name, Variant v) {
  std::vector<Variant> a = {std::move(v)};
  mdv::base::CallByName(o, name, InvokeKind::PropertyLet, a);
}

// The engine's pane (a text TIN through its loader, spinning) and the fogged,
// half-transparent X file pane, drawn once on the viewer's own device before the
// engine starts its device.
int TinGallery(QApplication& app, Direct3DDevice8& dev, CD3DFramePtr model, const std::string& land_file,
               const std::string& scene_file) {
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  RegisterSceneViews(host);

  HalfTransparent(*model);
  SetViewMatrix({6, 5.5f, -9}, {0.5f, -0.5f, 0}, {0, 1, 0});
  dev.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  dev.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // The material's alpha through the textured stage, not the texture's alone.
  dev.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  dev.SetRenderState(D3DRS_FOGENABLE, 1);
  dev.SetRenderState(D3DRS_FOGCOLOR, 0x00203040);
  dev.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  const float start = 6, end = 16;
  dev.SetRenderState(D3DRS_FOGSTART, std::bit_cast<std::uint32_t>(start));
  dev.SetRenderState(D3DRS_FOGEND, std::bit_cast<std::uint32_t>(end));
  const QImage model_picture = Draw(dev, *model);

  QWidget window;
  window.setWindowTitle("Scene viewer");
  auto* outer = new QVBoxLayout(&window);
  auto* layout = new QHBoxLayout;
  outer->addLayout(layout);
  auto* left_box = new QVBoxLayout;
  auto* left_title = new QLabel;
  auto* view = new mdv::platform::qt::DrawingBox;
  view->setFixedSize(kW, kH);
  left_box->addWidget(left_title);
  left_box->addWidget(view);
  layout->addLayout(left_box);
  auto* right_box = new QVBoxLayout;
  auto* right = new QLabel;
  right->setFixedSize(kW, kH);
  right->setPixmap(QPixmap::fromImage(model_picture));
  right_box->addWidget(new QLabel("X file: fogged, textured, half-transparent"));
  right_box->addWidget(right);
  layout->addLayout(right_box);
  auto* bottom = new QHBoxLayout;
  auto* picked = new QLabel("Click the TIN to pick a face; S saves the scene, O opens it again.");
  auto* select = new QPushButton("Select Device...");
  bottom->addWidget(picked, 1);
  bottom->addWidget(select);
  outer->addLayout(bottom);
  window.show();
  QApplication::processEvents();  // the box takes its size

  // The engine, by name, on the drawing box.
  const std::shared_ptr<mdv::base::Object> engine = mdv::scene3d::CreateSceneObject("Dx8Engine");
  const std::shared_ptr<mdv::platform::qt::QtSurface> surface = view->surface();
  surface->ScaleMode(3);
  const std::int32_t started =
      Call(*engine, "InitDevice", {Variant(std::shared_ptr<mdv::base::Object>(surface)), Variant(std::int32_t{30})})
          .ToLong();
  if (started > 0) {
    picked->setText("The scene engine did not start (" + QString::number(started) + ").");
    return app.exec();
  }
  Call(*engine, "Window_Resize");
  Let(*engine, "BackColor", std::int32_t{0x00203040});
  std::string frame_name, mesh_name;
  int faces = 0;
  try {
    Call(*engine, "LoadLand", {Variant(land_file)});
    const std::shared_ptr<mdv::base::Object> builder = Get(*engine, "xMesh").ToObject();
    const Variant mesh = Call(*builder, "ResolveMesh");
    faces = Call(*mesh.ToObject(), "GetNumFaces").ToLong();
    Call(*engine, "ClearScene");
    frame_name = "F-" + Call(*engine, "GenerateHandle").ToString();
    mesh_name = "M-" + Call(*engine, "GenerateHandle").ToString();
    const Variant frame = Call(*engine, "newFrame", {Variant(frame_name)});
    Call(*engine, "AddUserMesh", {Variant(""), Variant(mesh_name), mesh, Variant(frame.ToLong())});
    const std::int32_t green = Call(*engine, "InvertRGB", {Variant(std::int32_t{0x0073CC8C})}).ToLong();
    Call(*engine, "Mesh_AddMaterial", {Variant(mesh_name), Variant(std::int32_t{0}), Variant(green), Variant(green),
                                       Variant(std::int32_t{0})});
    Let(*engine, "RenderMode", std::int16_t{2});
  } catch (const mdv::base::Error& e) {
    picked->setText(QString::fromStdString("The text TIN could not be loaded: " + e.description()));
  }
  Call(*engine, "SetCameraView", {Variant(0.0f), Variant(95.0f), Variant(-150.0f)});
  std::printf("text TIN %s: %d faces in frame %s, mesh %s\n", land_file.c_str(), faces, frame_name.c_str(),
              mesh_name.c_str());
  std::fflush(stdout);

  bool spinning = true;
  auto title = [&] {
    const std::int32_t frames = Get(*engine, "Frame_Count").ToLong(), meshes = Get(*engine, "Mesh_Count").ToLong();
    left_title->setText(QString::fromStdString("Scene engine: text TIN, " + std::to_string(frames) + " frame(s), " +
                                               std::to_string(meshes) + " mesh(es), " +
                                               (spinning ? "spinning" : "stopped at the pick")));
  };
  title();
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!spinning) return;
    Call(*engine, "Frame_Rotate", {Variant(frame_name), Variant(0.0f), Variant(1.0f), Variant(0.0f), Variant(1.5f)});
    Call(*engine, "DrawScene");
  });
  // A pick stops the turn so the face stays under the pointer; a click beside the TIN
  // sets it turning again.
  view->MouseDown = [&](int, int, float x, float y) {
    std::vector<Variant> a = {Variant(x), Variant(y), Variant(""), Variant("")};
    const std::int32_t face = mdv::base::CallByName(*engine, "PickSelectFace", InvokeKind::Method, a).ToLong();
    if (face > 0) {
      Call(*engine, "Mesh_SelectFace", {a[3], Variant(face)});
      spinning = false;
      char text[240];
      std::snprintf(text, sizeof text, "Picked: frame \"%s\", mesh \"%s\", face %d of %d", a[2].ToString().c_str(),
                    a[3].ToString().c_str(), face, faces);
      picked->setText(text);
    } else {
      spinning = true;
      picked->setText("Nothing picked: turning again.");
    }
    Call(*engine, "DrawScene");
    title();
  };
  QShortcut save(QKeySequence(Qt::Key_S), &window);
  QObject::connect(&save, &QShortcut::activated, [&] {
    try {
      Call(*engine, "SaveScene", {Variant(scene_file)});
      picked->setText(QString::fromStdString("Saved the scene to " + scene_file));
    } catch (const mdv::base::Error& e) {
      picked->setText(QString::fromStdString("The scene could not be saved: " + e.description()));
    }
  });
  QShortcut open(QKeySequence(Qt::Key_O), &window);
  QObject::connect(&open, &QShortcut::activated, [&] {
    try {
      Call(*engine, "OpenScene", {Variant(scene_file)});
      const std::int32_t frames = Get(*engine, "Frame_Count").ToLong();
      const std::int32_t meshes = Get(*engine, "Mesh_Count").ToLong();
      picked->setText(QString::fromStdString("Opened " + scene_file + ": " + std::to_string(frames) + " frame(s), " +
                                             std::to_string(meshes) + " mesh(es); frame " + frame_name + " is " +
                                             (Call(*engine, "GetFrameID", {Variant(frame_name)}).ToLong() != 0
                                                  ? "back"
                                                  : "missing")));
      Call(*engine, "DrawScene");
      title();
    } catch (const mdv::base::Error& e) {
      picked->setText(QString::fromStdString("The scene could not be opened: " + e.description()));
    }
  });

  frmSelectDevice form;
  std::unique_ptr<QWidget> dialog;
  QObject::connect(select, &QPushButton::clicked, [&] {
    if (!dialog) {
      form.Load();
      dialog = MakeSelectDeviceView(form);
    }
    dialog->show();
    dialog->raise();
  });

  Call(*engine, "DrawScene");
  timer.start(40);
  const int result = app.exec();
  Call(*engine, "Deactivate");
  return result;
}

// The samples: MDV_DATA_DIR, else the build tree's data beside the tools folder, so the
// viewer finds them from any working folder; "data" of the working folder last.
std::string DataFolder() {
  if (const char* env = std::getenv("MDV_DATA_DIR"); env != nullptr && *env != '\0') return env;
  const std::filesystem::path beside =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "data";
  std::error_code ignored;
  if (std::filesystem::is_directory(beside / "scene", ignored)) return beside.lexically_normal().string();
  return "data";
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string data = DataFolder();
  const std::string sample = data + "/scene/gallery.x";
  const std::string x_file = Arg(argc, argv, "--x", sample);
  const std::string scene_file =
      Arg(argc, argv, "--scene", (std::filesystem::temp_directory_path() / "mdv_viewer.scene").string());

  auto& g = Globals();
  g.g_windowWidth = kW;
  g.g_windowHeight = kH;
  g.g_dev = std::make_shared<Direct3DDevice8>(D3DPRESENT_PARAMETERS{}, kW, kH);
  g.g_mediaPath = std::filesystem::path(x_file).parent_path().string() + "/";
  Direct3DDevice8& dev = *g.g_dev;
  SetupDefaultScene();
  SetViewMatrix({6, 5.5f, -9}, {0.5f, -0.5f, 0}, {0, 1, 0});
  D3DLIGHT8 light;
  light.Direction = {-0.4f, -1, 0.6f};
  light.Diffuse = {1, 1, 1, 1};
  dev.SetLight(0, light);
  dev.LightEnable(0, true);
  dev.SetRenderState(D3DRS_AMBIENT, 0x00505050);
  dev.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

  // The X file into a frame under the root, with its animation set.
  auto root = std::make_shared<CD3DFrame>();
  root->ObjectName = "Root";
  auto loaded = std::make_shared<CD3DFrame>();
  auto anim = std::make_shared<CD3DAnimation>();
  const bool ok = loaded->InitFromFile(x_file, root, anim.get());
  loaded->ObjectName = "Model";
  anim->SetTime(20);

  // The tree as scene-file blocks, and opened again into a new root.
  auto reopened = std::make_shared<CD3DFrame>();
  std::string status;
  try {
    {
      std::ofstream out(scene_file, std::ios::binary);
      root->SaveFrame(out, 1);
    }
    std::ifstream in(scene_file, std::ios::binary);
    reopened->ObjectName = ReadKeywordValue("BEGIN FRAME", in, false).substr(1);
    reopened->LoadFrameFromSceneFile(in);
    reopened->ComputeNormals();
  } catch (const mdv::base::Error& e) {
    status = " | scene file: " + e.description();
  }
  const std::string counts = std::to_string(Count(*root, false)) + " frames, " +
                             std::to_string(Count(*root, true)) + " meshes";
  std::printf("x file %s: %s, %s, %d animations; scene file %s%s\n", x_file.c_str(),
              ok ? "loaded" : "NOT loaded", counts.c_str(), anim->GetChildCount(), scene_file.c_str(),
              status.c_str());

  if (HasFlag(argc, argv, "--tin"))
    return TinGallery(app, dev, root,
                      Arg(argc, argv, "--land", data + "/scene/road.tin"),
                      scene_file);

  QWidget window;
  window.setWindowTitle("Scene viewer");
  auto* layout = new QHBoxLayout(&window);
  auto pane = [&](const QString& caption) {
    auto* box = new QVBoxLayout;
    auto* title = new QLabel(caption);
    auto* picture = new QLabel;
    picture->setFixedSize(kW, kH);
    box->addWidget(title);
    box->addWidget(picture);
    layout->addLayout(box);
    return std::pair{title, picture};
  };
  // Named pointers, not a structured binding: the timer's lambda captures them.
  const auto left_pane = pane("");
  QLabel* const left_title = left_pane.first;
  QLabel* const left = left_pane.second;
  auto [right_title, right] = pane(QString::fromStdString("Reopened from the scene file (" + counts + ")" + status));
  right->setPixmap(QPixmap::fromImage(Draw(dev, *reopened)));

  float t = 20;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    t += 2;
    anim->SetTime(t);
    left->setPixmap(QPixmap::fromImage(Draw(dev, *root)));
    left_title->setText(QString::fromStdString("X file, playing: t = " + std::to_string(static_cast<int>(t) % 100) +
                                               " of 100 (" + counts + ")"));
  });
  timer.start(40);
  window.show();
  return app.exec();
}
