// Moving packets over SOCK_SEQPACKET sockets: one packet per datagram, descriptors
// attached as SCM_RIGHTS, and packets too large for one datagram carried in a
// sealed memory file.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>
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

// A record that travels as its own bytes rather than encoded: the first wire_size()
// bytes of the record follow the Header.
template <typename R>
concept FixedRecord = std::is_trivially_copyable_v<R> && requires(const R& r) {
  { r.wire_size() } -> std::same_as<size_t>;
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
  // Copies the body into r; false unless its size is the one r's own fields then give.
  template <FixedRecord R>
  bool decode(R& r) const {
    if (!valid() || body_size() > sizeof r) return false;
    std::memcpy(static_cast<void*>(&r), body(), body_size());
    return r.wire_size() == body_size();
  }
};

template <wire::Record R>
std::vector<uint8_t> frame(uint16_t kind, const R& r, uint32_t status = 0) {
  wire::Sizer size;
  size.put(r);
  wire::Writer w;
  proto::Header h{kind, 0, status};
  w.bytes().reserve(sizeof h + size.size());
  w.bytes().resize(sizeof h);
  std::memcpy(w.bytes().data(), &h, sizeof h);
  w.put(r);
  return std::move(w.bytes());
}

// A request or packet, as its kind.
template <wire::Record R>
std::vector<uint8_t> frame(const R& r) {
  return frame(proto::kind_of<R>, r);
}

// The reply to request Req, or (with an error status) its failure.
template <typename Req>
std::vector<uint8_t> frame_reply(const typename Req::Reply& rep) {
  return frame(proto::reply_kind_of<Req>, rep);
}
template <typename Req>
std::vector<uint8_t> frame_failure(uint32_t status) {
  return frame(proto::reply_kind_of<Req>, proto::Empty{}, status);
}

// Frames a fixed-layout record into out, reusing out's memory.
template <FixedRecord R>
void frame_fixed(const R& r, std::vector<uint8_t>& out) {
  proto::Header h{proto::kind_of<R>, 0, 0};
  out.resize(sizeof h + r.wire_size());
  std::memcpy(out.data(), &h, sizeof h);
  std::memcpy(out.data() + sizeof h, &r, r.wire_size());
}

enum class Result { kOk, kAgain, kClosed, kError };

// Sends one packet. With nonblock, a full queue gives kAgain and nothing is sent.
Result send_packet(int fd, const std::vector<uint8_t>& bytes, const int* fds = nullptr,
                   size_t nfds = 0, bool nonblock = true);

// Receives one packet. A packet that is truncated, oversized or carries a bad memory
// file gives kError (the datagram is consumed); an empty packet is kError too.
Result recv_packet(int fd, Packet& out, bool nonblock);

}  // namespace vz::transport
