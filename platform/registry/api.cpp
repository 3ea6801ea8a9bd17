// The Reg*A functions: key handles over the registry store.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "registry/database.h"
#include "winerror.h"
#include "winreg.h"

namespace {

using vz::registry::KeyId;

// An opened key's store id and the access mask asked for when it was opened or created; resolve
// copies it out, so later rights checks run without holding the table lock.
struct OpenKey {
  KeyId id;
  REGSAM access;
};

// Handles of opened keys; values never reused while the process runs.
struct KeyTable {
  // One mutex guards both next and keys, because add_handle advances next and inserts in one step
  // while RegCloseKey erases.
  std::mutex mutex;
  // Handles step by 4 from here: the first three opens yield 0x4000, 0x4004 and 0x4008.
  uintptr_t next = 0x4000;
  std::unordered_map<uintptr_t, OpenKey> keys;
};

KeyTable& keys() {
  static KeyTable* t = new KeyTable;  // never destroyed: handles outlive static teardown
  return *t;
}

// The two predefined roots map to fixed store ids with full access and never touch the table; any
// other handle must be one add_handle issued and RegCloseKey has not yet erased, else false.
bool resolve(HKEY key, OpenKey& out) {
  if (key == HKEY_CURRENT_USER) {
    out = {vz::registry::kCurrentUser, KEY_ALL_ACCESS};
    return true;
  }
  if (key == HKEY_LOCAL_MACHINE) {
    out = {vz::registry::kLocalMachine, KEY_ALL_ACCESS};
    return true;
  }
  KeyTable& t = keys();
  std::lock_guard lock(t.mutex);
  auto it = t.keys.find(reinterpret_cast<uintptr_t>(key));
  if (it == t.keys.end()) return false;
  out = it->second;
  return true;
}

// Bumping the counter and inserting under the same lock gives two threads that open at once
// distinct handles.
HKEY add_handle(KeyId id, REGSAM access) {
  KeyTable& t = keys();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next;
  t.next += 4;
  t.keys.emplace(value, OpenKey{id, access});
  return reinterpret_cast<HKEY>(value);
}

// A null name and an empty name reach the store as the same empty string, so both address one
// value.
std::string value_name(LPCSTR name) {
  return name != nullptr ? std::string(name) : std::string();
}

bool is_text(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Copies value data as RegQueryValueExA does: ERROR_MORE_DATA with the size needed
// when the buffer is short; text stored without its NUL gets one when there is room.
LONG copy_data(const vz::registry::Value& value, LPBYTE data, LPDWORD data_size) {
  // For example, a 5-byte REG_SZ stored without a NUL: a 6-byte buffer gets the 5 bytes plus a NUL
  // at data[5], a 5-byte buffer gets the 5 bytes alone, and a 4-byte buffer gets ERROR_MORE_DATA
  // with *data_size set to 5.
  const DWORD size = static_cast<DWORD>(value.data.size());
  // A null buffer is a size query: only the size is reported, when there is somewhere to put it.
  if (data == nullptr) {
    if (data_size != nullptr) *data_size = size;
    return ERROR_SUCCESS;
  }
  // Callers reject a buffer without data_size before reaching here, so the dereference has a
  // target.
  if (*data_size < size) {
    *data_size = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value.data.data(), size);
  if (is_text(value.type) && size < *data_size && (size == 0 || value.data.back() != '\0'))
    data[size] = 0;
  *data_size = size;
  return ERROR_SUCCESS;
}

// Copies a name into a buffer of *size characters; *size becomes its length.
LONG copy_name(const std::string& name, LPSTR buffer, LPDWORD size) {
  if (buffer == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  // The buffer must hold the name and its NUL, so a 3-character name needs *size of at least 4; at
  // 3 the call fails and *size is left as it was.
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

// A null or empty sub_key splits into no parts, so the walk stops at the base and a new handle to
// that same key comes back; the new handle carries `desired`, not the base's access.
extern "C" LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM desired, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  OpenKey base{};
  if (!resolve(key, base)) return ERROR_INVALID_HANDLE;
  KeyId id = 0;
  if (LONG rc = vz::registry::open_key(base.id, vz::registry::split_key_path(sub_key), id);
      rc != ERROR_SUCCESS)
    return rc;
  *result = add_handle(id, desired);
  return ERROR_SUCCESS;
}

// Every missing part of the path is created in one write transaction; disposition says whether any
// part was new.
extern "C" LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM desired,
                                   LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  OpenKey base{};
  if (!resolve(key, base)) return ERROR_INVALID_HANDLE;
  KeyId id = 0;
  bool created = false;
  if (LONG rc =
          vz::registry::create_key(base.id, vz::registry::split_key_path(sub_key), id, created);
      rc != ERROR_SUCCESS)
    return rc;
  *result = add_handle(id, desired);
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

extern "C" LSTATUS RegCloseKey(HKEY key) {
  // Closing a root succeeds and changes nothing; closing one handle twice fails the second time.
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  KeyTable& t = keys();
  std::lock_guard lock(t.mutex);
  return t.keys.erase(reinterpret_cast<uintptr_t>(key)) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

extern "C" LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                                    LPDWORD data_size) {
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  OpenKey k{};
  if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
  // Rights are checked against the mask stored at open time; the roots always pass, as they
  // resolve with KEY_ALL_ACCESS.
  if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  vz::registry::Value value;
  if (LONG rc = vz::registry::get_value(k.id, value_name(name), value); rc != ERROR_SUCCESS)
    return rc;
  if (type != nullptr) *type = value.type;
  return copy_data(value, data, data_size);
}

extern "C" LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data,
                                  DWORD data_size) {
  // A null buffer is allowed only for zero-length data, which stores an empty value.
  if (data == nullptr && data_size > 0) return ERROR_NOACCESS;
  OpenKey k{};
  if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // The bytes are kept exactly as given, including any NUL the caller counts in data_size.
  vz::registry::Value value{type, std::string(reinterpret_cast<const char*>(data), data_size)};
  return vz::registry::set_value(k.id, value_name(name), value);
}

extern "C" LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) {
  OpenKey k{};
  if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return vz::registry::delete_value(k.id, value_name(name));
}

// No access bit is checked on the handle here; delete_key itself refuses the roots and keys that
// still have subkeys.
extern "C" LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
  OpenKey k{};
  if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
  auto path = vz::registry::split_key_path(sub_key);
  if (path.empty()) return ERROR_INVALID_PARAMETER;  // a key does not delete itself
  return vz::registry::delete_key(k.id, path);
}

