// Calls the shared library built on the framework's archives.
#include <cstdio>

extern "C" int arias_plugin_objects();
extern "C" double arias_plugin_intensity(const char* text);

int main() {
  std::printf("objects %d Ia %.6f\n", arias_plugin_objects(),
              arias_plugin_intensity("0 0\n1 1\n2 0\n"));
  return 0;
}
