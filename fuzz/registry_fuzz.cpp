// Registry paths and values as a program gives them: a key path, a value name, a type
// and data, stored, read back, listed and deleted. What was stored must read back byte
// for byte, and after the deletes nothing of it is left.
//
// An input is: key path, NUL, value name, NUL, type byte, data.
#include <stdlib.h>
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "windows.h"

namespace {

std::string g_dir;

void remove_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_dir, ignored);
}

// Reads the next NUL-ended part; false when the input has no NUL left.
bool next_part(const uint8_t*& p, const uint8_t* end, std::string& out) {
  const void* nul = std::memchr(p, 0, static_cast<size_t>(end - p));
  if (!nul) return false;
  out.assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(nul) - p);
  p = static_cast<const uint8_t*>(nul) + 1;
  return true;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each write is synced to disk; memory-backed storage keeps that cheap.
  std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string templ = base + "/vz-fuzz-registry.XXXXXX";
  if (!::mkdtemp(templ.data())) std::abort();
  g_dir = templ;
  ::setenv("VEDAZAZE_STATION", g_dir.c_str(), 1);
  std::atexit(remove_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  std::string path, name;
  if (!next_part(p, end, path) || !next_part(p, end, name) || p == end) return 0;
  const DWORD type = *p++;
  const std::vector<BYTE> value(p, end);

  // Every key below one of our own, so deleting it takes everything the input made.
  const std::string full = "Software\\Fuzz\\" + path;
  HKEY key{};
  DWORD disposition = 0;
  LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition);
  if (rc != ERROR_SUCCESS) return 0;
  rc = RegSetValueExA(key, name.c_str(), 0, type, value.data(), static_cast<DWORD>(value.size()));
  if (rc == ERROR_SUCCESS) {
    std::vector<BYTE> back(value.size() + 2, 0xEE);
    DWORD back_type = 0, back_size = static_cast<DWORD>(back.size());
    check(RegQueryValueExA(key, name.c_str(), nullptr, &back_type, back.data(), &back_size) ==
          ERROR_SUCCESS);
    check(back_type == type && back_size == value.size());
    check(value.empty() || std::memcmp(back.data(), value.data(), value.size()) == 0);
    // A buffer one byte short is told the size it needs and gets nothing past its end.
    if (!value.empty()) {
      DWORD short_size = static_cast<DWORD>(value.size() - 1);
      std::vector<BYTE> small(value.size(), 0xEE);
      check(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, small.data(), &short_size) ==
            ERROR_MORE_DATA);
      check(short_size == value.size() && small.back() == 0xEE);
    }
    std::vector<char> listed(size + 1);
    DWORD listed_size = static_cast<DWORD>(listed.size());
    check(RegEnumValueA(key, 0, listed.data(), &listed_size, nullptr, nullptr, nullptr, nullptr) ==
          ERROR_SUCCESS);
    check(name.size() == listed_size && ::strcasecmp(listed.data(), name.c_str()) == 0);
    check(RegDeleteValueA(key, name.c_str()) == ERROR_SUCCESS);
    check(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
          ERROR_FILE_NOT_FOUND);
  }
  RegCloseKey(key);

  // Take the new keys away again, deepest first, so inputs do not pile up.
  HKEY fuzz{};
  check(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, KEY_ALL_ACCESS, &fuzz) ==
        ERROR_SUCCESS);
  std::string rest = full.substr(std::strlen("Software\\Fuzz\\"));
  for (;;) {
    while (!rest.empty() && rest.back() == '\\') rest.pop_back();
    if (rest.empty()) break;
    RegDeleteKeyA(fuzz, rest.c_str());
    size_t cut = rest.find_last_of('\\');
    if (cut == std::string::npos) break;
    rest.resize(cut);
  }
  std::vector<char> child(size + 16);
  DWORD child_size = static_cast<DWORD>(child.size());
  check(RegEnumKeyExA(fuzz, 0, child.data(), &child_size, nullptr, nullptr, nullptr, nullptr) ==
        ERROR_NO_MORE_ITEMS);
  RegCloseKey(fuzz);
  return 0;
}
