// Sends to another thread as a monitor sees them: each send is followed by what it came
// to, however it ended, before the next one starts; a send that first asks the window
// something (an item's text, its length) shows that question and its answer first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/watch.h"
#include "protocol/monitor.h"
#include "protocol/transport.h"
#include "support/raw_connection.h"
#include "support/station.h"
#include "support/test_window.h"
#include "winuser_controls.h"

namespace vz::test {
namespace send_endings {

using transport::Packet;
using transport::Result;

constexpr UINT kAdd = WM_USER + 30;
constexpr UINT kDawdle = WM_USER + 31;  // answers long after the sender gave up
constexpr char kItem[] = "hello";

LRESULT CALLBACK list_like(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case kAdd:
      return static_cast<LRESULT>(w + static_cast<WPARAM>(l));
    case kDawdle:
      Sleep(300);
      return 7;
    case CB_GETLBTEXTLEN:
      return static_cast<LRESULT>(std::strlen(kItem));
    case CB_GETLBTEXT:
      std::memcpy(reinterpret_cast<char*>(l), kItem, sizeof kItem);
      return static_cast<LRESULT>(std::strlen(kItem));
  }
  return DefWindowProcA(h, m, w, l);
}

struct Seen {
  uint8_t kind;
  UINT msg;
  bool handled;  // results only
  int64_t result;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << (s.kind == proto::kWatchSend ? "send " : "result ") << std::hex << s.msg << std::dec
            << " handled " << s.handled << " = " << s.result;
}

TEST(SendEndings, EachSendIsFollowedByHowItEndedInTheOrderTheyBegan) {
  PrivateStation station;
  WindowThread window(list_like);
  const auto hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window.hwnd()));

  transport::Fd monitor = raw_connect(station.dir());
  ASSERT_TRUE(monitor);
  proto::Hello hello;
  hello.pid = static_cast<uint32_t>(::getpid());
  hello.tid = 1;
  proto::MonitorAttach attach;
  attach.filter.windows = {hwnd};
  attach.filter.kinds = {proto::kWatchSend, proto::kWatchResult};
  Packet p;
  for (const auto& request : {transport::frame(hello), transport::frame(attach)}) {
    ASSERT_EQ(transport::send_packet(monitor.get(), request), Result::kOk);
    ASSERT_EQ(transport::recv_packet(monitor.get(), p, false), Result::kOk);
    ASSERT_EQ(p.header().status, 0u);
  }
  ASSERT_TRUE(eventually([] { return client::watched(); }));

  EXPECT_EQ(SendMessageA(window.hwnd(), kAdd, 40, 2), 42);
  DWORD_PTR result = 99;
  EXPECT_EQ(SendMessageTimeoutA(window.hwnd(), kDawdle, 0, 0, SMTO_NORMAL, 20, &result), 0);
  EXPECT_EQ(result, 0u);
  // The buffer is sized without asking: the send asks the length itself, first.
  char text[16] = {};
  EXPECT_EQ(SendMessageA(window.hwnd(), CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, kItem);

  const std::vector<Seen> expected = {
      {proto::kWatchSend, kAdd, false, 0},
      {proto::kWatchResult, kAdd, true, 42},
      {proto::kWatchSend, kDawdle, false, 0},
      {proto::kWatchResult, kDawdle, false, 0},  // timed out: nothing came back
      {proto::kWatchSend, CB_GETLBTEXTLEN, false, 0},
      {proto::kWatchResult, CB_GETLBTEXTLEN, true, 5},
      {proto::kWatchSend, CB_GETLBTEXT, false, 0},
      {proto::kWatchResult, CB_GETLBTEXT, true, 5},
  };
  std::vector<Seen> seen;
  std::vector<uint64_t> ids;
  while (seen.size() < expected.size()) {
    ASSERT_EQ(transport::recv_packet(monitor.get(), p, false), Result::kOk) << seen.size();
    proto::WatchEvent e;
    ASSERT_TRUE(p.decode(e));
    const bool is_result = e.kind == proto::kWatchResult;
    seen.push_back({e.kind, e.msg, is_result && e.handled != 0, is_result ? e.result : 0});
    ids.push_back(e.send_id);
  }
  EXPECT_EQ(seen, expected);
  // A result names the send it ends; each send has a number of its own.
  for (size_t i = 0; i + 1 < ids.size(); i += 2) {
    EXPECT_EQ(ids[i], ids[i + 1]) << i;
    if (i + 2 < ids.size()) {
      EXPECT_NE(ids[i], ids[i + 2]) << i;
    }
  }
}

}  // namespace send_endings
}  // namespace vz::test
