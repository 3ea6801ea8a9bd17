// The client devices the user chose, kept across runs under the panel's own registry key.
// Only choices a user made are kept: the handset the panel picks by itself is picked
// afresh at every start, so a new handset is taken up.
#include <cstring>

#include "Unit1.h"
#include "winreg.h"

namespace vz::panel {

namespace {

constexpr const char* kChoicesKey = "Software\\VEDEVI\\Dialpanel";

struct Stored {
  const char* value;
  std::string TForm1::*field;
};
constexpr Stored kStored[] = {{"ChoiceOut", &TForm1::FUserChoiceOut},
                              {"ChoiceIn", &TForm1::FUserChoiceIn},
                              {"ChoiceRing", &TForm1::FUserChoiceRing}};
// A device name is at most a few hundred characters; anything longer is not ours.
constexpr DWORD kMaxChoice = 1024;

}  // namespace

void TForm1::ChoicesHook() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kChoicesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  for (const Stored& s : kStored) {
    const std::string& text = this->*s.field;
    if (text.empty()) {
      RegDeleteValueA(key, s.value);
      continue;
    }
    RegSetValueExA(key, s.value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  }
  RegCloseKey(key);
}

void TForm1::RestoreChoices() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kChoicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (const Stored& s : kStored) {
    char buffer[kMaxChoice] = {};
    DWORD type = 0, size = sizeof buffer - 1;
    if (RegQueryValueExA(key, s.value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
      this->*s.field = std::string(buffer, strnlen(buffer, size));
  }
  RegCloseKey(key);
}

}  // namespace vz::panel
