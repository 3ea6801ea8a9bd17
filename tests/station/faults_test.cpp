// Faults the station must outlive, each played with real processes, one row of the
// table each. After every one: nothing hung or spins, the station still serves, and
// its descriptors and memory are back where they were.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "dbt.h"
#include "hostile_faults.h"
#include "process_figures.h"
#include "protocol/protocol.h"
#include "protocol/station_dir.h"
#include "protocol/transport.h"
#include "support/hid_records.h"
#include "support/raw_connection.h"
#include "support/station.h"
#include "support/temp_dir.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using transport::Fd;
using transport::Packet;
using transport::Result;

// ---- what a process holds, from /proc ----

size_t descriptors_of(pid_t pid) {
  size_t n = 0;
  DIR* d = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

long cpu_ticks_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// A spinning process takes a good part of a core even on a busy machine; an idle
// station wakes about once a second.
bool spins(pid_t pid) {
  long before = cpu_ticks_of(pid);
  Sleep(1000);
  return cpu_ticks_of(pid) - before > ::sysconf(_SC_CLK_TCK) / 10;
}

// ---- talking to the station by hand ----

int64_t answer(int fd) {
  Packet p;
  for (;;) {
    Result r = transport::recv_packet(fd, p, false);
    if (r == Result::kClosed) return -1;
    if (r != Result::kOk) return -2;
    if (p.header().kind & proto::kReplyBit) return p.header().status;
  }
}

bool greet(int fd) {
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = 1;
  return transport::send_packet(fd, transport::frame(h), nullptr, 0, false) == Result::kOk &&
         answer(fd) == 0;
}

// A connection that does not wait when the station's backlog is full.
Fd try_connect(const std::string& dir) {
  Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = station_socket_path(dir);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  timeval tv{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

template <typename Req>
uint32_t call(const Req& req, typename Req::Reply& rep) {
  return client::ThreadQueue::current()->call(req, rep);
}

// Everyone else is still served: a window made, found and sent to, through the station.
void station_serves() {
  HWND w = make_window([](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
    if (m == WM_USER + 1) return 42;
    return DefWindowProcA(h, m, wp, l);
  });
  ASSERT_TRUE(w);
  WindowThread other([](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
    if (m == WM_USER + 1) return 43;
    return DefWindowProcA(h, m, wp, l);
  });
  EXPECT_EQ(SendMessageA(other.hwnd(), WM_USER + 1, 0, 0), 43);
  EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 42);
  DestroyWindow(w);
}

// ---- the faults ----

void client_that_never_reads(PrivateStation& station) {
  // Six windows whose list is a reply of about 48 KiB, asked for again and again
  // without reading a single answer.
  const std::string title(8000, 't');
  const std::vector<HWND> windows = six_windows_titled(title);
  Fd fd = raw_connect(station.dir());
  ASSERT_TRUE(greet(fd.get()));
  proto::ListWindows ask;
  ask.match_title = 1;
  ask.title = title;
  const auto bytes = transport::frame(ask);
  for (int i = 0; i < 2000; ++i)
    if (transport::send_packet(fd.get(), bytes, nullptr, 0, false) != Result::kOk) break;
  // The station gave up on us: what it had sent still comes, then the end.
  Packet p;
  Result r;
  while ((r = transport::recv_packet(fd.get(), p, false)) == Result::kOk) {
  }
  EXPECT_EQ(r, Result::kClosed) << "the station kept the connection of a client that never reads";
  for (HWND w : windows) DestroyWindow(w);
}

void connections_past_the_descriptor_limit(PrivateStation&) {
  // A station of its own, allowed few descriptors.
  TempDir dir;
  const std::string exe = bin_dir() + "/vz-station";
  Child limited([&] {
    rlimit few{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &few);
    ::execl(exe.c_str(), exe.c_str(), "--dir", dir.path().c_str(), "--persistent", nullptr);
    return 127;
  });
  // Greeted once, so that the station already watches this process when the baseline
  // is taken: it keeps that watch for as long as the process lives.
  ASSERT_TRUE(eventually([&] {
    Fd fd = try_connect(dir.path());
    return fd && greet(fd.get());
  }));
  eventually([&] { return descriptors_of(limited.pid()) > 0; });
  Sleep(100);
  const size_t baseline = descriptors_of(limited.pid());

  rlimit ours{};
  ::getrlimit(RLIMIT_NOFILE, &ours);
  rlimit raised{std::min<rlim_t>(ours.rlim_max, 8192), ours.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &raised);
  std::vector<Fd> conns;
  int served = 0, refused = 0;
  // Each client is greeted as it comes, as a program would be: a greeting takes the
  // station descriptors of its own (the thread's queue), so the limit is reached sooner.
  for (int i = 0; i < 2000; ++i) {
    Fd fd = try_connect(dir.path());
    if (!fd || !greet(fd.get())) {
      ++refused;
      Sleep(1);
      continue;
    }
    ++served;
    conns.push_back(std::move(fd));
  }
  EXPECT_GT(served, 10);
  EXPECT_GT(refused, 1000);
  EXPECT_FALSE(spins(limited.pid())) << "the station spins at its descriptor limit";
  conns.clear();
  ::setrlimit(RLIMIT_NOFILE, &ours);

  // Once they are gone, a new client is served and nothing is left behind.
  EXPECT_TRUE(eventually([&] {
    Fd fd = try_connect(dir.path());
    return fd && greet(fd.get());
  }));
  EXPECT_TRUE(eventually([&] { return descriptors_of(limited.pid()) == baseline; }))
      << descriptors_of(limited.pid()) << " descriptors, " << baseline << " before";
  limited.kill();
  // The log tells when refusing began and how many were refused.
  std::ifstream log(station_log_path(dir.path()));
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("out of descriptors"), std::string::npos) << text;
  EXPECT_NE(text.find("connections while out of descriptors"), std::string::npos) << text;
}

// What the station's allocator may keep after a row; AddressSanitizer also holds freed
// memory in quarantine (256 MiB by default) before reusing it and keeps the pages of a
// row's peak resident (the never-reading connections' row may hold 384 MiB while it
// runs), and ThreadSanitizer keeps the shadow of every byte the station touched mapped,
// several times its size (the rows that fill the connections' caps touch 64 MiB).
#if defined(__SANITIZE_THREAD__)
constexpr size_t kMayKeepKiB = (32 + 512) * 1024;
#elif defined(__SANITIZE_ADDRESS__)
constexpr size_t kMayKeepKiB = (32 + 384) * 1024;
#else
constexpr size_t kMayKeepKiB = 32 * 1024;
#endif

constexpr UINT kOpenHandles = WM_USER + 20;

void plug_and_pull_while_keys_arrive(PrivateStation&) {
  // The reader does what the bridge does: on arrival it opens the device and watches
  // its handle; on the handle's removal it closes it.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Child reader([&] {
    static std::map<HANDLE, HDEVNOTIFY> open;
    static HWND self;
    self = make_window([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == kOpenHandles) return static_cast<LRESULT>(open.size());
      if (m != WM_DEVICECHANGE) return DefWindowProcA(h, m, wp, lp);
      auto* head = reinterpret_cast<const DEV_BROADCAST_HDR*>(lp);
      if (wp == DBT_DEVICEARRIVAL && head->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        auto* rec = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lp);
        HANDLE d = CreateFileA(rec->dbcc_name, GENERIC_READ | GENERIC_WRITE, 3, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (d == INVALID_HANDLE_VALUE) return TRUE;  // pulled already
        DEV_BROADCAST_HANDLE filter{};
        filter.dbch_size = sizeof filter;
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = d;
        HDEVNOTIFY n = RegisterDeviceNotificationA(self, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!n) {
          CloseHandle(d);
          return TRUE;
        }
        open[d] = n;
      } else if (wp == DBT_DEVICEREMOVECOMPLETE && head->dbch_devicetype == DBT_DEVTYP_HANDLE) {
        HANDLE d = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(lp)->dbch_handle;
        auto it = open.find(d);
        if (it != open.end()) {
          UnregisterDeviceNotification(it->second);
          CloseHandle(d);
          open.erase(it);
        }
      }
      return TRUE;
    });
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    RegisterDeviceNotificationA(self, &filter,
                                DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    send_handle(fds[1], self);
    pump();
    return 0;
  });
  HWND watcher = receive_handle(fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(IsWindow(watcher));
  for (int round = 0; round < 200; ++round) {
    proto::HidRecord added;
    ASSERT_EQ(call(proto::HidAdd{handset()}, added), 0u);
    proto::Empty e;
    // Some are pulled at once, some after a few keys and a moment for the reader.
    for (int key = 0; key < round % 3; ++key)
      call(proto::HidInput{added.id, {1, 0, 0, static_cast<uint8_t>(0x20 + key)}}, e);
    if (round % 4 == 0) Sleep(2);
    proto::HidRemoved removed;
    ASSERT_EQ(call(proto::HidRemove{added.id, 0, 0}, removed), 0u);
  }
  // Every device the reader opened, it has been told is gone.
  EXPECT_TRUE(eventually([&] { return SendMessageA(watcher, kOpenHandles, 0, 0) == 0; }))
      << SendMessageA(watcher, kOpenHandles, 0, 0) << " handles on devices that are gone";
  PostMessageA(watcher, kQuitPump, 0, 0);
  EXPECT_EQ(reader.wait(5000), 0);
}

