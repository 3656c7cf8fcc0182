// A shared library built on the framework's archives, as a plug-in or a language
// binding would be: the classes made by name, and the Arias intensity of a record text.
#include <string>

#include "framework/engineering/accelerogram.h"
#include "framework/engineering/numeric_helpers.h"
#include "framework/services/framework_objects.h"

extern "C" __attribute__((visibility("default"))) int arias_plugin_objects() {
  int made = 0;
  for (const char* name : {"Arias", "EarthQuake", "Geometry", "Math", "MetricConvert", "Base"}) {
    if (mdv::framework::CreateFrameworkObject(name) != nullptr) ++made;
  }
  return made;
}

// The Arias intensity of a blank-separated record, or -1 when none is computed.
extern "C" __attribute__((visibility("default"))) double arias_plugin_intensity(const char* text) {
  namespace fw = mdv::framework;
  fw::AccelerogramRecord record;
  float ia = 0;
  if (!fw::ReadAccelerogramRecord(text, " ", 1, 1, record) ||
      !fw::AriasIntensity(record, fw::Math().pi, ia)) {
    return -1;
  }
  return ia;
}
