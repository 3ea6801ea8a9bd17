// Loads the endpoint library the way the panel does and prints where it came from:
// "loaded PATH" and "bound yes|no" (whether its enumeration export is there), or
// "not loaded". Run from wherever a test put a copy of it.
#include <cstdio>

#include "Audiomixer.h"
#include "library_file.h"

int main() {
  using namespace vz::panel;
  HMODULE module =
      LoadLibrarySafely(ProgramFolder(), kEndpointLibraryName, EmbeddedEndpointLibrary());
  if (!module) {
    std::printf("not loaded\n");
    return 1;
  }
  char path[4096];
  GetModuleFileNameA(module, path, sizeof path);
  std::printf("loaded %s\n", path);
  std::printf("bound %s\n", GetProcAddress(module, "epvdevenum") ? "yes" : "no");
  FreeLibrary(module);
  return 0;
}