void peer_of_another_user(PrivateStation& station) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Child other([&] {
    // Another effective user (what the station checks), still allowed to reach the
    // socket through the file system so the station's own check is what refuses.
    if (::setegid(65534) != 0 || ::seteuid(65534) != 0) return 10;
    ::setfsuid(0);
    ::setfsgid(0);
    Fd fd = raw_connect(station.dir());
    if (!fd) return 11;
    proto::Hello h;
    h.pid = static_cast<uint32_t>(::getpid());
    transport::send_packet(fd.get(), transport::frame(h));
    return answer(fd.get()) == -1 ? 0 : 12;
  });
  EXPECT_EQ(other.wait(), 0);
}

void monitor_that_reads_too_slowly(PrivateStation& station) {
  // A monitor that stops reading while more events come than it may have waiting, each
  // carrying 4 KiB: it loses some rather than growing past what the station holds for a
  // connection (and being dropped), and once it reads it is told how many.
  constexpr uint64_t kSends = 4500;
  WindowThread receiver([](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
    return m == WM_COPYDATA ? 1 : DefWindowProcA(h, m, wp, l);
  });
  Fd fd = raw_connect(station.dir());
  ASSERT_TRUE(greet(fd.get()));
  proto::MonitorAttach attach;
  attach.filter.windows = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(receiver.hwnd()))};
  attach.filter.kinds = {proto::kWatchSend};
  ASSERT_EQ(transport::send_packet(fd.get(), transport::frame(attach)), Result::kOk);
  ASSERT_EQ(answer(fd.get()), 0);
  std::string text(4000, 'x');
  for (uint64_t i = 0; i < kSends; ++i) {
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), text.data()};
    ASSERT_EQ(SendMessageA(receiver.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
  }
  uint64_t shown = 0, lost = 0;
  Packet p;
  while (shown + lost < kSends) {
    ASSERT_EQ(transport::recv_packet(fd.get(), p, false), Result::kOk)
        << "dropped after " << shown << " events and " << lost << " lost";
    proto::WatchEvent e;
    ASSERT_TRUE(p.decode(e));
    (e.kind == proto::kWatchLost ? lost : shown) += e.kind == proto::kWatchLost ? e.lost : 1;
  }
  EXPECT_EQ(shown + lost, kSends);
  EXPECT_GT(lost, 0u);
}

