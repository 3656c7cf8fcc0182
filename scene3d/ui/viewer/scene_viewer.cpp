// A small viewer of the scene files' road: an X file is loaded into a frame with its
// animation and plays on the left; its tree, saved as scene-file blocks and opened
// again, stands on the right. Both are drawn by the engine's software device.
// With --tin the left pane shows instead a surveyed road's TIN put through the mesh
// builder, lit and spinning; the right pane the X file fogged and half-transparent. A
// click on the TIN names the picked face, and a button opens Select Device.
//
// Usage: mdv_scene_viewer [--x FILE] [--scene FILE] [--tin]   (default: the sample under data/scene)

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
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
#include "scene3d/animation.h"
#include "scene3d/d3d_util.h"
#include "scene3d/frame.h"
#include "scene3d/math3d.h"
#include "scene3d/mesh_builder.h"
#include "scene3d/mesh_node.h"
#include "scene3d/pick.h"
#include "scene3d/pub_dx.h"
#include "scene3d/select_device_form.h"
#include "scene3d/ui/select_device_view.h"
#include "platform/host.h"
#include "platform/qt/qt_host.h"
#include "terrain/analysis/triangulator.h"
#include "terrain/model/point_list.h"
#include "terrain/model/triangle_mesh.h"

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

// The road's survey: a smooth hill on a tilt over (0, 0)-(100, 80), a jittered grid, a
// hull, a hole and two road paths, triangulated.
double Hill(double x, double y) {
  const double dx = x - 50, dy = y - 40;
  return 100 + 20 * std::exp(-(dx * dx + dy * dy) / 800) + 0.05 * x;
}

std::unique_ptr<mdv::terrain::TriangleMesh> RoadTin() {
  using mdv::terrain::PointList;
  auto points = std::make_shared<PointList>();
  std::uint64_t state = 20261214;
  auto jitter = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return 1.5 * (static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0);
  };
  for (int j = 0; j < 17; ++j)
    for (int i = 0; i < 21; ++i) {
      const double x = i * 5 + jitter(), y = j * 5 + jitter();
      points->AddVertex(x, y, Hill(x, y));
    }
  auto line = [](mdv::terrain::cEnumModel model, std::initializer_list<std::pair<double, double>> xy) {
    auto list = std::make_shared<PointList>();
    list->Model = model;
    for (auto [x, y] : xy) list->AddVertex(x, y, Hill(x, y));
    return mdv::base::Variant(list);
  };
  mdv::base::Collection c;
  c.Add(line(mdv::terrain::csHull,
             {{4, 4}, {60, 2}, {97, 6}, {98, 50}, {90, 77}, {40, 78}, {3, 70}, {2, 30}, {4, 4}}));
  c.Add(line(mdv::terrain::csHole, {{66, 22}, {80, 24}, {82, 36}, {68, 38}, {66, 22}}));
  c.Add(line(mdv::terrain::csPath, {{10, 62}, {30, 66.3}, {55, 67.1}, {86, 61.2}}));
  c.Add(line(mdv::terrain::csPath, {{12, 14.2}, {28, 21.7}, {44, 19.1}}));
  mdv::terrain::Triangulator tri;
  tri.Initialise(*points, &c);
  return tri.GetTriangleMesh();
}

