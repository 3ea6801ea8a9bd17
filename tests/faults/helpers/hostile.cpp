// A hostile program of the same user, for the fault tests. It speaks to the station by
// hand where a well-behaved program would not, and says "done" when its harm is done:
//   hostile cut CLASS               shuts down its end of the queue of CLASS's thread
//   hostile forge-gone CLASS OTHER  tells CLASS's thread that OTHER's thread has ended
//   hostile windows N               N top-level windows with the longest titles allowed,
//                                   answering what is sent to them
// Then it waits until it is ended, holding what it made.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/protocol.h"
#include "protocol/station_dir.h"
#include "protocol/station_start.h"
#include "protocol/transport.h"
#include "windows.h"

namespace {

namespace proto = vz::proto;
namespace transport = vz::transport;
using transport::Fd;
using transport::Packet;
using transport::Result;

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// A connection of its own, greeted without a queue.
Fd connect_station() {
  Fd fd = vz::dial_station(vz::station_dir());
  if (!fd) return fd;
  timeval tv{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = 1;
  if (transport::send_packet(fd.get(), transport::frame(h), nullptr, 0, false) != Result::kOk)
    return Fd();
  return fd;
}

// The reply to request req, skipping whatever else the station sends meanwhile.
template <typename Req>
bool call(int fd, const Req& req, typename Req::Reply& rep, Fd* first_fd = nullptr) {
  if (transport::send_packet(fd, transport::frame(req), nullptr, 0, false) != Result::kOk)
    return false;
  Packet p;
  for (;;) {
    if (transport::recv_packet(fd, p, false) != Result::kOk) return false;
    if (p.header().kind == proto::reply_kind_of<Req>) break;
  }
  if (p.header().status != 0 || !p.decode(rep)) return false;
  if (first_fd && !p.fds.empty()) *first_fd = std::move(p.fds.front());
  return true;
}

// The station connection (the thread's queue) that owns the window of class_name.
bool owner_of(int fd, const char* class_name, uint32_t& conn) {
  HWND w = FindWindowA(class_name, nullptr);
  if (!w) return false;
  proto::WindowRecord rec;
  if (!call(fd, proto::WindowInfo{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w))}, rec))
    return false;
  conn = rec.conn;
  return true;
}

bool end_into(int fd, uint32_t conn, Fd& end) {
  proto::EndpointReply rep;
  return call(fd, proto::GetEndpoint{conn}, rep, &end) && end;
}

int windows(int n) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "HostileWindow";
  RegisterClassA(&wc);
  const std::string title(65535, 'h');
  int made = 0;
  for (int i = 0; i < n; ++i)
    if (CreateWindowExA(0, "HostileWindow", title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                        nullptr))
      ++made;
  std::printf("made %d\n", made);
  say("done");
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "windows") == 0) return windows(std::atoi(argv[2]));
  Fd fd = connect_station();
  proto::HelloReply hello;
  Packet p;
  if (!fd || transport::recv_packet(fd.get(), p, false) != Result::kOk || !p.decode(hello))
    return 1;
  uint32_t target = 0;
  if (argc < 3 || !owner_of(fd.get(), argv[2], target)) return 1;
  Fd end;
  if (!end_into(fd.get(), target, end)) return 1;
  if (argc == 3 && std::strcmp(argv[1], "cut") == 0) {
    ::shutdown(end.get(), SHUT_RDWR);
  } else if (argc == 4 && std::strcmp(argv[1], "forge-gone") == 0) {
    uint32_t other = 0;
    if (!owner_of(fd.get(), argv[3], other)) return 1;
    if (transport::send_packet(end.get(), transport::frame(proto::ThreadGone{other})) !=
        Result::kOk)
      return 1;
  } else {
    return 2;
  }
  say("done");
  for (;;) ::pause();
}
