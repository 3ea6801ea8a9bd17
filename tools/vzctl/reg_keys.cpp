/*
 * Turns vzctl key names into a root handle and a path, wraps opened handles so they close when
 * they go out of scope, and reads values and subkey names through the ANSI registry calls.
 * open_existing looks for the station's registry.db file before opening anything, so reading a
 * station that never wrote its registry fails as not found and creates nothing. read_value and
 * all_values fill RegValue with the stored bytes. data_text and data_json then render them:
 * strings are decoded from the ANSI code page, DWORDs and QWORDs of exactly the right size become
 * numbers, and everything else becomes hex bytes.
 */
#include "reg_keys.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "cli.h"
#include "protocol/station_dir.h"
#include "text_out.h"

namespace vzctl {

KeyName key_name(const std::string& text) {
  KeyName k;
  k.text = text;
  // With no backslash the whole text is the root and the path is empty, as for "HKLM".
  // "HKLM\Software\X" gives root "HKLM" and path "Software\X".
  size_t slash = text.find('\\');
  std::string head = text.substr(0, slash);
  k.path = slash == std::string::npos ? std::string() : text.substr(slash + 1);
  if (::strcasecmp(head.c_str(), "HKCU") == 0 ||
      ::strcasecmp(head.c_str(), "HKEY_CURRENT_USER") == 0)
    k.root = HKEY_CURRENT_USER;
  else if (::strcasecmp(head.c_str(), "HKLM") == 0 ||
           ::strcasecmp(head.c_str(), "HKEY_LOCAL_MACHINE") == 0)
    k.root = HKEY_LOCAL_MACHINE;
  else
    throw UsageError{"KEY: unknown root '" + head + "' (HKCU or HKLM)"};
  return k;
}

// A default-constructed OpenKey whose open failed holds a null handle, so there is nothing to
// close.
OpenKey::~OpenKey() {
  if (key_) RegCloseKey(key_);
}

LSTATUS open_existing(const KeyName& name, REGSAM access, OpenKey& key) {
  if (::access((vz::station_dir() + "/registry.db").c_str(), F_OK) != 0)
    return ERROR_FILE_NOT_FOUND;
  return RegOpenKeyExA(name.root, name.path.c_str(), 0, access, key.out());
}

LSTATUS read_value(HKEY key, const std::string& name, RegValue& out) {
  out.name = name;
  DWORD size = 0;
  // This first query passes a null buffer and only learns the type and the size the data needs.
  LSTATUS rc = RegQueryValueExA(key, name.c_str(), nullptr, &out.type, nullptr, &size);
  // The loop ends on success or on any error other than ERROR_MORE_DATA. When the value grew
  // between the size query and the read, got holds the larger size and the read is tried again.
  while (rc == ERROR_SUCCESS) {
    out.data.assign(size, '\0');
    DWORD got = size;
    rc = RegQueryValueExA(key, name.c_str(), nullptr, &out.type,
                          reinterpret_cast<BYTE*>(out.data.data()), &got);
    if (rc == ERROR_MORE_DATA) {  // grew meanwhile
      size = got;
      rc = ERROR_SUCCESS;
      continue;
    }
    // The buffer is trimmed to the bytes the read actually returned.
    out.data.resize(got);
    break;
  }
  return rc;
}

std::vector<RegValue> all_values(HKEY key) {
  std::vector<RegValue> out;
  for (DWORD i = 0;; ++i) {
    // name_size goes in as the buffer's capacity and comes back as the name's length. Enumeration
    // stops at the first call that does not succeed: the end of the values, or a name too long for
    // the buffer.
    char name[16384];
    DWORD name_size = sizeof name;
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    RegValue v;
    if (read_value(key, std::string(name, name_size), v) ==
        ERROR_SUCCESS)  // else deleted meanwhile
      out.push_back(std::move(v));
  }
  return out;
}

std::vector<std::string> subkeys(HKEY key) {
  std::vector<std::string> out;
  for (DWORD i = 0;; ++i) {
    // Subkey names get a 256-char buffer. As with values, the first call that does not succeed
    // ends the list.
    char name[256];
    DWORD name_size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    out.emplace_back(name, name_size);
  }
  return out;
}

const char* type_name(DWORD type) {
  switch (type) {
    case REG_SZ:
      return "REG_SZ";
    case REG_EXPAND_SZ:
      return "REG_EXPAND_SZ";
    case REG_BINARY:
      return "REG_BINARY";
    case REG_DWORD:
      return "REG_DWORD";
    case REG_MULTI_SZ:
      return "REG_MULTI_SZ";
    case REG_QWORD:
      return "REG_QWORD";
    default:
      return "REG_NONE";
  }
}

namespace {

bool is_text(const RegValue& v) {
  return v.type == REG_SZ || v.type == REG_EXPAND_SZ;
}

// Little-endian, as REG_DWORD and REG_QWORD are stored.
bool as_number(const RegValue& v, uint64_t& out) {
  // The size must match exactly: 4 bytes for REG_DWORD, 8 for REG_QWORD. A 3-byte REG_DWORD is not
  // a number and is shown as hex bytes.
  size_t size = v.type == REG_DWORD ? 4 : v.type == REG_QWORD ? 8 : 0;
  if (size == 0 || v.data.size() != size) return false;
  out = 0;
  // Bytes are taken from the last to the first, so stored bytes 78 56 34 12 give 0x12345678.
  for (size_t i = size; i-- > 0;) out = (out << 8) | static_cast<unsigned char>(v.data[i]);
  return true;
}

std::string text_of(const RegValue& v) {
  // Text stops at the first NUL. When there is no NUL, find returns npos and the whole data is
  // used.
  return from_ansi(v.data.substr(0, v.data.find('\0')));
}

}  // namespace

std::string data_text(const RegValue& v) {
  if (is_text(v)) return vz::escape_controls(text_of(v));
  if (uint64_t n = 0; as_number(v, n)) return std::to_string(n);
  return hex_bytes(std::vector<uint8_t>(v.data.begin(), v.data.end()));
}

Json data_json(const RegValue& v) {
  if (is_text(v)) return text_of(v);
  if (uint64_t n = 0; as_number(v, n)) return n;
  return hex_bytes(std::vector<uint8_t>(v.data.begin(), v.data.end()));
}

}  // namespace vzctl
