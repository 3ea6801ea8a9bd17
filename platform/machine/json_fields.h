// A profile record's fields, each described once: its key, how it is read from JSON and
// written back, and what it must hold. Reading, checking and writing a record are loops
// over its table, so a key cannot be read one way and written or checked another.
#pragma once

#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "machine/json_reader.h"

namespace vz::machine {

using ordered_json = nlohmann::ordered_json;

template <typename Record>
struct JsonField {
  const char* key;
  void (*read)(const Reader& r, const json& v, const std::string& path, Record& out);
  ordered_json (*write)(const Record& in);
  // Why the record's value cannot be taken, or nullptr. It may look at other fields
  // (a level against the range): the record is complete when it is checked.
  const char* (*check)(const Record& in) = nullptr;
  bool required = false;
};

namespace json_fields {

template <typename>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
  using Record = R;
  using Type = T;
};
template <auto M>
using RecordOf = typename MemberOf<decltype(M)>::Record;
template <auto M>
using TypeOf = typename MemberOf<decltype(M)>::Type;

template <auto M>
void read_flag(const Reader& r, const json& v, const std::string& path, RecordOf<M>& out) {
  out.*M = r.read_bool(v, path) ? 1 : 0;
}
template <auto M>
ordered_json write_flag(const RecordOf<M>& in) {
  return in.*M != 0;
}
// A switch written only while it is on, so files that do not use it stay as they were.
template <auto M>
ordered_json write_switch(const RecordOf<M>& in) {
  return in.*M != 0 ? ordered_json(true) : ordered_json();
}
template <auto M>
void read_text(const Reader& r, const json& v, const std::string& path, RecordOf<M>& out) {
  out.*M = r.read_string(v, path);
}
template <auto M>
void read_uint(const Reader& r, const json& v, const std::string& path, RecordOf<M>& out) {
  using T = TypeOf<M>;
  out.*M = static_cast<T>(r.read_uint(v, path, std::numeric_limits<T>::max()));
}
template <auto M>
void read_number(const Reader& r, const json& v, const std::string& path, RecordOf<M>& out) {
  out.*M = r.read_number(v, path);
}
template <auto M>
ordered_json write_value(const RecordOf<M>& in) {
  return in.*M;
}

}  // namespace json_fields

// A 0/1 member read and written as true or false.
template <auto M>
constexpr JsonField<json_fields::RecordOf<M>> flag_field(const char* key) {
  return {key, &json_fields::read_flag<M>, &json_fields::write_flag<M>};
}

// A 0/1 member read as true or false and written only when true.
template <auto M>
constexpr JsonField<json_fields::RecordOf<M>> switch_field(const char* key) {
  return {key, &json_fields::read_flag<M>, &json_fields::write_switch<M>};
}

template <auto M>
constexpr JsonField<json_fields::RecordOf<M>> text_field(
    const char* key, const char* (*check)(const json_fields::RecordOf<M>&) = nullptr,
    bool required = false) {
  return {key, &json_fields::read_text<M>, &json_fields::write_value<M>, check, required};
}

template <auto M>
constexpr JsonField<json_fields::RecordOf<M>> uint_field(
    const char* key, const char* (*check)(const json_fields::RecordOf<M>&) = nullptr) {
  return {key, &json_fields::read_uint<M>, &json_fields::write_value<M>, check};
}

template <auto M>
constexpr JsonField<json_fields::RecordOf<M>> number_field(
    const char* key, const char* (*check)(const json_fields::RecordOf<M>&) = nullptr) {
  return {key, &json_fields::read_number<M>, &json_fields::write_value<M>, check};
}

// Reads the fields `v` gives into `out`, which holds the defaults of the rest. Keys that
// are neither in the table nor in `more_keys` (read by the caller) are refused.
template <typename Record, size_t N>
void read_fields(const Reader& r, const json& v, const std::string& path,
                 const std::array<JsonField<Record>, N>& table, Record& out,
                 const std::vector<std::string_view>& more_keys = {}) {
  r.expect_object(v, path);
  for (const auto& [key, value] : v.items()) {
    (void)value;
    bool known = std::find(more_keys.begin(), more_keys.end(), key) != more_keys.end();
    for (const JsonField<Record>& f : table) known |= key == f.key;
    if (!known) r.fail("unknown field '" + Reader::join(path, key) + "'");
  }
  for (const JsonField<Record>& f : table)
    if (f.required && !v.contains(f.key))
      r.fail("missing field '" + Reader::join(path, f.key) + "'");
  for (const JsonField<Record>& f : table)
    if (auto it = v.find(f.key); it != v.end()) f.read(r, *it, Reader::join(path, f.key), out);
}

template <typename Record, size_t N>
ordered_json write_fields(const std::array<JsonField<Record>, N>& table, const Record& in) {
  ordered_json out = ordered_json::object();
  // A field written as null is left out.
  for (const JsonField<Record>& f : table)
    if (ordered_json v = f.write(in); !v.is_null()) out[f.key] = std::move(v);
  return out;
}

// The first field that fails its check, as "field 'PATH.KEY' WHY", or "".
template <typename Record, size_t N>
std::string check_fields(const std::array<JsonField<Record>, N>& table, const Record& in,
                         const std::string& path) {
  for (const JsonField<Record>& f : table)
    if (const char* why = f.check ? f.check(in) : nullptr)
      return "field '" + Reader::join(path, f.key) + "' " + why;
  return {};
}

}  // namespace vz::machine