void reader_killed_in_a_read(PrivateStation&) {
  proto::HidRecord dev;
  ASSERT_EQ(call(proto::HidAdd{handset()}, dev), 0u);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Child reader([&] {
    HANDLE d = CreateFileA(dev.path.c_str(), GENERIC_READ, 3, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
    static uint8_t buf[64];
    static OVERLAPPED ov;
    if (d == INVALID_HANDLE_VALUE ||
        !ReadFileEx(d, buf, 11, &ov, [](DWORD, DWORD, LPOVERLAPPED) {}))
      return 10;
    char ready = 'r';
    if (::write(fds[1], &ready, 1) != 1) return 11;
    for (;;) SleepEx(INFINITE, TRUE);
  });
  char ready = 0;
  ASSERT_EQ(::read(fds[0], &ready, 1), 1);
  ::close(fds[0]);
  ::close(fds[1]);
  auto open_handles = [&] {
    proto::HidDeviceList list;
    call(proto::HidList{}, list);
    for (const auto& d : list.devices)
      if (d.id == dev.id) return d.open_handles;
    return 99u;
  };
  EXPECT_EQ(open_handles(), 1u);
  reader.kill();
  // A key for the dead reader goes nowhere; its handle goes with it.
  proto::Empty e;
  EXPECT_EQ(call(proto::HidInput{dev.id, {1, 0, 0, 0x21}}, e), 0u);
  EXPECT_TRUE(eventually([&] { return open_handles() == 0; }));
  proto::HidRemoved removed;
  EXPECT_EQ(call(proto::HidRemove{dev.id, 0, 0}, removed), 0u);
}

void registry_writer_killed(PrivateStation&) {
  // Values acknowledged through a pipe, the writer killed while it writes on.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Child writer([&] {
    ::close(fds[0]);
    HKEY key{};
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VzFaults", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      return 10;
    for (DWORD i = 0;; ++i) {
      const std::string name = "v" + std::to_string(i);
      if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i),
                         sizeof i) != ERROR_SUCCESS)
        return 11;
      if (::write(fds[1], &i, sizeof i) != sizeof i) return 12;
    }
  });
  ::close(fds[1]);
  std::vector<DWORD> acked;
  DWORD i;
  while (acked.size() < 5 && ::read(fds[0], &i, sizeof i) == sizeof i) acked.push_back(i);
  writer.kill();
  while (::read(fds[0], &i, sizeof i) == sizeof i) acked.push_back(i);
  ::close(fds[0]);
  ASSERT_GE(acked.size(), 5u);
  HKEY key{};
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VzFaults", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  for (DWORD want : acked) {
    const std::string name = "v" + std::to_string(want);
    DWORD got = 0, size = sizeof got;
    ASSERT_EQ(
        RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&got), &size),
        ERROR_SUCCESS)
        << name;
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(RegSetValueExA(key, "after", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), sizeof i),
            ERROR_SUCCESS);
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VzFaults");
}

