// The ring-tone value in HKEY_CURRENT_USER. Failures leave the setting unstored; the
// ring tone in use is not affected.
#include "main.h"

namespace vz::bridge {

const char* const RegKeyPath = "\\Software\\VEDEVI\\VID_IDORA_R58";

namespace {

constexpr const char* kRingToneValue = "RingTone";

HKEY open_or_create() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, RegKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

void write_dword(HKEY key, DWORD value) {
  RegSetValueExA(key, kRingToneValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                 sizeof value);
}

}  // namespace

void CreateRingToneSetting() {
  HKEY key = open_or_create();
  if (!key) return;
  if (RegQueryValueExA(key, kRingToneValue, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    write_dword(key, 128);
  RegCloseKey(key);
}

void StoreRingTone(uint8_t value) {
  HKEY key = open_or_create();
  if (!key) return;
  write_dword(key, value);
  RegCloseKey(key);
}

}  // namespace vz::bridge
