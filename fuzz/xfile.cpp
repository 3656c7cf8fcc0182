// The text X reader: parse, load every mesh as one, then walk frames and animations the
// way the scene engine does.
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "scene3d/animation.h"
#include "scene3d/frame.h"
#include "scene3d/xfile/xfile.h"
#include "scene3d/xfile/xmesh.h"
#include "fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    mdv::scene3d::xfile::LoadMeshFromX(mdv::scene3d::xfile::ParseXFile(text));
  } catch (const mdv::base::Error&) {
  }
  const std::string path = mdv::fuzz::WriteInput(data, size, ".x");
  auto frame = std::make_shared<mdv::scene3d::CD3DFrame>();
  mdv::scene3d::CD3DAnimation anim;
  try {
    if (frame->InitFromFile(path, nullptr, &anim)) {
      anim.SetTime(0);
      anim.SetTime(1e9f);
    }
  } catch (const mdv::base::Error&) {
  }
  return 0;
}
