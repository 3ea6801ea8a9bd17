// The station keeps serving everyone when a client speaks garbage or is not ours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include "protocol/protocol.h"
#include "protocol/transport.h"
#include "support/command.h"
#include "support/raw_connection.h"
#include "support/station.h"
#include "support/temp_dir.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using transport::Fd;
using transport::Packet;
using transport::Result;

// Waits for the station's answer: the reply's status, or -1 when it closed the connection.
int64_t answer(int fd) {
  Packet p;
  Result r = transport::recv_packet(fd, p, false);
  if (r == Result::kClosed) return -1;
  if (r != Result::kOk) return -2;
  return p.header().status;
}

void greet(int fd) {
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  h.tid = 1;
  ASSERT_EQ(transport::send_packet(fd, transport::frame(h)), Result::kOk);
  ASSERT_EQ(answer(fd), 0);
}

// Everyone else is still served: a window round trip through the station.
void station_still_serves() {
  HWND w =
      make_window([](HWND h, UINT m, WPARAM wp, LPARAM l) { return DefWindowProcA(h, m, wp, l); },
                  "still here");
  ASSERT_TRUE(w);
  EXPECT_EQ(FindWindowA(nullptr, "still here"), w);
  DestroyWindow(w);
}

class Robustness : public ::testing::Test {
 protected:
  PrivateStation station;
};

TEST_F(Robustness, BadRequestsGetAnErrorOrAClosedConnection) {
  struct Case {
    const char* what;
    bool greet_first;
    std::vector<uint8_t> bytes;
    int64_t expect;  // a status, or -1 for a closed connection
  };
  auto garbled_body = transport::frame(proto::kind_of<proto::CreateWindow>, proto::Empty{});
  auto truncated_string = transport::frame(proto::SetWindowText{1, "abcdef"});
  truncated_string.resize(truncated_string.size() - 3);
  std::vector<uint8_t> huge_length = transport::frame(proto::RegisterMessage{"x"});
  std::memset(huge_length.data() + sizeof(proto::Header), 0xFF, 4);
  auto unknown = transport::frame(static_cast<uint16_t>(0x3FFF), proto::Empty{});
  auto before_hello = transport::frame(proto::WindowInfo{1});
  auto empty_name = transport::frame(proto::RegisterMessage{""});
  auto garbled_report = transport::frame(proto::kind_of<proto::WatchedMessage>, proto::Empty{});
  proto::WatchedMessage oversized;
  oversized.data.resize(proto::kWatchDataMax + 1);
  auto oversized_report = transport::frame(oversized);
  const Case cases[] = {
      {"shorter than a header", false, {1, 2, 3}, -1},
      {"a request before introducing itself", false, before_hello, -1},
      {"a body that does not decode", true, garbled_body, ERROR_INVALID_DATA},
      {"a string cut short", true, truncated_string, ERROR_INVALID_DATA},
      {"a length beyond the packet", true, huge_length, ERROR_INVALID_DATA},
      {"an unknown request", true, unknown, ERROR_INVALID_FUNCTION},
      {"an empty message name", true, empty_name, ERROR_INVALID_PARAMETER},
      {"a message report that does not decode", true, garbled_report, -1},
      {"a message report with more data than it may carry", true, oversized_report, -1},
      {"a datagram too big to be a packet", true,
       std::vector<uint8_t>(transport::kInlineMax + 100, 0), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fd fd = raw_connect(station.dir());
    ASSERT_TRUE(fd);
    if (c.greet_first) greet(fd.get());
    // Raw send: the transport itself would refuse or wrap some of these.
    ASSERT_GE(::send(fd.get(), c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), 0);
    EXPECT_EQ(answer(fd.get()), c.expect);
    station_still_serves();
  }
}

TEST_F(Robustness, ALargePacketWithoutASealedFileClosesTheConnection) {
  Fd fd = raw_connect(station.dir());
  greet(fd.get());
  // A large-packet header whose memory file can still change under the station.
  Fd mem(::memfd_create("unsealed", MFD_CLOEXEC));
  std::vector<uint8_t> body(100 * 1024, 0);
  ASSERT_EQ(::write(mem.get(), body.data(), body.size()), static_cast<ssize_t>(body.size()));
  auto head = transport::frame(proto::LargePacket{body.size()});
  int f = mem.get();
  // send_packet refuses to send raw large headers itself, so build the datagram by hand.
  msghdr msg{};
  iovec iov{head.data(), head.size()};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &f, sizeof f);
  ASSERT_GE(::sendmsg(fd.get(), &msg, MSG_NOSIGNAL), 0);
  EXPECT_EQ(answer(fd.get()), -1);
  station_still_serves();
}

