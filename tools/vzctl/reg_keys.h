// Registry keys as vzctl names them (HKCU\Software\X), opened handles that close
// themselves, and values in the forms vzctl prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json_value.h"
#include "windows.h"
#include "winreg.h"

namespace vzctl {

struct KeyName {
  std::string text;  // as given, for messages
  HKEY root{};
  std::string path;  // below the root; may be empty
};

// "HKCU\Software\X" (HKCU, HKLM or the long root names, letter case ignored); a usage
// error for any other root.
KeyName key_name(const std::string& text);

class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey();
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_{};
};

// Opens an existing key (KEY_READ or KEY_ALL_ACCESS). This creates nothing, not even the
// database: a station whose registry was never written has no keys.
LSTATUS open_existing(const KeyName& name, REGSAM access, OpenKey& key);

struct RegValue {
  std::string name;
  DWORD type = 0;
  std::string data;  // the bytes as stored
};

// Reads a value whatever its size.
LSTATUS read_value(HKEY key, const std::string& name, RegValue& out);
std::vector<RegValue> all_values(HKEY key);
std::vector<std::string> subkeys(HKEY key);

const char* type_name(DWORD type);
// Strings as UTF-8, DWORDs and QWORDs in decimal, the rest as hex bytes.
std::string data_text(const RegValue& v);
Json data_json(const RegValue& v);

}  // namespace vzctl
