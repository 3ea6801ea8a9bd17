// ShellExecuteA for what the programs open: executables, with the verb "open" (or
// none). A file that is not a program has no association here.
#include <strings.h>

#include <string>

#include "kernel/command_line.h"
#include "kernel/process.h"
#include "shellapi.h"
#include "winbase.h"
#include "winerror.h"

namespace {

constexpr DWORD kErrorNoAssociation = 1155;  // ERROR_NO_ASSOCIATION

HINSTANCE result(uintptr_t code) {
  return reinterpret_cast<HINSTANCE>(code);
}

HINSTANCE fail(DWORD error, uintptr_t code) {
  SetLastError(error);
  return result(code);
}

}  // namespace

extern "C" HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                                   LPCSTR directory, INT show_command) {
  if (operation != nullptr && *operation != '\0' && ::strcasecmp(operation, "open") != 0)
    return fail(kErrorNoAssociation, SE_ERR_NOASSOC);
  if (file == nullptr || *file == '\0') return fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);

  vz::kernel::ProgramLookup found = vz::kernel::find_program(file);
  if (found.path.empty())
    return found.error == ERROR_PATH_NOT_FOUND ? fail(ERROR_PATH_NOT_FOUND, SE_ERR_PNF)
                                               : fail(ERROR_FILE_NOT_FOUND, SE_ERR_FNF);

  std::string line = vz::kernel::join_command_line({file});
  if (parameters != nullptr && *parameters != '\0') line += std::string(" ") + parameters;

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show_command);
  PROCESS_INFORMATION info{};
  const char* folder = directory != nullptr && *directory != '\0' ? directory : nullptr;
  if (!CreateProcessA(found.path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder,
                      &startup, &info)) {
    DWORD error = GetLastError();
    // Not a program: as a document without an associated program would be.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_BAD_FORMAT)
      return fail(error, SE_ERR_NOASSOC);
    if (error == ERROR_PATH_NOT_FOUND) return result(SE_ERR_PNF);
    return result(error <= 32 ? error : SE_ERR_FNF);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);  // the child is collected when it ends
  return result(42);
}