TEST_F(Robustness, AQueueEndHandedOutDeliversButReadsNothing) {
  std::atomic<int> posts{0};
  WindowThread victim([&](HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 7) ++posts;
    return DefWindowProcA(h, m, w, l);
  });
  Fd fd = raw_connect(station.dir());
  greet(fd.get());
  const uint32_t hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(victim.hwnd()));
  ASSERT_EQ(transport::send_packet(fd.get(), transport::frame(proto::WindowInfo{hwnd})),
            Result::kOk);
  Packet p;
  proto::WindowRecord rec;
  ASSERT_EQ(transport::recv_packet(fd.get(), p, false), Result::kOk);
  ASSERT_TRUE(p.decode(rec));
  ASSERT_EQ(transport::send_packet(fd.get(), transport::frame(proto::GetEndpoint{rec.conn})),
            Result::kOk);
  ASSERT_EQ(transport::recv_packet(fd.get(), p, false), Result::kOk);
  ASSERT_EQ(p.header().status, 0u);
  ASSERT_EQ(p.fds.size(), 2u);  // the queue end and the thread's pump slot
  Fd end = std::move(p.fds.front());

  // The victim keeps talking to the station; none of it can be read from its queue end.
  SetWindowTextA(victim.hwnd(), "secret");
  char buf[256];
  EXPECT_EQ(::recv(end.get(), buf, sizeof buf, MSG_DONTWAIT), 0);
  // What the end is for still works: a message put into it reaches the window.
  proto::PostedMessage post{hwnd, WM_USER + 7, 0, 0, 0};
  ASSERT_EQ(transport::send_packet(end.get(), transport::frame(post)), Result::kOk);
  EXPECT_TRUE(eventually([&] { return posts.load() == 1; }));
  char title[16] = {};
  GetWindowTextA(victim.hwnd(), title, sizeof title);
  EXPECT_STREQ(title, "secret");
}

// The descriptors of the reply to request req on a greeted connection.
std::vector<Fd> descriptors_of(int fd, const std::vector<uint8_t>& req) {
  Packet p;
  if (transport::send_packet(fd, req) != Result::kOk ||
      transport::recv_packet(fd, p, false) != Result::kOk || p.header().status != 0)
    return {};
  return std::move(p.fds);
}

TEST_F(Robustness, SharedTablesCanBeReadButNeitherShrunkNorWritten) {
  WindowThread other([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); });
  Fd fd = raw_connect(station.dir());
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  std::vector<Fd> shared = descriptors_of(fd.get(), transport::frame(h));
  ASSERT_EQ(shared.size(), 2u);  // the live-window table and the watch flag
  const uint32_t hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(other.hwnd()));
  Packet p;
  proto::WindowRecord rec;
  ASSERT_EQ(transport::send_packet(fd.get(), transport::frame(proto::WindowInfo{hwnd})),
            Result::kOk);
  ASSERT_EQ(transport::recv_packet(fd.get(), p, false), Result::kOk);
  ASSERT_TRUE(p.decode(rec));
  std::vector<Fd> ends = descriptors_of(fd.get(), transport::frame(proto::GetEndpoint{rec.conn}));
  ASSERT_EQ(ends.size(), 2u);

  struct Case {
    const char* what;
    int fd;
    size_t size;
  };
  const Case cases[] = {
      {"the live-window table", shared[0].get(), proto::kLiveWindowSlots},
      {"the watch flag", shared[1].get(), sizeof(proto::WatchFlag)},
      {"another thread's pump slot", ends[1].get(), proto::kPumpPageBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* read = ::mmap(nullptr, c.size, PROT_READ, MAP_SHARED, c.fd, 0);
    EXPECT_NE(read, MAP_FAILED);
    if (read != MAP_FAILED) ::munmap(read, c.size);
    EXPECT_NE(::ftruncate(c.fd, 0), 0);
    EXPECT_EQ(::mmap(nullptr, c.size, PROT_READ | PROT_WRITE, MAP_SHARED, c.fd, 0), MAP_FAILED);
    // Opened afresh for writing, it still refuses writes.
    Fd again(::open(("/proc/self/fd/" + std::to_string(c.fd)).c_str(), O_RDWR | O_CLOEXEC));
    if (again) {
      EXPECT_EQ(::mmap(nullptr, c.size, PROT_READ | PROT_WRITE, MAP_SHARED, again.get(), 0),
                MAP_FAILED);
      EXPECT_LT(::pwrite(again.get(), "x", 1, 0), 0);
      EXPECT_NE(::ftruncate(again.get(), 0), 0);
    }
  }
  station_still_serves();
  EXPECT_TRUE(IsWindow(other.hwnd()));
}

