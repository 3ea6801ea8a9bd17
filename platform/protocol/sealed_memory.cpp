/*
 * Makes and checks sealed memory files: make_sealed_memory sizes a new memory file, maps it
 * writable, then seals it; map_sealed_memory checks the seals and size before mapping read-only.
 * SharedMapping owns each mapping and unmaps it.
 */
#include "protocol/sealed_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {
// is_sealed_memory requires all four seals, so a file missing any one is refused.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL;
}  // namespace

SharedMapping& SharedMapping::operator=(SharedMapping&& o) noexcept {
  if (this != &o) {
    if (at_) ::munmap(at_, size_);
    at_ = o.at_;
    size_ = o.size_;
    // Clearing o.at_ keeps o's destructor from unmapping the moved mapping.
    o.at_ = nullptr;
  }
  return *this;
}

SharedMapping::~SharedMapping() {
  if (at_) ::munmap(at_, size_);
}

SharedMapping make_sealed_memory(const char* name, size_t size, transport::Fd& fd) {
  transport::Fd mem(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  // ftruncate on a new memory file gives zeroed bytes.
  if (!mem || ::ftruncate(mem.get(), static_cast<off_t>(size)) != 0) return {};
  void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mem.get(), 0);
  if (at == MAP_FAILED) return {};
  SharedMapping mapping(at, size);
  // The mapping made before the seal stays writable; none made after it can be.
  if (::fcntl(mem.get(), F_ADD_SEALS, kSeals) != 0) return {};
  fd = std::move(mem);
  return mapping;
}

bool is_sealed_memory(int fd, size_t size) {
  int seals = ::fcntl(fd, F_GET_SEALS);
  struct stat st {};
  // A file larger than size passes; with F_SEAL_SHRINK it cannot shrink later.
  return seals >= 0 && (seals & kSeals) == kSeals && ::fstat(fd, &st) == 0 &&
         static_cast<size_t>(st.st_size) >= size;
}

SharedMapping map_sealed_memory(int fd, size_t size) {
  if (!is_sealed_memory(fd, size)) return {};
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  return at == MAP_FAILED ? SharedMapping() : SharedMapping(at, size);
}

}  // namespace vz
