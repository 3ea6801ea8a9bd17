// Loads libraries by file name on a machine whose system folder is argv[1], and says
// for each whether it loaded ("NAME loaded" or "NAME missing ERROR").
#include <cstdio>

#include "kernel/current_profile.h"
#include "windows.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto profile = *vz::machine::current();
  profile.system_folder = argv[1];
  vz::machine::set_current(profile);
  for (int i = 2; i < argc; ++i) {
    if (LoadLibraryA(argv[i]))
      std::printf("%s loaded\n", argv[i]);
    else
      std::printf("%s missing %lu\n", argv[i], static_cast<unsigned long>(GetLastError()));
  }
  return 0;
}
