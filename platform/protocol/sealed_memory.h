// Memory shared through sealed memory files: the maker maps its file writable, then
// seals it, so that nobody who is handed the file can change its size (a mapping of a
// shrunk file faults) or map it writable again; they can only read it.
#pragma once

#include <cstddef>

#include "protocol/transport.h"

namespace vz {

// A shared mapping; unmapped when it goes.
class SharedMapping {
 public:
  SharedMapping() = default;
  SharedMapping(void* at, size_t size) : at_(at), size_(size) {}
  SharedMapping(SharedMapping&& o) noexcept : at_(o.at_), size_(o.size_) { o.at_ = nullptr; }
  SharedMapping& operator=(SharedMapping&& o) noexcept;
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;
  ~SharedMapping();
  void* get() const { return at_; }
  explicit operator bool() const { return at_ != nullptr; }

 private:
  void* at_ = nullptr;
  size_t size_ = 0;
};

// Makes a zeroed memory file of size bytes, mapped writable for the caller alone, and
// puts the file in fd. An empty mapping when that fails.
SharedMapping make_sealed_memory(const char* name, size_t size, transport::Fd& fd);

// Maps a file made by make_sealed_memory read-only; an empty mapping when fd is not
// such a file of at least size bytes.
SharedMapping map_sealed_memory(int fd, size_t size);

// Whether fd is a file made by make_sealed_memory, at least size bytes long.
bool is_sealed_memory(int fd, size_t size);

}  // namespace vz
