// Makes every class of the framework library by name, as a late-binding caller does.
#include <cstdio>

#include "framework/services/framework_objects.h"

int main() {
  for (const char* name : {"Arias", "EarthQuake", "Geometry", "Math", "MetricConvert", "Base"}) {
    if (mdv::framework::CreateFrameworkObject(name) == nullptr) {
      std::fprintf(stderr, "%s was not made\n", name);
      return 1;
    }
  }
  return 0;
}
