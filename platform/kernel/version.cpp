// GetVersionExA and GetVersion report the profile's Windows version.
#include <algorithm>
#include <cstring>

#include "kernel/current_profile.h"
#include "winbase.h"
#include "winerror.h"

static_assert(sizeof(OSVERSIONINFOA) == 148);
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

extern "C" BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const auto& v = vz::machine::current()->version;
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = v.platform_id;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::memcpy(info->szCSDVersion, v.csd.data(),
              std::min(v.csd.size(), sizeof info->szCSDVersion - 1));
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
    ex->wServicePackMajor = v.service_pack_major;
    ex->wServicePackMinor = v.service_pack_minor;
    ex->wSuiteMask = v.suite_mask;
    ex->wProductType = v.product_type;
    ex->wReserved = 0;
  }
  return TRUE;
}

// Major version in the low byte, minor in the next, the build in the high word on
// the NT family; other families set the top bit instead.
extern "C" DWORD GetVersion(void) {
  const auto& v = vz::machine::current()->version;
  DWORD low = (v.major & 0xFF) | ((v.minor & 0xFF) << 8);
  if (v.platform_id == VER_PLATFORM_WIN32_NT) return low | ((v.build & 0x7FFF) << 16);
  return low | 0x80000000u;
}