TEST(Faults, TheStationOutlivesEachAndGivesBackWhatItTook) {
  PrivateStation station;
  station_serves();  // this thread's connection and windows exist before the baseline
  struct Fault {
    const char* name;
    std::function<void(PrivateStation&)> play;
  };
  const Fault faults[] = {
      {"a client that never reads its queue", client_that_never_reads},
      {"thousands of connections at the descriptor limit", connections_past_the_descriptor_limit},
      {"fast plug and pull while keys arrive", plug_and_pull_while_keys_arrive},
      {"a peer of another user", peer_of_another_user},
      {"a monitor that reads too slowly", monitor_that_reads_too_slowly},
      {"kill -9 of a process in the middle of a device read", reader_killed_in_a_read},
      {"kill -9 of a registry writer", registry_writer_killed},
      {"a holder shuts down its end of another thread's queue", a_holder_shuts_down_its_queue_end},
      {"station packets and replies forged into a thread's queue",
       forged_station_packets_and_replies},
      {"connections of three processes that never read", connections_of_processes_that_never_read},
      {"sound devices of the largest shape, as many as are taken", a_sound_model_at_its_largest},
  };
  const pid_t pid = station.pid();
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    const size_t descriptors = descriptors_of(pid);
    const size_t rss = rss_kib_of(pid);
    f.play(station);
    station_serves();
    EXPECT_TRUE(eventually([&] { return descriptors_of(pid) <= descriptors; }))
        << descriptors_of(pid) << " descriptors, " << descriptors << " before";
    // What the allocator keeps for reuse may stay; a backlog kept would be far more.
    EXPECT_LT(rss_kib_of(pid), rss + kMayKeepKiB) << "KiB resident, " << rss << " before";
    EXPECT_FALSE(spins(pid));
  }
}

}  // namespace
}  // namespace vz::test
