// GetOsClass: which Windows the panel runs on, and so which path the mixer takes.
#include "Audiomixer.h"

namespace vz::panel {

int ClassifyOs(DWORD platformId, DWORD major, DWORD minor) {
  if (platformId != VER_PLATFORM_WIN32_NT) return 0;
  if (major == 5 && minor == 0) return 1;
  if (major == 5 && minor == 1) return 2;
  if (major == 6 && minor == 0) return 3;
  return 0;
}

int GetOsClass() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 0;
  return ClassifyOs(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

}  // namespace vz::panel
