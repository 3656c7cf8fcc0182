// A small viewer of the scene files' road: an X file is loaded into a frame with its
// animation and plays on the left; its tree, saved as scene-file blocks and opened
// again, stands on the right. Both are drawn by the engine's software device.
//
// Usage: mdv_scene_viewer [--x FILE] [--scene FILE]   (default: the sample under data/scene)

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/error.h"
#include "scene3d/animation.h"
#include "scene3d/d3d_util.h"
#include "scene3d/frame.h"
#include "scene3d/pub_dx.h"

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

int Count(const CD3DFrame& f, bool meshes) {
  int n = meshes ? f.GetChildMeshCount() : 1;
  for (int i = 0; i < f.GetChildFrameCount(); ++i) n += Count(*f.GetChildFrame(i), meshes);
  return n;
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
  auto [left_title, left] = pane("");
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
