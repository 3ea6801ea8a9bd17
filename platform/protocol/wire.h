// Encoding and decoding of protocol records. A record lists its fields once
// (VZ_FIELDS); the Writer and Reader walk that list, so no layout is written twice.
// The Reader checks every length against what is left and what the field allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace vz::wire {

// The two functions are templates so that a record's tuple types are made only where it
// is encoded or decoded, not in every file that includes the record: that halves the
// cost of including protocol.h.
#define VZ_FIELDS(...)            \
  template <int = 0>              \
  auto fields() {                 \
    return std::tie(__VA_ARGS__); \
  }                               \
  template <int = 0>              \
  auto fields() const {           \
    return std::tie(__VA_ARGS__); \
  }

// Longest text or byte field a record may hold.
inline constexpr uint32_t kMaxField = 64u << 20;
// Most elements a list field may hold.
inline constexpr uint32_t kMaxItems = 1u << 20;

template <typename T>
concept Record = requires(T t) {
  t.fields();
};

// The bytes a record takes once written: a writer that knows it takes its memory once
// instead of growing field by field.
class Sizer {
 public:
  size_t size() const { return n_; }

  template <typename T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void put(T) { n_ += sizeof(T); }
  void put(const std::string& s) { n_ += sizeof(uint32_t) + s.size(); }
  void put(const std::vector<uint8_t>& v) { n_ += sizeof(uint32_t) + v.size(); }
  template <typename T>
  void put(const std::vector<T>& v) {
    n_ += sizeof(uint32_t);
    for (const auto& e : v) put(e);
  }
  template <Record R>
  void put(const R& r) {
    std::apply([this](const auto&... f) { (put(f), ...); }, r.fields());
  }

 private:
  size_t n_ = 0;
};

class Writer {
 public:
  std::vector<uint8_t>& bytes() { return out_; }

  template <typename T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void put(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out_.insert(out_.end(), b, b + sizeof(T));
  }
  void put(const std::string& s) {
    put(static_cast<uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void put(const std::vector<uint8_t>& v) {
    put(static_cast<uint32_t>(v.size()));
    out_.insert(out_.end(), v.begin(), v.end());
  }
  template <typename T>
  void put(const std::vector<T>& v) {
    put(static_cast<uint32_t>(v.size()));
    for (const auto& e : v) put(e);
  }
  template <Record R>
  void put(const R& r) {
    std::apply([this](const auto&... f) { (put(f), ...); }, r.fields());
  }

 private:
  std::vector<uint8_t> out_;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool ok() const { return ok_; }
  bool at_end() const { return p_ == end_; }

  template <typename T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void get(T& v) {
    if (!need(sizeof(T))) return;
    std::memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
  }
  void get(std::string& s) {
    uint32_t n = 0;
    get(n);
    if (n > kMaxField || !need(n)) return fail();
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
  }
  void get(std::vector<uint8_t>& v) {
    uint32_t n = 0;
    get(n);
    if (n > kMaxField || !need(n)) return fail();
    v.assign(p_, p_ + n);
    p_ += n;
  }
  template <typename T>
  void get(std::vector<T>& v) {
    uint32_t n = 0;
    get(n);
    // Each element takes at least one byte, so a count beyond what is left is a lie.
    if (n > kMaxItems || n > static_cast<size_t>(end_ - p_)) return fail();
    v.clear();
    v.resize(n);
    for (auto& e : v) {
      get(e);
      if (!ok_) return;
    }
  }
  template <Record R>
  void get(R& r) {
    std::apply([this](auto&... f) { (get(f), ...); }, r.fields());
  }

 private:
  bool need(size_t n) {
    if (!ok_ || static_cast<size_t>(end_ - p_) < n) {
      fail();
      return false;
    }
    return true;
  }
  void fail() { ok_ = false; }

  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

template <Record R>
std::vector<uint8_t> encode(const R& r) {
  Writer w;
  w.put(r);
  return std::move(w.bytes());
}

// Decodes a whole record; trailing bytes make the record invalid.
template <Record R>
bool decode(const uint8_t* data, size_t size, R& r) {
  Reader rd(data, size);
  rd.get(r);
  return rd.ok() && rd.at_end();
}

}  // namespace vz::wire
