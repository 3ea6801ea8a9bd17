// The JSON documents vzctl prints: a small value that keeps its members in the order
// they were added, and its text. vzctl only writes JSON, so this is all it needs.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vzctl {

class Json {
 public:
  using Member = std::pair<std::string, Json>;

  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool b) : kind_(Kind::boolean), int_(b ? 1 : 0) {}
  template <std::signed_integral T>
  Json(T n) : kind_(Kind::integer), int_(n) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) Json(T n) : kind_(Kind::unsigned_integer), uint_(n) {}
  Json(double d) : kind_(Kind::real), real_(d) {}
  Json(const char* text) : kind_(Kind::string), text_(text) {}
  Json(std::string text) : kind_(Kind::string), text_(std::move(text)) {}
  Json(std::string_view text) : kind_(Kind::string), text_(text) {}
  // An object: {{"id", 1}, {"name", "x"}}.
  Json(std::initializer_list<Member> members);
  // An array of the values.
  template <typename T>
  Json(const std::vector<T>& values) : kind_(Kind::array) {
    for (const T& v : values) items_.emplace_back(v);
  }

  static Json array() { return Json(Kind::array); }
  static Json object() { return Json(Kind::object); }

  bool is_null() const { return kind_ == Kind::null; }
  bool is_object() const { return kind_ == Kind::object; }

  // An object's member, added (as null) when missing; a null becomes an object.
  Json& operator[](std::string_view key);
  // Appends to an array; a null becomes an array.
  void push_back(Json value);
  // Sets every member of `other` (an object) in this object.
  void update(const Json& other);

  // The text: on one line (indent < 0) or indented by `indent` spaces. Bytes that are
  // not UTF-8 show as U+FFFD.
  std::string dump(int indent = -1) const;

 private:
  enum class Kind : uint8_t {
    null,
    boolean,
    integer,
    unsigned_integer,
    real,
    string,
    array,
    object
  };
  explicit Json(Kind kind) : kind_(kind) {}
  void write(std::string& out, int indent, int depth) const;

  Kind kind_ = Kind::null;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double real_ = 0;
  std::string text_;
  std::vector<Json> items_;
  std::vector<Member> members_;
};

}  // namespace vzctl
