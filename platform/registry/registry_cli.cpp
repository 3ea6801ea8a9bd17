/*
 * Parses the words of a `reg` command and carries them out through the Win32 registry calls.
 * run_cli chooses get or set from the first word and the word count alone, which lets both index
 * args without further checks. Each splits KEY into a root handle and a sub-path with split_root
 * and reports a failure as one line on err through error_text. get prints data through format_data
 * and type_name and reads each value with read_value, which retries until its buffer fits; set
 * builds the value bytes before it touches the registry.
 */
#include "registry/registry_cli.h"

#include <strings.h>

#include <cstdio>
#include <iostream>
#include <limits>
#include <string_view>

#include "winerror.h"
#include "winreg.h"

namespace vz::registry {
namespace {

// Printed for any verb or word count run_cli does not accept, and by set for a type flag other
// than --dword or --sz.
constexpr const char* kUsage =
    "usage: reg get KEY [VALUE] | reg set KEY VALUE (--dword N | --sz TEXT)";

// "HKCU\Software\X" -> HKEY_CURRENT_USER and "Software\X".
bool split_root(const std::string& key, HKEY& root, std::string& rest) {
  // Without a backslash, slash is npos: head becomes the whole key and rest stays empty, so "HKLM"
  // alone opens the root itself.
  size_t slash = key.find('\\');
  std::string head = key.substr(0, slash);
  rest = slash == std::string::npos ? std::string() : key.substr(slash + 1);
  // Only the first part is checked, ignoring ASCII case: "hkcu\Software" gives HKEY_CURRENT_USER
  // and "Software".
  if (::strcasecmp(head.c_str(), "HKCU") == 0 ||
      ::strcasecmp(head.c_str(), "HKEY_CURRENT_USER") == 0) {
    root = HKEY_CURRENT_USER;
    return true;
  }
  if (::strcasecmp(head.c_str(), "HKLM") == 0 ||
      ::strcasecmp(head.c_str(), "HKEY_LOCAL_MACHINE") == 0) {
    root = HKEY_LOCAL_MACHINE;
    return true;
  }
  return false;
}

// Any type not listed here prints as "REG_NONE".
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

std::string format_data(DWORD type, const std::string& data) {
  // Text stops at the first NUL, so the stored terminator is not printed; with no NUL, find gives
  // npos and all of data is printed.
  if (type == REG_SZ || type == REG_EXPAND_SZ) return data.substr(0, data.find('\0'));
  // Exactly 4 bytes are read little-endian byte by byte, whatever the host order: bytes 01 02 00
  // 00 give 513. A REG_DWORD of any other size falls through to hex.
  if (type == REG_DWORD && data.size() == 4) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
    return std::to_string(v);
  }
  // Every other case prints two lowercase hex digits per byte with no separators; empty data
  // prints an empty line. byte holds two digits plus the NUL.
  std::string hex;
  char byte[4];
  for (unsigned char c : data) {
    std::snprintf(byte, sizeof byte, "%02x", c);
    hex += byte;
  }
  return hex;
}

// Base 0 lets stoull take decimal, 0x hex or leading-0 octal ("0x10" gives 16, "010" gives 8).
// used must cover the whole text, so "12abc" fails. stoull would wrap "-1", so a leading '-' is
// refused; empty text throws before text[0] is read. Values above 0xFFFFFFFF are refused.
bool parse_dword(const std::string& text, DWORD& out) {
  try {
    size_t used = 0;
    unsigned long long v = std::stoull(text, &used, 0);
    if (used != text.size() || text[0] == '-' || v > std::numeric_limits<DWORD>::max())
      return false;
    out = static_cast<DWORD>(v);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Any code not listed prints as "error N" in decimal.
std::string error_text(LONG rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
      return "not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_BUSY:
      return "the registry is busy";
    default:
      return "error " + std::to_string(rc);
  }
}

// Reads a value whatever its size.
LONG read_value(HKEY key, const char* name, DWORD& type, std::string& data) {
  // The first query passes no buffer and learns only type and size; a failure there returns before
  // data is touched. The loop then reads into a buffer of that size. If the value grew in between,
  // ERROR_MORE_DATA leaves the new size in got and the read is retried. On success data is cut to
  // the bytes actually written.
  DWORD size = 0;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  while (rc == ERROR_SUCCESS) {
    data.assign(size, '\0');
    DWORD got = size;
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    if (rc == ERROR_MORE_DATA) {  // grew meanwhile
      size = got;
      rc = ERROR_SUCCESS;
      continue;
    }
    data.resize(got);
    break;
  }
  return rc;
}

// args[1] is KEY. With three words, args[2] names one value; otherwise every value of the key is
// listed. Once opened, the key is closed on every path.
int get(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  HKEY root{};
  std::string path;
  if (!split_root(args[1], root, path)) {
    err << "reg: unknown root key in " << args[1] << "\n";
    return 2;
  }
  HKEY key{};
  if (LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key); rc != ERROR_SUCCESS) {
    err << "reg: " << args[1] << ": " << error_text(rc) << "\n";
    return 1;
  }
  int status = 0;
  if (args.size() == 3) {
    DWORD type = 0;
    std::string data;
    if (LONG rc = read_value(key, args[2].c_str(), type, data); rc != ERROR_SUCCESS) {
      err << "reg: " << args[1] << "\\" << args[2] << ": " << error_text(rc) << "\n";
      status = 1;
    } else {
      out << format_data(type, data) << "\n";
    }
  } else {
    // Enumeration ends at the first index RegEnumValueA fails on, whether the values ran out or
    // the call failed. name_size is reset on each pass because the call overwrites it with the
    // name length.
    for (DWORD i = 0;; ++i) {
      char name[16384];
      DWORD name_size = sizeof name;
      DWORD type = 0;
      if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      std::string data;
      // Only name and type come from the enumeration; read_value fetches the data, so a value of
      // any size prints in full.
      if (read_value(key, name, type, data) != ERROR_SUCCESS) continue;  // deleted meanwhile
      // A zero-length name is the unnamed value.
      out << (name_size == 0 ? "(default)" : name) << "\t" << type_name(type) << "\t"
          << format_data(type, data) << "\n";
    }
  }
  RegCloseKey(key);
  return status;
}

// args[2] is the value name, args[3] the type flag and args[4] the data. Root and data are checked
// first, so bad input creates no key.
int set(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  (void)out;
  HKEY root{};
  std::string path;
  if (!split_root(args[1], root, path)) {
    err << "reg: unknown root key in " << args[1] << "\n";
    return 2;
  }
  DWORD type = 0;
  std::string data;
  if (args[3] == "--dword") {
    DWORD v = 0;
    if (!parse_dword(args[4], v)) {
      err << "reg: not a 32-bit number: " << args[4] << "\n";
      return 2;
    }
    type = REG_DWORD;
    data.assign(reinterpret_cast<const char*>(&v), sizeof v);  // little-endian, as REG_DWORD is
  } else if (args[3] == "--sz") {
    type = REG_SZ;
    data = args[4];
    // The text is stored with its terminating NUL, and format_data drops it again on reading.
    data += '\0';
  } else {
    err << kUsage << "\n";
    return 2;
  }
  HKEY key{};
  // Opens KEY or creates it along with any missing keys on its path. A failure of either the
  // create or the set is reported the same way.
  LONG rc =
      RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExA(key, args[2].c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS) {
    err << "reg: " << args[1] << "\\" << args[2] << ": " << error_text(rc) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Only these shapes reach get or set: get with one or two words after it, set with exactly four.
// This is what makes their args indexing valid.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if ((args.size() == 2 || args.size() == 3) && args[0] == "get") return get(args, out, err);
  if (args.size() == 5 && args[0] == "set") return set(args, out, err);
  err << kUsage << "\n";
  return 2;
}

}  // namespace vz::registry

// argv[0] is skipped. stdout is flushed so that everything printed has been written by the time
// this returns.
int vz_registry_cli(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int rc = vz::registry::run_cli(args, std::cout, std::cerr);
  std::cout.flush();
  return rc;
}
