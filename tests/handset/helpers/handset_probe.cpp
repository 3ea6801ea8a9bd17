// Runs the handset registry in a fresh process and prints what it did, one line each:
//   handset_probe lookups         builds the registry twice and prints every load and
//                                 lookup the binding asks for ("load X", "lookup F")
//   handset_probe bare DIR        the same once on a machine whose system folder is DIR
//   handset_probe watch N [P MAJ MIN]
//                                 builds the registry (on a machine that reports
//                                 platform P, version MAJ.MIN if given), prints "ready
//                                 COUNT CLASS", then "change COUNT OPEN" for each
//                                 change until N changes (or 10 s) have passed
// Each mode ends with "count N" lines where it looked at DeviceCount.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "USBDevice.h"
#include "api_binding.h"
#include "kernel/current_profile.h"
#include "windows.h"

using vz::bridge::Loader;
using vz::bridge::TUSBPhoneDevice;

namespace {

vz::bridge::ModuleLoader g_real;

HMODULE LoggedLoad(LPCSTR name) {
  std::printf("load %s\n", name);
  return g_real.LoadLibrary(name);
}

FARPROC LoggedLookup(HMODULE module, LPCSTR name) {
  std::printf("lookup %s\n", name);
  return g_real.GetProcAddress(module, name);
}

void LogLoader() {
  g_real = Loader;
  Loader.LoadLibrary = LoggedLoad;
  Loader.GetProcAddress = LoggedLookup;
}

// Builds the registry, writes one status report and destroys it again.
void OneLife() {
  auto registry = std::make_unique<TUSBPhoneDevice>();
  std::printf("count %u\n", registry->DeviceCount());
  registry->WriteIndicator(6);
}

int Watch(int changes_wanted) {
  TUSBPhoneDevice registry;
  int changes = 0;
  registry.SetOnChange([&] {
    ++changes;
    bool open = registry.DeviceCount() > 0 && registry.Device(0)->FOpen;
    std::printf("change %u %s\n", registry.DeviceCount(), open ? "open" : "closed");
    std::fflush(stdout);
  });
  std::printf("ready %u %u\n", registry.DeviceCount(), vz::bridge::WindowsClass());
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  MSG msg;
  while (changes < changes_wanted && GetTickCount() - start < 10000) {
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
  return changes == changes_wanted ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  try {
    if (mode == "lookups") {
      LogLoader();
      OneLife();
      OneLife();
      return 0;
    }
    if (mode == "bare" && argc == 3) {
      auto profile = *vz::machine::current();
      profile.system_folder = argv[2];
      vz::machine::set_current(profile);
      LogLoader();
      OneLife();
      return 0;
    }
    if (mode == "watch" && argc == 6) {
      auto profile = *vz::machine::current();
      profile.version.platform_id = static_cast<uint32_t>(std::atoi(argv[3]));
      profile.version.major = static_cast<uint32_t>(std::atoi(argv[4]));
      profile.version.minor = static_cast<uint32_t>(std::atoi(argv[5]));
      vz::machine::set_current(profile);
    }
    if (mode == "watch" && (argc == 3 || argc == 6)) return Watch(std::atoi(argv[2]));
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 1;
  }
  return 2;
}
