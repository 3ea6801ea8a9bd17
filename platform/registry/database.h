// The registry's store: one SQLite database per station (<station dir>/registry.db),
// shared by every process of the station. Keys form a tree under two roots; key and
// value names keep the letter case they were created with and are matched ignoring
// ASCII case. Every write is one transaction, synced to disk before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wintypes.h"

namespace vz::registry {

using KeyId = int64_t;
inline constexpr KeyId kCurrentUser = 1;
inline constexpr KeyId kLocalMachine = 2;

struct Value {
  DWORD type = 0;
  std::string data;  // the bytes as stored
};

// A path of key names below some key ("Software\X" -> {"Software", "X"}); empty
// parts (a leading, trailing or doubled `\`) are skipped.
std::vector<std::string> split_key_path(const char* path);

// Each returns a Windows error code: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...
LONG open_key(KeyId base, const std::vector<std::string>& path, KeyId& out);
LONG create_key(KeyId base, const std::vector<std::string>& path, KeyId& out, bool& created);
LONG delete_key(KeyId base, const std::vector<std::string>& path);
LONG get_value(KeyId key, const std::string& name, Value& out);
LONG set_value(KeyId key, const std::string& name, const Value& value);
LONG delete_value(KeyId key, const std::string& name);
LONG enum_value(KeyId key, DWORD index, std::string& name, Value& out);
LONG enum_key(KeyId key, DWORD index, std::string& name);

}  // namespace vz::registry
