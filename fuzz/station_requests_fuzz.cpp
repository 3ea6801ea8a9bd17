// Packets from a client into a station running in this process: requests and queue
// packets of every kind, well framed or garbled, with descriptors attached or not, from
// a client that said hello first or did not. Each input ends with a request whose reply
// shows that the station has handled all of it (or with the station closing on us).
//
// An input is a first byte (bit 0: say hello first) and then packets, each
//   [flags] [length, 2 bytes little-endian] [length bytes]
// flags bits 0-1: a descriptor sent along (none, a sealed memory file holding the
// bytes, an unsealed one, /dev/null); bit 2: the first byte picks a request or packet
// kind from the protocol's lists and the rest is its body; bit 3: the packet travels
// in a sealed memory file behind a LargePacket header, as large packets do.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/station_start.h"
#include "protocol/transport.h"
#include "station/server.h"

namespace {

using vz::transport::Fd;
namespace proto = vz::proto;
namespace transport = vz::transport;

std::string g_dir;

void remove_station_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_dir, ignored);
}

// The station serves on a thread of its own for the whole run.
void start_station() {
  char dir[] = "/tmp/vz-fuzz-station.XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  g_dir = dir;
  std::atexit(remove_station_dir);
  auto* server = new vz::station::Server(g_dir, true);  // lives until the process ends
  if (!server->start().empty()) std::abort();
  std::thread([server] { server->run(); }).detach();
}

Fd memory_file(const uint8_t* data, size_t size, bool sealed) {
  Fd mem(::memfd_create("vz-fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!mem) return mem;
  if (size > 0 && ::write(mem.get(), data, size) != static_cast<ssize_t>(size)) return Fd();
  if (sealed)
    ::fcntl(mem.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return mem;
}

Fd descriptor(uint8_t kind, const std::vector<uint8_t>& bytes) {
  switch (kind & 3) {
    case 1:
      return memory_file(bytes.data(), bytes.size(), true);
    case 2:
      return memory_file(bytes.data(), bytes.size(), false);
    case 3:
      return Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    default:
      return Fd();
  }
}

// Every kind the protocol knows, requests first.
uint16_t kind_at(uint8_t pick) {
  constexpr size_t requests = proto::detail::size_of(proto::Requests{});
  constexpr size_t packets = proto::detail::size_of(proto::Packets{});
  size_t i = pick % (requests + packets);
  return static_cast<uint16_t>(i < requests ? i + 1 : proto::kFirstPacketKind + (i - requests));
}

uint16_t kind_of(const std::vector<uint8_t>& packet) {
  uint16_t kind = 0;
  if (packet.size() >= sizeof kind) std::memcpy(&kind, packet.data(), sizeof kind);
  return kind;
}

// Sends the bytes as they are (the transport itself wraps only what is too large for a
// datagram), with the descriptor when there is one.
bool send_raw(int fd, const std::vector<uint8_t>& bytes, int attached) {
  auto r = attached >= 0 ? transport::send_packet(fd, bytes, &attached, 1, false)
                         : transport::send_packet(fd, bytes, nullptr, 0, false);
  return r == transport::Result::kOk;
}

// Waits for the reply to a GetForeground sent after everything else; false when the
// station closed the connection (or said nothing for seconds, which is a hang).
bool settled(int fd) {
  if (!send_raw(fd, transport::frame(proto::GetForeground{}), -1)) return false;
  for (;;) {
    transport::Packet p;
    auto r = transport::recv_packet(fd, p, false);
    if (r == transport::Result::kClosed) return false;
    if (r == transport::Result::kAgain) std::abort();  // seconds without an answer: a hang
    if (r == transport::Result::kOk &&
        p.header().kind == proto::reply_kind_of<proto::GetForeground>)
      return true;
    // Anything else (a notice, a reply, a packet we could not take): read on.
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_station();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Fd conn = vz::dial_station(g_dir);
  if (!conn) std::abort();  // the station is gone
  timeval tv{10, 0};
  ::setsockopt(conn.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(conn.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (data[0] & 1) {
    proto::Hello hello;
    hello.pid = static_cast<uint32_t>(::getpid());
    hello.tid = 1;
    send_raw(conn.get(), transport::frame(hello), -1);
  }
  size_t at = 1;
  while (at + 3 <= size) {
    uint8_t flags = data[at];
    size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    std::vector<uint8_t> packet(data + at + 3, data + at + 3 + length);
    at += 3 + length;
    if (flags & 4) {
      // A kind from the lists, so every handler is reached without guessing numbers.
      uint8_t pick = packet.empty() ? 0 : packet[0];
      proto::Header h{kind_at(pick), 0, 0};
      std::vector<uint8_t> framed(sizeof h);
      std::memcpy(framed.data(), &h, sizeof h);
      if (!packet.empty()) framed.insert(framed.end(), packet.begin() + 1, packet.end());
      packet = std::move(framed);
    }
    // A Shutdown would end the station for every later input.
    if (kind_of(packet) == proto::kind_of<proto::Shutdown>) continue;
    Fd fd = descriptor(flags, packet);
    if (flags & 8) {
      Fd mem = memory_file(packet.data(), packet.size(), true);
      auto head = transport::frame(proto::LargePacket{packet.size()});
      if (!send_raw(conn.get(), head, mem.get())) break;
    } else if (!send_raw(conn.get(), packet, fd.get())) {
      break;
    }
  }
  settled(conn.get());
  return 0;
}
