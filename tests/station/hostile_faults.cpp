#include "hostile_faults.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "process_figures.h"
#include "protocol/protocol.h"
#include "protocol/station_dir.h"
#include "protocol/transport.h"
#include "support/raw_connection.h"
#include "support/sound_devices.h"
#include "support/test_window.h"

namespace vz::test {

std::vector<HWND> six_windows_titled(const std::string& title) {
  std::vector<HWND> windows;
  for (int i = 0; i < 6; ++i)
    windows.push_back(
        make_window([](HWND h, UINT m, WPARAM wp, LPARAM l) { return DefWindowProcA(h, m, wp, l); },
                    title.c_str()));
  return windows;
}
namespace {

using transport::Fd;
using transport::Packet;
using transport::Result;

constexpr UINT kAnswer = WM_USER + 5;      // answered 55 at once
constexpr UINT kSlowAnswer = WM_USER + 6;  // answered 56 after half a second

// A connection of a process of its own, greeted without a queue.
Fd greeted(const std::string& dir) {
  Fd fd = raw_connect(dir);
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = 1;
  Packet p;
  if (!fd ||
      transport::send_packet(fd.get(), transport::frame(h), nullptr, 0, false) != Result::kOk ||
      transport::recv_packet(fd.get(), p, false) != Result::kOk || p.header().status != 0)
    return Fd();
  return fd;
}

// The reply to req on a raw connection, skipping the station's other packets.
template <typename Req>
bool ask(int fd, const Req& req, typename Req::Reply& rep, Fd* first_fd = nullptr) {
  if (transport::send_packet(fd, transport::frame(req), nullptr, 0, false) != Result::kOk)
    return false;
  Packet p;
  do {
    if (transport::recv_packet(fd, p, false) != Result::kOk) return false;
  } while (p.header().kind != proto::reply_kind_of<Req>);
  if (p.header().status != 0 || !p.decode(rep)) return false;
  if (first_fd && !p.fds.empty()) *first_fd = std::move(p.fds.front());
  return true;
}

// A write end into the queue of thread conn, as any process may ask for one.
Fd end_into(int fd, uint32_t conn) {
  proto::EndpointReply rep;
  Fd end;
  return ask(fd, proto::GetEndpoint{conn}, rep, &end) ? std::move(end) : Fd();
}

uint32_t conn_of(HWND hwnd) {
  proto::WindowRecord rec;
  client::ThreadQueue::current()->call(
      proto::WindowInfo{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd))}, rec);
  return rec.conn;
}

// A window in a process of its own, answering kAnswer and kSlowAnswer.
class OtherProcessWindow {
 public:
  OtherProcessWindow() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    child_ = std::make_unique<Child>([&] {
      HWND w = make_window([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == kAnswer) return 55;
        if (m == kSlowAnswer) {
          Sleep(500);
          return 56;
        }
        return DefWindowProcA(h, m, wp, lp);
      });
      send_handle(fds[1], w);
      pump();
      return 0;
    });
    hwnd_ = receive_handle(fds[0]);
    ::close(fds[0]);
    ::close(fds[1]);
  }
  ~OtherProcessWindow() {
    if (child_) child_->kill();
  }
  HWND hwnd() const { return hwnd_; }

 private:
  std::unique_ptr<Child> child_;
  HWND hwnd_ = nullptr;
};

LRESULT send_within(HWND to, UINT msg, UINT ms, bool& ok) {
  DWORD_PTR result = 0;
  ok = SendMessageTimeoutA(to, msg, 0, 0, SMTO_NORMAL, ms, &result) != 0;
  return static_cast<LRESULT>(result);
}

std::string station_log(const std::string& dir) {
  std::ifstream in(station_log_path(dir));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

void a_holder_shuts_down_its_queue_end(PrivateStation& station) {
  OtherProcessWindow victim;
  ASSERT_TRUE(victim.hwnd());
  const uint32_t conn = conn_of(victim.hwnd());
  Child cutter([&] {
    Fd fd = greeted(station.dir());
    Fd end = end_into(fd.get(), conn);
    if (!end) return 10;
    return ::shutdown(end.get(), SHUT_RDWR) == 0 ? 0 : 11;
  });
  ASSERT_EQ(cutter.wait(), 0);
  // Messages still reach the thread whose queue end was cut, and its answers come back.
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    EXPECT_EQ(send_within(victim.hwnd(), kAnswer, 3000, ok), 55);
    EXPECT_TRUE(ok) << "the queue is cut for everyone";
  }
}

