// Moving packets over SOCK_SEQPACKET sockets: one packet per datagram, descriptors
// attached as SCM_RIGHTS, and packets too large for one datagram carried in a
// sealed memory file.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/wire.h"

namespace vz::transport {

// Packets above this size travel in a memory file.
inline constexpr size_t kInlineMax = 60 * 1024;
// Nothing larger is accepted from anyone.
inline constexpr size_t kMaxPacket = 64u << 20;
inline constexpr size_t kMaxFds = 4;

// An owned descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1);
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

struct Packet {
  std::vector<uint8_t> bytes;
  std::vector<Fd> fds;

  bool valid() const { return bytes.size() >= sizeof(proto::Header); }
  proto::Header header() const;
  const uint8_t* body() const { return bytes.data() + sizeof(proto::Header); }
  size_t body_size() const { return bytes.size() - sizeof(proto::Header); }

  template <wire::Record R>
  bool decode(R& r) const {
    return valid() && wire::decode(body(), body_size(), r);
  }
};

template <wire::Record R>
std::vector<uint8_t> frame(uint16_t kind, const R& r, uint32_t status = 0) {
  wire::Writer w;
  proto::Header h{kind, 0, status};
  w.bytes().resize(sizeof h);
  std::memcpy(w.bytes().data(), &h, sizeof h);
  w.put(r);
  return std::move(w.bytes());
}

enum class Result { kOk, kAgain, kClosed, kError };

// Sends one packet. With nonblock, a full queue gives kAgain and nothing is sent.
Result send_packet(int fd, const std::vector<uint8_t>& bytes, const int* fds = nullptr,
                   size_t nfds = 0, bool nonblock = true);

// Receives one packet. A packet that is truncated, oversized or carries a bad memory
// file gives kError (the datagram is consumed); an empty packet is kError too.
Result recv_packet(int fd, Packet& out, bool nonblock);

}  // namespace vz::transport
