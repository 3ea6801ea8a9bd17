// The system, Windows and current folders.
#include <unistd.h>

#include <cerrno>

#include "kernel/current_profile.h"
#include "kernel/paths.h"
#include "winbase.h"
#include "winerror.h"

extern "C" UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  // The folder comes from the machine profile, so a later set_current changes what this returns.
  return vz::kernel::copy_out(vz::machine::current()->system_folder, buffer, size);
}

// The folder that holds the system folder, as C:\WINDOWS holds C:\WINDOWS\system32.
extern "C" UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return vz::kernel::copy_out(vz::kernel::directory_of(vz::machine::current()->system_folder),
                              buffer, size);
}

extern "C" DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  return vz::kernel::copy_out(vz::kernel::current_folder(), buffer, size);
}

extern "C" BOOL SetCurrentDirectoryA(LPCSTR path) {
  // A null or empty path fails here, before chdir, and leaves the current folder unchanged.
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // chdir changes the folder for the whole process, not only the calling thread.
  if (::chdir(vz::kernel::to_unix_path(path).c_str()) != 0) {
    // Only ENOENT and ENOTDIR get their own codes; any other errno, such as EACCES, becomes
    // ERROR_ACCESS_DENIED.
    SetLastError(errno == ENOENT    ? ERROR_FILE_NOT_FOUND
                 : errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                    : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}