void forged_station_packets_and_replies(PrivateStation& station) {
  OtherProcessWindow victim;
  ASSERT_TRUE(victim.hwnd());
  const uint32_t victim_conn = conn_of(victim.hwnd());
  const uint32_t own_conn = client::ThreadQueue::current()->conn();
  // While a send of this thread waits for the victim, a third process tells this
  // thread that the victim has ended and answers the send itself, under every id the
  // send may have.
  Child forger([&] {
    Fd fd = greeted(station.dir());
    Fd end = end_into(fd.get(), own_conn);
    if (!end) return 10;
    Sleep(100);
    transport::send_packet(end.get(), transport::frame(proto::ThreadGone{victim_conn}));
    for (uint64_t id = 1; id <= 3000; ++id) {
      proto::SentReply r;
      r.id = id;
      r.from_conn = victim_conn;
      r.result = 666;
      r.handled = 1;
      if (transport::send_packet(end.get(), transport::frame(r), nullptr, 0, false) != Result::kOk)
        return 11;
    }
    return 0;
  });
  bool ok = false;
  EXPECT_EQ(send_within(victim.hwnd(), kSlowAnswer, 5000, ok), 56) << "a forged reply was taken";
  EXPECT_TRUE(ok);
  EXPECT_EQ(forger.wait(), 0);
  // The victim is still there for this thread.
  EXPECT_EQ(send_within(victim.hwnd(), kAnswer, 3000, ok), 55);
  EXPECT_TRUE(ok) << "a forged ThreadGone was taken";
}

void connections_of_processes_that_never_read(PrivateStation& station) {
  const std::string title(8000, 'q');
  const std::vector<HWND> windows = six_windows_titled(title);
  const size_t log_drops_before = count_of(station_log(station.dir()), "it stopped reading");
  const size_t rss_before = rss_kib_of(station.pid());
  constexpr int kProcesses = 3, kConnections = 7;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<Child> askers;
  for (int i = 0; i < kProcesses; ++i) {
    askers.emplace_back([&] {
      std::vector<Fd> conns;
      for (int c = 0; c < kConnections; ++c) {
        conns.push_back(greeted(station.dir()));
        timeval patient{10, 0};
        ::setsockopt(conns.back().get(), SOL_SOCKET, SO_SNDTIMEO, &patient, sizeof patient);
      }
      proto::ListWindows ask;
      ask.match_title = 1;
      ask.title = title;
      const auto bytes = transport::frame(ask);
      // Round after round over every connection, so all of them fill together; a send
      // waits while the station has not read the last ones, and fails once it gave up.
      for (int round = 0; round < 600; ++round)
        for (Fd& fd : conns) transport::send_packet(fd.get(), bytes, nullptr, 0, false);
      char done = 'd';
      if (::write(fds[1], &done, 1) != 1) return 1;
      ::pause();
      return 0;
    });
  }
  for (int i = 0; i < kProcesses; ++i) {
    char done;
    ASSERT_EQ(::read(fds[0], &done, 1), 1);
  }
  Sleep(500);  // the station has answered what it will
  // 21 connections of 16 MiB each would hold 336 MiB; the bounds keep it to 64.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr size_t kHeldKiB = (128 + 256) * 1024;  // freed backlogs wait in quarantine
#else
  constexpr size_t kHeldKiB = 128 * 1024;
#endif
  EXPECT_LT(rss_kib_of(station.pid()), rss_before + kHeldKiB)
      << "KiB resident, " << rss_before << " before";
  EXPECT_GE(count_of(station_log(station.dir()), "it stopped reading") - log_drops_before,
            static_cast<size_t>(kProcesses))
      << "the drops were not logged";
  askers.clear();
  ::close(fds[0]);
  ::close(fds[1]);
  for (HWND w : windows) DestroyWindow(w);
}

void a_sound_model_at_its_largest(PrivateStation&) {
  // 16 destinations of 16 sources, every line with 16 controls on 8 channels: about
  // 360 KB listed, so 220 of them would not fit any reply.
  auto line = [](const char* name, bool destination) {
    proto::SoundLine l;
    l.name = std::string(63, 'n');
    l.short_name = std::string(15, 's');
    l.name.replace(0, std::string(name).size(), name);
    l.channels = 8;
    for (int c = 0; c < 16; ++c) {
      proto::SoundControl control;
      if (destination) {
        control.kind = proto::kMixerControl;
        control.multiple = 1;
        control.items = 16;
        control.values.assign(16 * 8, 1);
      } else {
        control.values.assign(8, 32768);
      }
      l.controls.push_back(control);
    }
    return l;
  };
  proto::SoundDevice big = sound_device(std::string(255, 'd'));
  big.playback.channels = 8;
  big.playback.level_db.assign(8, -12);
  for (int d = 0; d < 16; ++d) {
    proto::SoundDestination dst;
    dst.line = line("destination", true);
    for (int s = 0; s < 16; ++s) dst.sources.push_back(line("source", false));
    big.destinations.push_back(dst);
  }
  std::vector<uint32_t> added;
  for (int i = 0; i < 220; ++i)
    if (proto::SoundDevice d = plug(big); d.id) added.push_back(d.id);
  EXPECT_FALSE(added.empty());
  proto::SoundModel model;
  EXPECT_EQ(client::ThreadQueue::current()->call(proto::SoundList{}, model), 0u)
      << added.size() << " devices of the largest shape break the list for everyone";
  for (uint32_t id : added) unplug(id);
}

}  // namespace vz::test
