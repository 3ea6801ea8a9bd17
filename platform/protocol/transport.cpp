/*
 * Sends and receives packets over a socket, one datagram each: send_packet sends small packets
 * directly and copies larger ones into a sealed memory file, sending a LargePacket header with
 * that file as the first attached descriptor. recv_packet takes any attached descriptors into Fd
 * owners and, on a LargePacket, replaces the header with the file's contents. Both retry on EINTR
 * and sort errno into kAgain, kClosed or kError.
 */
#include "protocol/transport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vz::transport {

Fd& Fd::operator=(Fd&& o) noexcept {
  // The descriptor this Fd held before is closed by reset; o is left holding -1.
  if (this != &o) reset(o.release());
  return *this;
}

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

proto::Header Packet::header() const {
  proto::Header h{};
  // Callers must check valid() first; with fewer bytes than a Header this copy reads past the
  // data.
  std::memcpy(&h, bytes.data(), sizeof h);
  return h;
}

namespace {

Result send_raw(int fd, const void* data, size_t size, const int* fds, size_t nfds, bool nonblock) {
  iovec iov{const_cast<void*>(data), size};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // Sized for kMaxFds descriptors, but msg_controllen covers only the nfds actually passed.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
  if (nfds > 0) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * nfds);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * nfds);
    std::memcpy(CMSG_DATA(c), fds, sizeof(int) * nfds);
  }
  // MSG_NOSIGNAL turns writing to a closed peer into EPIPE, reported as kClosed, instead of a
  // SIGPIPE.
  int flags = MSG_NOSIGNAL | (nonblock ? MSG_DONTWAIT : 0);
  for (;;) {
    ssize_t n = ::sendmsg(fd, &msg, flags);
    if (n >= 0) return Result::kOk;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Result::kAgain;
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN || errno == ECONNREFUSED)
      return Result::kClosed;
    return Result::kError;
  }
}

}  // namespace

Result send_packet(int fd, const std::vector<uint8_t>& bytes, const int* fds, size_t nfds,
                   bool nonblock) {
  // One descriptor slot is kept for the memory file, so callers may pass at most kMaxFds - 1,
  // which is 3 with kMaxFds at 4.
  if (nfds > kMaxFds - 1 || bytes.size() > kMaxPacket) return Result::kError;
  if (bytes.size() <= kInlineMax)
    return send_raw(fd, bytes.data(), bytes.size(), fds, nfds, nonblock);

  // Too big for one datagram: put the packet in a sealed memory file and send that.
  Fd mem(::memfd_create("vz-packet", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!mem) return Result::kError;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(mem.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Result::kError;
    done += static_cast<size_t>(n);
  }
  ::fcntl(mem.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  int all[kMaxFds];
  all[0] = mem.get();
  for (size_t i = 0; i < nfds; ++i) all[i + 1] = fds[i];
  // The datagram carries only the size; the memory file goes first, ahead of the caller's
  // descriptors.
  auto head = frame(proto::LargePacket{bytes.size()});
  return send_raw(fd, head.data(), head.size(), all, nfds + 1, nonblock);
}

namespace {

// Reads a large packet's memory file, checking that it is sealed at the stated size
// so the sender can no longer change it under us.
bool read_large(int memfd, uint64_t size, std::vector<uint8_t>& out) {
  if (size < sizeof(proto::Header) || size > kMaxPacket) return false;
  int seals = ::fcntl(memfd, F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_WRITE) || !(seals & F_SEAL_SHRINK)) return false;
  struct stat st {};
  // The file's size must equal the size in the header, so the reads below cover exactly the
  // packet.
  if (::fstat(memfd, &st) != 0 || static_cast<uint64_t>(st.st_size) != size) return false;
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(memfd, out.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Result recv_packet(int fd, Packet& out, bool nonblock) {
  // One receive buffer per thread, never cleared: clearing 60 KiB per packet would cost
  // more than the packet's whole trip. It has no destructor, so a thread's last
  // receives (in its other thread-local destructors) can still use it.
  thread_local std::array<uint8_t, kInlineMax + 1> buffer;
  out.bytes.clear();
  out.fds.clear();
  iovec iov{buffer.data(), buffer.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  for (;;) {
    n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC | (nonblock ? MSG_DONTWAIT : 0));
    if (n >= 0) break;
    if (errno == EINTR) continue;
    out.bytes.clear();
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Result::kAgain;
    if (errno == ECONNRESET) return Result::kClosed;
    return Result::kError;
  }
  // Descriptors become Fd owners before any check, so clearing out.fds on each error path below
  // closes them.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int f;
      std::memcpy(&f, CMSG_DATA(c) + i * sizeof(int), sizeof f);
      out.fds.emplace_back(f);
    }
  }
  // A zero-byte receive is reported as kClosed, with any descriptors it carried kept in out.fds.
  if (n == 0) {
    out.bytes.clear();
    return Result::kClosed;
  }
  // MSG_CTRUNC means descriptors were dropped; MSG_TRUNC means the datagram was larger than the
  // buffer.
  if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
    out.fds.clear();
    return Result::kError;
  }
  out.bytes.assign(buffer.data(), buffer.data() + n);
  if (!out.valid()) {
    out.bytes.clear();
    out.fds.clear();
    return Result::kError;
  }
  if (out.header().kind != proto::kind_of<proto::LargePacket>) return Result::kOk;

  proto::LargePacket large;
  if (!out.decode(large) || out.fds.empty()) {
    out.fds.clear();
    return Result::kError;
  }
  // The memory file is removed so out.fds holds only the sender's own descriptors, in the order
  // they were sent.
  Fd mem = std::move(out.fds.front());
  out.fds.erase(out.fds.begin());
  if (!read_large(mem.get(), large.size, out.bytes) ||
      out.header().kind == proto::kind_of<proto::LargePacket>) {
    out.bytes.clear();
    out.fds.clear();
    return Result::kError;
  }
  return Result::kOk;
}

}  // namespace vz::transport
