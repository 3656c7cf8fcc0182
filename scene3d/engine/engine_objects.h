#pragma once
// The scene engine library's creatable classes by name, as a program creates them:
// "Dx8Engine" and "cLand" (compared without regard to case). Null for another name.

#include <memory>
#include <string_view>

#include "base/object.h"

namespace mdv::scene3d {

std::shared_ptr<base::Object> CreateSceneObject(std::string_view name);

}  // namespace mdv::scene3d
