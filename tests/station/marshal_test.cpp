// Records that travel with messages: a receiver rebuilds them by the message number,
// whatever a forged packet says, and a sender copies back no more than its buffer holds,
// whatever a forged answer says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "dbt.h"
#include "forged_peer.h"
#include "support/station.h"
#include "support/test_window.h"
#include "winuser_controls.h"

namespace vz::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

constexpr UINT kMarker = WM_USER + 20;
constexpr uint64_t kForeignAddress = 0x41414141;

Bytes bytes_of(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A device-change record of size bytes whose size field claims claimed.
Bytes device_record(size_t size, uint32_t claimed) {
  Bytes b(size, 0);
  std::memcpy(b.data(), &claimed, std::min<size_t>(size, 4));
  return b;
}

class Marshal : public ::testing::Test {
 protected:
  PrivateStation station;
  Log log;
};

TEST_F(Marshal, ForgedRecordsNeverReachAWindowAsPointers) {
  WindowThread victim([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      log.add("copydata " + std::string(static_cast<const char*>(cds->lpData), cds->cbData));
      return 1;
    }
    if (m == WM_DEVICECHANGE) {
      auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(l);
      log.add("devicechange " + (hdr ? std::to_string(hdr->dbch_size) : std::string("null")));
      return 1;
    }
    if (m == kMarker) log.add("marker");
    return DefWindowProcA(h, m, w, l);
  });
  ForgedPeer peer(station.dir());
  ASSERT_TRUE(peer.ready());

  struct Case {
    const char* what;
    UINT msg;
    uint64_t wparam;
    Bytes data;
    Lines seen;  // by the window; empty when the message is refused
  };
  Bytes copydata(8, 0);
  copydata.push_back('h');
  copydata.push_back('i');
  const Case cases[] = {
      {"copy-data without its record", WM_COPYDATA, 0, {}, {}},
      {"copy-data shorter than dwData", WM_COPYDATA, 0, Bytes(4, 0), {}},
      {"copy-data with its record", WM_COPYDATA, 0, copydata, {"copydata hi"}},
      {"a device-change record of 4 bytes",
       WM_DEVICECHANGE,
       DBT_DEVICEARRIVAL,
       device_record(4, 4),
       {}},
      {"a device-change record of 11 bytes",
       WM_DEVICECHANGE,
       DBT_DEVICEARRIVAL,
       device_record(11, 11),
       {}},
      {"a 12-byte record claiming more",
       WM_DEVICECHANGE,
       DBT_DEVICEARRIVAL,
       device_record(12, 4096),
       {"devicechange 12"}},
      {"a device change without a record",
       WM_DEVICECHANGE,
       DBT_DEVNODES_CHANGED,
       {},
       {"devicechange null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    proto::SentMessage m;
    m.id = 1;
    m.from_conn = peer.conn();
    m.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(victim.hwnd()));
    m.msg = c.msg;
    m.wparam = c.wparam;
    m.lparam = kForeignAddress;
    m.data = c.data;
    ASSERT_TRUE(peer.deliver(victim.hwnd(), transport::frame(m)));
    proto::SentReply r;
    ASSERT_TRUE(peer.next_reply(r));
    EXPECT_EQ(r.handled, c.seen.empty() ? 0 : 1);
    EXPECT_EQ(log.lines(), c.seen);
  }

  // Posted, such a message is dropped: a record cannot be posted.
  log.clear();
  const uint32_t hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(victim.hwnd()));
  ASSERT_TRUE(peer.deliver(victim.hwnd(), transport::frame(proto::PostedMessage{
                                              hwnd, WM_COPYDATA, 0, kForeignAddress, 0})));
  ASSERT_TRUE(PostMessageA(victim.hwnd(), kMarker, 0, 0));
  EXPECT_TRUE(eventually([&] { return !log.lines().empty(); }));
  EXPECT_EQ(log.lines(), Lines{"marker"});
}

UINT length_message_of(UINT msg) {
  return msg == CB_GETLBTEXT ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
}

// A caller's buffer with a guard behind it, to see that nothing was written past it.
struct GuardedBuffer {
  explicit GuardedBuffer(size_t n) : size(n), bytes(n + 32, '#') {}
  char* data() { return bytes.data(); }
  std::string text() const { return std::string(bytes.data()); }
  bool guard_intact() const {
    return std::all_of(bytes.begin() + static_cast<ptrdiff_t>(size), bytes.end(),
                       [](char c) { return c == '#'; });
  }
  size_t size;
  std::vector<char> bytes;
};

TEST_F(Marshal, CopyBacksStopAtWhatTheCallerCanHold) {
  ForgedPeer peer(station.dir());
  ASSERT_TRUE(peer.ready());
  const Bytes long_text = bytes_of(std::string(4000, 'x'));
  struct Case {
    const char* what;
    bool asks_length_first;  // as a caller sizing its buffer from CB_GETLBTEXTLEN does
    UINT msg;
    size_t buffer;     // what the caller holds, its NUL included
    int64_t length;    // the window's answer to the length question
    std::string text;  // what the caller then finds
  };
  const Case cases[] = {
      {"an item's text after asking its length", true, CB_GETLBTEXT, 6, 5, "xxxxx"},
      {"an item's text without asking: the library asks", false, CB_GETLBTEXT, 4, 3, "xxx"},
      {"a list box item", true, LB_GETTEXT, 3, 2, "xx"},
      {"a window text", false, WM_GETTEXT, 8, 0, "xxxxxxx"},
  };
  // Each case asks for an item of its own: the library remembers what it was told.
  WPARAM item = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuardedBuffer buf(c.buffer);
    const WPARAM w = c.msg == WM_GETTEXT ? c.buffer : ++item;
    // Timed sends, so that a failing case cannot leave the caller waiting for good.
    auto send = [&](UINT msg, LPARAM l) {
      DWORD_PTR result = 0;
      return SendMessageTimeoutA(peer.window(), msg, w, l, SMTO_NORMAL, 10000, &result)
                 ? static_cast<long>(result)
                 : -200L;
    };
    auto caller = std::async(std::launch::async, [&] {
      if (c.asks_length_first && send(length_message_of(c.msg), 0) != c.length) return -100L;
      return send(c.msg, reinterpret_cast<LPARAM>(buf.data()));
    });
    proto::SentMessage m;
    if (c.msg != WM_GETTEXT) {
      ASSERT_TRUE(peer.next_sent(m));
      EXPECT_EQ(m.msg, c.msg == CB_GETLBTEXT ? UINT{CB_GETLBTEXTLEN} : UINT{LB_GETTEXTLEN});
      peer.answer(m, c.length, {});
    }
    ASSERT_TRUE(peer.next_sent(m));
    EXPECT_EQ(m.msg, c.msg);
    peer.answer(m, static_cast<int64_t>(long_text.size()), long_text);
    EXPECT_EQ(caller.get(), static_cast<long>(c.text.size()));
    EXPECT_EQ(buf.text(), c.text);
    EXPECT_TRUE(buf.guard_intact());
  }
}

}  // namespace
}  // namespace vz::test
