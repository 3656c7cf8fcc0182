#pragma once
// The framework library's creatable classes by name, as a program created them:
// "Base", "HTMLHelp", "ClassCheck", "Preferences", "Printer1", "Sendemail", "RecentFile",
// "Geometry", "MetricConvert", "Math", "EarthQuake", "Arias" (compared without regard
// to case). Null for another name.

#include <memory>
#include <string_view>

#include "base/object.h"

namespace mdv::framework {

std::shared_ptr<base::Object> CreateFrameworkObject(std::string_view name);

}  // namespace mdv::framework