extern "C" LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD,
                                 LPDWORD type, LPBYTE data, LPDWORD data_size) {
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  OpenKey k{};
  if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::string value_name;
  vz::registry::Value value;
  if (LONG rc = vz::registry::enum_value(k.id, index, value_name, value); rc != ERROR_SUCCESS)
    return rc;
  // The name is copied before the data, so a short name buffer fails without filling type or data.
  if (LONG rc = copy_name(value_name, name, name_size); rc != ERROR_SUCCESS) return rc;
  if (type != nullptr) *type = value.type;
  return copy_data(value, data, data_size);
}

extern "C" LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD,
                                 LPSTR key_class, LPDWORD class_size, void*) {
  OpenKey k{};
  if (!resolve(key, k)) return ERROR_INVALID_HANDLE;
  if (!(k.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  std::string sub_key;
  // Past the last subkey enum_key reports ERROR_NO_MORE_ITEMS, which ends a caller's index loop.
  if (LONG rc = vz::registry::enum_key(k.id, index, sub_key); rc != ERROR_SUCCESS) return rc;
  if (LONG rc = copy_name(sub_key, name, name_size); rc != ERROR_SUCCESS) return rc;
  // Keys carry no class here.
  if (key_class != nullptr && class_size != nullptr && *class_size > 0) key_class[0] = '\0';
  // The class is reported as empty: terminated when the buffer has room, with length 0.
  if (class_size != nullptr) *class_size = 0;
  return ERROR_SUCCESS;
}
