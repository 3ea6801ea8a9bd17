// The station's HID requests and read packets from a client that speaks garbage.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "hid_fixture.h"
#include "protocol/transport.h"
#include "support/raw_connection.h"

namespace vz::test {
namespace {

using transport::Fd;
using transport::Packet;
using transport::Result;

// The next packet's status, or -1 when the station closed the connection.
int64_t answer(int fd, Packet& p) {
  // A closed connection maps to -1 and any other receive failure to -2. Both lie outside real
  // statuses, which come from the header as non-negative numbers.
  Result r = transport::recv_packet(fd, p, false);
  if (r == Result::kClosed) return -1;
  if (r != Result::kOk) return -2;
  return p.header().status;
}

class RawClient : public HidTest {
 protected:
  void SetUp() override {
    HidTest::SetUp();
    // The fixture's station runs first, and this raw socket is a second client that speaks the
    // protocol by hand. It must send Hello and get status 0 before any other request.
    fd_ = raw_connect(station_.dir());
    ASSERT_TRUE(fd_);
    proto::Hello h;
    h.pid = static_cast<uint32_t>(::getpid());
    h.tid = 1;
    ASSERT_EQ(transport::send_packet(fd_.get(), transport::frame(h)), Result::kOk);
    Packet p;
    ASSERT_EQ(answer(fd_.get(), p), 0);
  }
  template <typename Req>
  int64_t ask(const Req& req) {
    Packet p;
    // A send failure returns -3, so a test can tell it apart from -1 and -2 and from any status.
    if (transport::send_packet(fd_.get(), transport::frame(req)) != Result::kOk) return -3;
    return answer(fd_.get(), p);
  }
  // A read packet, cut to body_size bytes when asked.
  void send_read(const proto::HidReadStart& start, size_t body_size = sizeof(proto::HidReadStart)) {
    std::vector<uint8_t> bytes;
    transport::frame_fixed(start, bytes);
    bytes.resize(sizeof(proto::Header) + body_size);
    ASSERT_EQ(transport::send_packet(fd_.get(), bytes), Result::kOk);
  }
  Fd fd_;
};

TEST_F(RawClient, BadRequestsGetErrors) {
  proto::HidRecord dev = plug();
  proto::HidRecord too_long = handset();
  // Each bad record starts from a valid handset and changes one field, so each case fails for a
  // single reason.
  too_long.input_length = 5000;
  proto::HidRecord bad_parent = handset();
  bad_parent.collections = {{0x0C, 1, 3, 1}};
  proto::HidRecord same_path = handset();
  // Reusing the path of the device already plugged makes the add a duplicate.
  same_path.path = dev.path;
  struct Case {
    const char* what;
    int64_t status;
    std::function<int64_t()> call;
  };
  const Case cases[] = {
      {"report longer than a completion holds", 87, [&] { return ask(proto::HidAdd{too_long}); }},
      {"collection with no parent", 87, [&] { return ask(proto::HidAdd{bad_parent}); }},
      {"a path already present", 87, [&] { return ask(proto::HidAdd{same_path}); }},
      {"open an unknown path", 2,
       [&] {
         return ask(proto::HidOpen{"\\\\?\\hid#nothing", 1, 1});
       }},
      {"open an empty path", 2,
       [&] {
         return ask(proto::HidOpen{"", 1, 1});
       }},
      {"close a handle never opened", 6, [&] { return ask(proto::HidClose{4242}); }},
      {"write through a handle never opened", 6,
       [&] {
         return ask(proto::HidWrite{4242, std::vector<uint8_t>(21)});
       }},
      {"write a huge report", 1784,
       [&] {
         return ask(proto::HidWrite{1, std::vector<uint8_t>(70000)});
       }},
      {"input for no device", 1168,
       [&] {
         return ask(proto::HidInput{4242, {1}});
       }},
      {"reports of no device", 1168, [&] { return ask(proto::HidOutputLog{4242}); }},
      {"remove no device", 1168,
       [&] {
         return ask(proto::HidRemove{4242, 1, 0});
       }},
      {"watch a window that does not exist", 1400,
       [&] {
         return ask(proto::NotifyRegister{0x7777, proto::kNotifyInterface, 0, std::string(16, 'x'),
                                          0, 0, 0});
       }},
      {"unregister nothing", 6, [&] { return ask(proto::NotifyUnregister{4242}); }},
  };
  // Each request gets its own error status while the connection stays open, which is why the next
  // case can still be asked.
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.status) << c.what;

  // A read on a handle it does not hold completes at once with an error.
  send_read(proto::HidReadStart{4242, 0, 77});
  Packet p;
  ASSERT_EQ(answer(fd_.get(), p), 0);
  ASSERT_EQ(p.header().kind, proto::kind_of<proto::HidReadDone>);
  proto::HidReadDone done;
  ASSERT_TRUE(p.decode(done));
  EXPECT_EQ(done.length, 0u);
  EXPECT_EQ(done.tag, 77u);
  EXPECT_EQ(done.error, 6u);

  // A reply to a message the station never sent is ignored.
  proto::SentReply stray;
  stray.id = 999999;
  ASSERT_EQ(transport::send_packet(fd_.get(), transport::frame(stray)), Result::kOk);
  // The stray reply is dropped without an answer, so the next request's answer is the first packet
  // that comes back, with status 0.
  EXPECT_EQ(ask(proto::HidList{}), 0);
}

TEST_F(RawClient, AGarbledReadPacketEndsTheConnection) {
  // The body is cut to 7 bytes, too short to decode. The station answers by closing this
  // connection rather than with an error status.
  send_read(proto::HidReadStart{1, 0, 5}, 7);
  Packet p;
  EXPECT_EQ(answer(fd_.get(), p), -1);
  // Everyone else is still served.
  proto::HidRecord dev = plug();
  EXPECT_NE(dev.id, 0u);
}

}  // namespace
}  // namespace vz::test
