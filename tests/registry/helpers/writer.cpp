// A registry writer for the concurrency tests:
//   registry_writer NAME COUNT ACK_FD
// sets COUNT values (0: until killed) "NAME.<i>" = i (REG_DWORD) under
// HKCU\Software\VzRegistryTest, opening and closing the key for each, and after each
// write that succeeded writes "<i>\n" to the descriptor ACK_FD. Exits 1 on a failure.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "windows.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string name = argv[1];
  const long count = std::atol(argv[2]);
  const int ack = std::atoi(argv[3]);
  for (long i = 0; count == 0 || i < count; ++i) {
    HKEY key{};
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "\\Software\\VzRegistryTest", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return 1;
    const std::string value = name + "." + std::to_string(i);
    const DWORD data = static_cast<DWORD>(i);
    LONG rc = RegSetValueExA(key, value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                             sizeof data);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
      std::fprintf(stderr, "registry_writer: %s failed with %ld\n", value.c_str(),
                   static_cast<long>(rc));
      return 1;
    }
    const std::string line = std::to_string(i) + "\n";
    if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
  }
  return 0;
}