TEST_F(Robustness, AHelloWithAnUnsealedPumpSlotIsRefused) {
  Fd fd = raw_connect(station.dir());
  Fd pump(::memfd_create("unsealed", MFD_CLOEXEC));
  ASSERT_EQ(::ftruncate(pump.get(), proto::kPumpPageBytes), 0);
  proto::Hello h;
  h.pid = static_cast<uint32_t>(::getpid());
  const int fds[] = {pump.get()};
  ASSERT_EQ(transport::send_packet(fd.get(), transport::frame(h), fds, 1, false), Result::kOk);
  EXPECT_EQ(answer(fd.get()), ERROR_INVALID_PARAMETER);
  station_still_serves();
}

TEST_F(Robustness, ASecondStationLeavesTheRunningOnesProfileAlone) {
  const std::string kept = station.dir() + "/profile.json";
  auto read_all = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read_all(kept);
  ASSERT_FALSE(before.empty());
  TempDir other;
  const std::string profile = other.path() + "/other.json";
  std::ofstream(profile) << R"({"ansi_code_page": 1251})";
  ToolRun second = run_tool("vz-station --dir " + shell_quote(station.dir()) + " --profile " +
                            shell_quote(profile));
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(first_line(second.err), "vz-station: a station already runs in " + station.dir());
  EXPECT_EQ(read_all(kept), before);
  station_still_serves();
}

// Windows made over a bare connection, many requests in flight at once; returns the
// status of each reply in order (-1 once the station closed).
std::vector<int64_t> create_windows(int fd, int count, const std::string& title) {
  proto::CreateWindow req;
  req.class_name = "VzBounds";
  req.title = title;
  const auto bytes = transport::frame(req);
  std::vector<int64_t> statuses;
  for (int sent = 0; sent < count;) {
    int batch = std::min(count - sent, 200);
    for (int i = 0; i < batch; ++i) transport::send_packet(fd, bytes, nullptr, 0, false);
    for (int i = 0; i < batch; ++i) statuses.push_back(answer(fd));
    sent += batch;
  }
  return statuses;
}

TEST_F(Robustness, WhatOneProcessHoldsIsBoundedAndAListingOfAllComesInPages) {
  {
    // As many windows as Windows gives a process, and not one more.
    Fd fd = raw_connect(station.dir());
    greet(fd.get());
    auto statuses = create_windows(fd.get(), 10001, "");
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 10000);
    EXPECT_EQ(statuses.back(), 1158);  // ERROR_NO_MORE_USER_HANDLES
  }
  {
    // Long titles run into the bound on what one process's windows hold.
    Fd fd = raw_connect(station.dir());
    greet(fd.get());
    auto statuses = create_windows(fd.get(), 300, std::string(65535, 'x'));
    auto made = std::count(statuses.begin(), statuses.end(), 0);
    EXPECT_GT(made, 200);
    EXPECT_LT(made, 300);
    EXPECT_EQ(statuses.back(), ERROR_NOT_ENOUGH_MEMORY);
  }
  // Five processes each at that bound: 80 MB of titles, more than any reply carries. A
  // listing of every window with its title still comes, a page at a time.
  std::vector<Child> holders;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  for (int i = 0; i < 5; ++i) {
    holders.emplace_back([&] {
      Fd fd = raw_connect(station.dir());
      greet(fd.get());
      create_windows(fd.get(), 300, std::string(65535, 'a' + i));
      char done = 'd';
      if (::write(fds[1], &done, 1) != 1) return 1;
      ::pause();
      return 0;
    });
  }
  for (int i = 0; i < 5; ++i) {
    char done;
    ASSERT_EQ(::read(fds[0], &done, 1), 1);
  }
  Fd fd = raw_connect(station.dir());
  greet(fd.get());
  // Gathering 80 MB of titles takes the station a while on a busy machine.
  timeval patient{60, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patient, sizeof patient);
  proto::ListWindows all;
  all.desktop = proto::kAllDesktops;
  size_t listed = 0, pages = 0;
  for (;;) {
    ASSERT_EQ(transport::send_packet(fd.get(), transport::frame(all)), Result::kOk);
    Packet p;
    ASSERT_EQ(transport::recv_packet(fd.get(), p, false), Result::kOk);
    ASSERT_EQ(p.header().status, 0u);
    proto::WindowList page;
    ASSERT_TRUE(p.decode(page));
    ++pages;
    listed += page.windows.size();
    if (!page.more_after) break;
    EXPECT_EQ(page.more_after, page.windows.back().hwnd);
    all.after = page.more_after;
  }
  EXPECT_GT(listed, 5 * 200u);
  EXPECT_GT(pages, 1u);
  holders.clear();
  ::close(fds[0]);
  ::close(fds[1]);
  station_still_serves();
}

}  // namespace
}  // namespace vz::test
