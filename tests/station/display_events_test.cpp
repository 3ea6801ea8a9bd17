// What a display hears: one event naming each change to a window, a control's state,
// a tray icon or a window's end, in the order they happened; and a display that stops
// reading is never waited for, but told to read everything again once it catches up.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "client/watch.h"
#include "commctrl.h"
#include "protocol/protocol.h"
#include "protocol/transport.h"
#include "shellapi.h"
#include "support/raw_connection.h"
#include "support/station.h"
#include "support/test_window.h"
#include "winuser_controls.h"

namespace vz::test {
namespace display_events {

using transport::Packet;
using transport::Result;

struct Heard {
  uint8_t change;
  HWND hwnd;
  bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Heard& h) {
  return os << int{h.change} << " " << handle_text(h.hwnd);
}

uint32_t handle_of(HWND h) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h));
}

// A raw connection attached as a display; empty when attaching failed.
transport::Fd attach_display(const std::string& dir) {
  transport::Fd fd = raw_connect(dir);
  if (!fd) return fd;
  proto::Hello hello;
  hello.pid = static_cast<uint32_t>(::getpid());
  hello.tid = 1;
  Packet p;
  for (const auto& request : {transport::frame(hello), transport::frame(proto::DisplayAttach{})}) {
    if (transport::send_packet(fd.get(), request) != Result::kOk ||
        transport::recv_packet(fd.get(), p, false) != Result::kOk || p.header().status != 0)
      return {};
  }
  return fd;
}

// The display's events up to and including the first about `until` of that change.
std::vector<Heard> read_until(int fd, uint8_t change, HWND until) {
  std::vector<Heard> heard;
  Packet p;
  while (transport::recv_packet(fd, p, false) == Result::kOk) {
    proto::DisplayEvent e;
    if (!p.decode(e)) break;
    heard.push_back({e.change, reinterpret_cast<HWND>(uintptr_t{e.hwnd})});
    if (e.change == change && heard.back().hwnd == until) break;
  }
  return heard;
}

TEST(DisplayEvents, EachChangeOfAWindowItsControlsAndItsTrayIconIsNamedInOrder) {
  PrivateStation station;
  transport::Fd display = attach_display(station.dir());
  ASSERT_TRUE(display);
  HWND top =
      make_window([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); });
  // The flag comes with this thread's connection, made with its first window.
  ASSERT_TRUE(eventually([] { return client::displayed(); }));
  HWND box = CreateWindowExA(0, "Button", "Mute", WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 50, 20, top,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
  HWND bar = CreateWindowExA(0, "msctls_trackbar32", "", WS_CHILD, 0, 30, 100, 20, top,
                             reinterpret_cast<HMENU>(2), nullptr, nullptr);
  ASSERT_TRUE(box && bar);
  ShowWindow(top, SW_SHOW);
  SetWindowTextA(top, "Settings");
  MoveWindow(top, 10, 20, 300, 200, FALSE);
  SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(bar, TBM_GETPOS, 0, 0);  // only reads: nothing to tell
  SendMessageA(bar, TBM_SETPOS, TRUE, 40);
  NOTIFYICONDATAA icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = top;
  icon.uID = 1;
  icon.uFlags = NIF_TIP;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &icon));
  ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &icon));
  DestroyWindow(top);

  const std::vector<Heard> expected = {
      {proto::kDisplayWindow, top},     // made
      {proto::kDisplayWindow, box},     //
      {proto::kDisplayWindow, bar},     //
      {proto::kDisplayWindow, top},     // shown
      {proto::kDisplayWindow, top},     // its title
      {proto::kDisplayWindow, top},     // moved
      {proto::kDisplayControl, box},    // checked
      {proto::kDisplayControl, bar},    // moved by the program
      {proto::kDisplayTray, top},       // its icon added
      {proto::kDisplayTray, top},       // and removed
      {proto::kDisplayDestroyed, box},  // the children go first
      {proto::kDisplayDestroyed, bar},  //
      {proto::kDisplayDestroyed, top},
  };
  EXPECT_EQ(read_until(display.get(), proto::kDisplayDestroyed, top), expected);

  display.reset();
  EXPECT_TRUE(eventually([] { return !client::displayed(); }));
}

TEST(DisplayEvents, ADisplayThatStopsReadingLosesEventsAndIsToldToReadAllAgain) {
  PrivateStation station;
  transport::Fd display = attach_display(station.dir());
  transport::Fd program = attach_display(station.dir());  // a connection to talk on
  ASSERT_TRUE(display && program);
  // Far more changes than the socket and the station hold for one display, as fast as a
  // program can tell them; the station goes on serving meanwhile.
  constexpr int kChanges = 200000;
  HWND mine = make_window(
      [](HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, m, wp, lp); });
  const std::vector<uint8_t> changed = transport::frame(proto::ControlChanged{handle_of(mine)});
  for (int i = 0; i < kChanges; ++i) {
    Result r;
    while ((r = transport::send_packet(program.get(), changed)) == Result::kAgain) {
      pollfd writable{program.get(), POLLOUT, 0};
      ::poll(&writable, 1, 1000);
    }
    ASSERT_EQ(r, Result::kOk) << i;
  }
  // Answered only once every change before it was handled.
  Packet p;
  ASSERT_EQ(transport::send_packet(program.get(), transport::frame(proto::GetForeground{})),
            Result::kOk);
  while (transport::recv_packet(program.get(), p, false) == Result::kOk &&
         p.header().kind != proto::reply_kind_of<proto::GetForeground>) {
  }

  std::vector<Heard> heard = read_until(display.get(), proto::kDisplayResync, nullptr);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), (Heard{proto::kDisplayResync, nullptr}));
  EXPECT_LT(heard.size(), size_t{kChanges});
  // Caught up, it hears each change again.
  HWND w = make_window(
      [](HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, m, wp, lp); });
  EXPECT_EQ(read_until(display.get(), proto::kDisplayWindow, w),
            (std::vector<Heard>{{proto::kDisplayWindow, w}}));
  DestroyWindow(w);
  DestroyWindow(mine);
}

// Answers once the station has handled everything sent on fd before it.
void round_trip(int fd) {
  Packet p;
  if (transport::send_packet(fd, transport::frame(proto::GetForeground{})) != Result::kOk) return;
  while (transport::recv_packet(fd, p, false) == Result::kOk &&
         p.header().kind != proto::reply_kind_of<proto::GetForeground>) {
  }
}

TEST(DisplayEvents, OnlyTheProcessOfAControlCanSayItChanged) {
  PrivateStation station;
  transport::Fd display = attach_display(station.dir());
  ASSERT_TRUE(display);
  HWND w = make_window(
      [](HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, m, wp, lp); });
  read_until(display.get(), proto::kDisplayWindow, w);

  // Another process says this one's window changed, then one that is no window.
  pid_t other = ::fork();
  if (other == 0) {
    transport::Fd fd = attach_display(station.dir());
    for (uint32_t hwnd : {handle_of(w), uint32_t{0x7ffffff0}})
      if (fd) transport::send_packet(fd.get(), transport::frame(proto::ControlChanged{hwnd}));
    if (fd) round_trip(fd.get());
    ::_exit(fd ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  HWND next = make_window(
      [](HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(h, m, wp, lp); });
  EXPECT_EQ(read_until(display.get(), proto::kDisplayWindow, next),
            (std::vector<Heard>{{proto::kDisplayWindow, next}}));
  DestroyWindow(next);
  DestroyWindow(w);
}

}  // namespace display_events
}  // namespace vz::test