// Each triangle on its own three vertices, so face i is the TIN's triangle i + 1; plan
// x, y become x, z around the centre, heights stretched 1.5 times.
CD3DFramePtr TinFrame(const mdv::terrain::TriangleMesh& tin, MeshBuilder& builder) {
  builder.Init();
  std::int16_t n = 0;
  for (std::int32_t i = 1; i <= tin.TriangleCount() && n + 3 < 32767; ++i) {
    double c[9];
    tin.GetTriangle(i, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    for (int k = 0; k < 3; ++k) {
      const double x = c[3 * k], y = c[3 * k + 1], z = c[3 * k + 2];
      builder.AddVertex(static_cast<float>(x - 50) / 10, static_cast<float>(z - 105) * 3 / 20,
                        static_cast<float>(y - 40) / 10, 1, static_cast<float>(x / 100), static_cast<float>(y / 80));
    }
    builder.ConnectIndexes(n, static_cast<std::int16_t>(n + 1), static_cast<std::int16_t>(n + 2));
    n = static_cast<std::int16_t>(n + 3);
  }
  auto mesh = std::make_shared<CD3DMesh>();
  mesh->ObjectName = "TIN";
  mesh->InitFromD3DXMesh(builder.ResolveMesh());
  mesh->ComputeNormals();
  mesh->bUseMaterials = true;
  D3DMATERIAL8 m;
  m.Diffuse = {0.55f, 0.8f, 0.45f, 1};
  m.Ambient = {0.55f, 0.8f, 0.45f, 1};
  mesh->SetMaterial(0, m);
  auto frame = std::make_shared<CD3DFrame>();
  frame->ObjectName = "Road TIN";
  frame->AddMesh(mesh);
  return frame;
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

class ClickLabel : public QLabel {
 public:
  std::function<void(int, int)> clicked;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (clicked) clicked(e->position().toPoint().x(), e->position().toPoint().y());
  }
};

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


// The TIN pane and the fogged, half-transparent X file pane, drawn one after the other on
// the one device with their own states.
int TinGallery(QApplication& app, Direct3DDevice8& dev, CD3DFramePtr model) {
  mdv::platform::qt::QtHost host;
  mdv::platform::SetHost(&host);
  RegisterSceneViews(host);

  const std::unique_ptr<mdv::terrain::TriangleMesh> tin = RoadTin();
  MeshBuilder builder;
  CD3DFramePtr tin_root = std::make_shared<CD3DFrame>();
  tin_root->ObjectName = "Root";
  CD3DFramePtr tin_frame = TinFrame(*tin, builder);
  tin_root->AddChild(tin_frame);
  const int faces = tin->TriangleCount();
  std::printf("road TIN: %d triangles, %d builder vertices\n", faces, builder.vCount);
  std::fflush(stdout);
  HalfTransparent(*model);

  auto tin_states = [&] {
    SetViewMatrix({0, 11, -13}, {0, 2.6f, 0}, {0, 1, 0});  // aimed at the hilltop
    dev.SetRenderState(D3DRS_FOGENABLE, 0);
    dev.SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    dev.SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    dev.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  };
  auto model_states = [&] {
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
  };

  QWidget window;
  window.setWindowTitle("Scene viewer");
  auto* outer = new QVBoxLayout(&window);
  auto* layout = new QHBoxLayout;
  outer->addLayout(layout);
  auto* left_box = new QVBoxLayout;
  auto* left_title = new QLabel;
  auto* left = new ClickLabel;
  left->setFixedSize(kW, kH);
  left_box->addWidget(left_title);
  left_box->addWidget(left);
  layout->addLayout(left_box);
  auto* right_box = new QVBoxLayout;
  auto* right = new QLabel;
  right->setFixedSize(kW, kH);
  right_box->addWidget(new QLabel("X file: fogged, textured, half-transparent"));
  right_box->addWidget(right);
  layout->addLayout(right_box);
  auto* bottom = new QHBoxLayout;
  auto* picked = new QLabel("Click the TIN to pick a face.");
  auto* select = new QPushButton("Select Device...");
  bottom->addWidget(picked, 1);
  bottom->addWidget(select);
  outer->addLayout(bottom);

  model_states();
  right->setPixmap(QPixmap::fromImage(Draw(dev, *model)));

  float angle = 0;
  bool spinning = true;
  auto draw_tin = [&] {
    tin_frame->SetMatrix(D3DXMatrixRotationY(angle));
    tin_states();
    left->setPixmap(QPixmap::fromImage(Draw(dev, *tin_root)));
    left_title->setText(QString::fromStdString("Road TIN through the mesh builder (" + std::to_string(faces) +
                                               " faces), " + (spinning ? "spinning" : "stopped at the pick")));
  };
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!spinning) return;
    angle += 0.03f;
    draw_tin();
  });
  // A pick stops the turn so the face stays under the pointer; a click beside the TIN
  // sets it turning again.
  left->clicked = [&](int x, int y) {
    tin_states();
    CD3DPick pick;
    CD3DMesh& mesh = *tin_frame->GetChildMesh(0);
    if (pick.ViewportPick(dev, *tin_root, static_cast<float>(x), static_cast<float>(y)) && pick.GetCount() > 0) {
      const int n = pick.FindNearest();
      mesh.SelectedFace = static_cast<std::int16_t>(pick.GetPickedFace(n));
      mesh.SetSelectedFace();
      spinning = false;
      char text[200];
      std::snprintf(text, sizeof text, "Picked: frame \"%s\", mesh \"%s\", face %d of %d",
                    pick.GetFrame(n)->ObjectName.c_str(), pick.GetMesh(n)->ObjectName.c_str(),
                    pick.GetPickedFace(n), faces);
      picked->setText(text);
    } else {
      mesh.SelectedFace = 0;
      spinning = true;
      picked->setText("Nothing picked: turning again.");
    }
    draw_tin();
  };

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

  draw_tin();
  timer.start(40);
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const char* data_dir = std::getenv("MDV_DATA_DIR");
  const std::string sample = std::string(data_dir ? data_dir : "data") + "/scene/gallery.x";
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

  if (HasFlag(argc, argv, "--tin")) return TinGallery(app, dev, root);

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
