// The scene engine's scene file reader on a started engine (a headless box).
#include <cstdint>
#include <sstream>
#include <string>

#include "base/error.h"
#include "platform/host_objects.h"
#include "scene3d/engine/dx8_engine.h"

// Feeds the bytes as a scene stream to one engine that is started once and shared by every input
// in the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mdv::platform::HeadlessPictureBox box(64, 48);
  static mdv::scene3d::Dx8Engine engine;
  static const bool started = [] {
    box.ScaleMode(3);
    return engine.InitDevice(&box, mdv::scene3d::IM_Windowed) < 0;
  }();
  if (!started) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    engine.OpenSceneFromStream(in, "fuzz.scene");
    // Reached only when the load did not throw, so a rejected scene is never drawn.
    engine.DrawScene();
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
