/*
 * Maps a class name to a make_shared call, so each successful lookup builds a fresh instance and
 * none is cached here.
 */
#include "scene3d/engine/engine_objects.h"

#include "base/text_case.h"
#include "scene3d/engine/dx8_engine.h"
#include "scene3d/engine/land.h"

namespace mdv::scene3d {

std::shared_ptr<base::Object> CreateSceneObject(std::string_view name) {
  if (base::EqualsNoCase(name, "Dx8Engine")) return std::make_shared<Dx8Engine>();
  if (base::EqualsNoCase(name, "cLand")) return std::make_shared<cLand>();
  return nullptr;
}

}  // namespace mdv::scene3d
