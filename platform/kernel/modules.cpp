// Modules: LoadLibraryA is dlopen after a Windows-style search, GetProcAddress is
// dlsym limited to the module's own definitions, and kernel32/user32 are built in.
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/builtin_modules.h"
#include "kernel/current_profile.h"
#include "kernel/paths.h"
#include "winbase.h"
#include "winerror.h"

namespace {

using namespace vz::kernel;

struct Module {
  std::string path;
  int loads = 0;  // LoadLibraryA calls not yet matched by FreeLibrary
};

// The modules this process has handed out handles for, keyed by dlopen handle.
struct ModuleTable {
  std::mutex mutex;
  std::unordered_map<void*, Module> modules;
  void* executable = nullptr;
};

ModuleTable& module_table() {
  static ModuleTable* t = [] {
    auto* made = new ModuleTable;  // never destroyed: modules outlive static teardown
    made->executable = ::dlopen(nullptr, RTLD_NOW);
    made->modules[made->executable] = {executable_path(), 0};
    return made;
  }();
  return *t;
}

bool iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Windows adds ".dll" to a module name without an extension; a trailing dot means
// "no extension" and is dropped.
std::string module_file_name(std::string name) {
  std::string base = file_name_of(name);
  if (!base.empty() && base.back() == '.') {
    name.pop_back();
  } else if (base.find('.') == std::string::npos) {
    name += ".dll";
  }
  return name;
}

// A module of the process (loaded by anyone) whose file name is `name`, ignoring case.
std::string loaded_path_named(const std::string& name) {
  struct Search {
    const std::string* name;
    std::string found;
  } search{&name, {}};
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name == nullptr || *info->dlpi_name == '\0') return 0;
        if (!iequal(file_name_of(info->dlpi_name), *s->name)) return 0;
        s->found = info->dlpi_name;
        return 1;
      },
      &search);
  return search.found;
}

// The search order for a bare name: the executable's folder, the machine's system
// folder, the current folder, then PATH.
std::string search_library(const std::string& name) {
  std::vector<std::string> dirs = {executable_folder(), vz::machine::current()->system_folder,
                                   current_folder()};
  for (std::string& dir : path_folders()) dirs.push_back(std::move(dir));
  for (const std::string& dir : dirs) {
    std::string found = find_ignoring_case(dir, name);
    if (!found.empty() && is_regular_file(found)) return absolute_path(found);
  }
  return {};
}

HMODULE to_module(void* handle) {
  return static_cast<HMODULE>(handle);
}

// Opens `path` and counts one more load of it.
HMODULE open_module(const std::string& path) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  ModuleTable& t = module_table();
  std::lock_guard lock(t.mutex);
  Module& m = t.modules[handle];
  if (m.path.empty()) m.path = path;
  ++m.loads;
  return to_module(handle);
}

// The handle of an already loaded module, without counting a load.
HMODULE find_loaded(const std::string& path) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  ::dlclose(handle);  // RTLD_NOLOAD took a reference; whoever loaded it keeps it loaded
  ModuleTable& t = module_table();
  std::lock_guard lock(t.mutex);
  t.modules.try_emplace(handle, Module{path, 0});
  return to_module(handle);
}

bool known(HMODULE module, std::string* path = nullptr) {
  ModuleTable& t = module_table();
  std::lock_guard lock(t.mutex);
  auto it = t.modules.find(module);
  if (it == t.modules.end()) return false;
  if (path != nullptr) *path = it->second.path;
  return true;
}

HMODULE no_module(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

extern "C" HMODULE GetModuleHandleA(LPCSTR module_name) {
  if (module_name == nullptr) return to_module(module_table().executable);
  const std::string name = module_file_name(to_unix_path(module_name));
  if (HMODULE builtin = builtin_module(file_name_of(name))) return builtin;
  std::string path;
  if (has_directory(name)) {
    path = resolve_ignoring_case(absolute_path(name));
    if (!path.empty() && loaded_path_named(file_name_of(path)).empty()) path.clear();
  } else {
    path = loaded_path_named(name);
  }
  HMODULE module = path.empty() ? nullptr : find_loaded(path);
  return module != nullptr ? module : no_module(ERROR_MOD_NOT_FOUND);
}

extern "C" HMODULE LoadLibraryA(LPCSTR file_name) {
  if (file_name == nullptr || *file_name == '\0') return no_module(ERROR_INVALID_PARAMETER);
  const std::string name = module_file_name(to_unix_path(file_name));
  if (HMODULE builtin = builtin_module(file_name_of(name))) return builtin;
  std::string path;
  if (has_directory(name)) {
    path = resolve_ignoring_case(absolute_path(name));
  } else {
    path = loaded_path_named(name);  // a module of that name already loaded is reused
    if (path.empty()) path = search_library(name);
  }
  if (path.empty() || !is_regular_file(path)) return no_module(ERROR_MOD_NOT_FOUND);
  HMODULE module = open_module(path);
  return module != nullptr ? module : no_module(ERROR_MOD_NOT_FOUND);
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name) {
  // A name below 0x10000 is an ordinal; modules here export by name only.
  if (proc_name == nullptr || reinterpret_cast<uintptr_t>(proc_name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!builtin_name(module).empty()) {
    void* address = builtin_export(module, proc_name);
    if (address == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(address);
  }
  if (module == nullptr) module = to_module(module_table().executable);
  std::string path;
  if (!known(module, &path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (vz::machine::export_missing(*vz::machine::current(), file_name_of(path), proc_name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* address = ::dlsym(module, proc_name);
  // dlsym also finds what the module's own dependencies define; Windows modules
  // export only their own functions.
  Dl_info info{};
  link_map* definer = nullptr;
  link_map* self = nullptr;
  if (address != nullptr && module != module_table().executable &&
      ::dladdr1(address, &info, reinterpret_cast<void**>(&definer), RTLD_DL_LINKMAP) != 0 &&
      ::dlinfo(module, RTLD_DI_LINKMAP, &self) == 0 && definer != self)
    address = nullptr;
  if (address == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(address);
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  if (!builtin_name(module).empty()) return TRUE;
  ModuleTable& t = module_table();
  std::unique_lock lock(t.mutex);
  auto it = t.modules.find(module);
  if (it == t.modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.loads == 0) return TRUE;  // found, not loaded, by this process
  if (--it->second.loads == 0) t.modules.erase(it);
  lock.unlock();
  ::dlclose(module);
  return TRUE;
}

// Copies as Windows does: a name too long is cut to size - 1 characters with a NUL,
// the result is `size` and the error ERROR_INSUFFICIENT_BUFFER.
extern "C" DWORD GetModuleFileNameA(HMODULE module, LPSTR file_name, DWORD size) {
  std::string path;
  if (module == nullptr) {
    path = executable_path();
  } else if (std::string_view builtin = builtin_name(module); !builtin.empty()) {
    path = vz::machine::current()->system_folder + "/" + std::string(builtin);
  } else if (!known(module, &path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (file_name == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() < size) {
    std::memcpy(file_name, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(file_name, path.data(), size - 1);
  file_name[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
