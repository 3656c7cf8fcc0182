#pragma once
// Small steps shared by the service windows.

#include <string>

#include "base/numbers.h"
#include "base/variant.h"
#include "framework/services/base_utilities.h"
#include "framework/services/class_check.h"
#include "platform/settings.h"

namespace mdv::framework {

// A number typed in a text box, as a Single.
inline float ValrSingle(const std::string& text) {
  return base::CSng(Base::Valr(base::Variant(text)));
}

// The value of `key` in the services section of the settings.
inline std::string ServicesSetting(const char* key, const char* fallback = "") {
  return platform::Settings().Get(kServicesApp, kServicesSection, key, fallback);
}

}  // namespace mdv::framework
