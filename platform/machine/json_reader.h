// Reading the profile's JSON: every problem becomes one message naming the file and
// the dotted path of the field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "machine/profile.h"

namespace vz::machine {

using nlohmann::json;

// Carries the file name so that every failure message begins with it. Each read throws
// ProfileError on a bad value instead of returning a status.
class Reader {
 public:
  explicit Reader(std::string_view file) : file_(file) {}

  // Messages look like "FILE: field 'a.b' must be a string".
  [[noreturn]] void fail(const std::string& what) const { throw ProfileError(file_ + ": " + what); }
  [[noreturn]] void fail_field(const std::string& path, const std::string& what) const {
    fail("field '" + path + "' " + what);
  }

  void expect_object(const json& v, const std::string& path) const {
    if (!v.is_object()) fail_field(path, "must be an object");
  }

  // The first unknown key met, in the object's iteration order, ends the read.
  void check_keys(const json& obj, const std::string& path,
                  std::initializer_list<std::string_view> known) const {
    for (const auto& [key, value] : obj.items()) {
      (void)value;
      if (std::find(known.begin(), known.end(), key) == known.end())
        fail("unknown field '" + join(path, key) + "'");
    }
  }

  uint64_t read_uint(const json& v, const std::string& path, uint64_t max) const {
    // Negative numbers and floats such as 3.5 are refused here.
    if (!v.is_number_unsigned()) fail_field(path, "must be an unsigned integer");
    uint64_t n = v.get<uint64_t>();
    // The caller gives the limit: for a 16-bit field it is 65535, so 70000 fails with "must be at
    // most 65535".
    if (n > max) fail_field(path, "must be at most " + std::to_string(max));
    return n;
  }

  template <typename T>
  void read_uint_if(const json& obj, const std::string& path, const char* key, T& out) const {
    auto it = obj.find(key);
    // An absent key leaves out holding its default.
    if (it != obj.end())
      out = static_cast<T>(read_uint(*it, join(path, key), std::numeric_limits<T>::max()));
  }

  std::string read_string(const json& v, const std::string& path) const {
    if (!v.is_string()) fail_field(path, "must be a string");
    return v.get<std::string>();
  }

  bool read_bool(const json& v, const std::string& path) const {
    if (!v.is_boolean()) fail_field(path, "must be true or false");
    return v.get<bool>();
  }

  double read_number(const json& v, const std::string& path) const {
    if (!v.is_number()) fail_field(path, "must be a number");
    // Integers are accepted too and converted to double.
    return v.get<double>();
  }

  static std::string join(const std::string& path, std::string_view key) {
    // At the top level (empty path) the key stands alone; "a" and "b" join as "a.b".
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }
  static std::string at(const std::string& path, size_t i) {
    // Array elements are named by index: "list" and 2 give "list[2]".
    return path + "[" + std::to_string(i) + "]";
  }

 private:
  std::string file_;
};

}  // namespace vz::machine
