// The station's HID device bookkeeping on its own: which records it takes, handle
// numbering and ownership, the ring of input reports each handle keeps, the output
// log, and what unplugging a device does to its handles.
#include "station/hid_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/errors.h"
#include "support/hid_records.h"

namespace vz::station {
namespace {

using test::handset;

constexpr pid_t kPid = 100;
constexpr pid_t kOtherPid = 200;
constexpr uint32_t kConn = 7;

std::vector<uint8_t> report(uint8_t first) {
  return std::vector<uint8_t>(11, first);
}

class HidDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device_ = devices_.add(handset(), error);
    ASSERT_NE(device_, 0u) << error;
    path_ = devices_.find(device_)->path;
  }
  // One read of the handle: the completion's first report byte, or -error.
  int read_one(uint32_t handle) {
    std::vector<ReadCompletion> done;
    devices_.read(handle, kPid, kConn, 1, done);
    if (done.empty()) return 1000;  // pending
    return done[0].error ? -static_cast<int>(done[0].error) : done[0].report.at(0);
  }

  HidDevices devices_;
  uint32_t device_ = 0;
  std::string path_;
};

TEST_F(HidDevicesTest, AddedRecordsAreCheckedAndCompleted) {
  const proto::HidRecord* rec = devices_.find(device_);
  EXPECT_EQ(
      rec->path,
      "\\\\?\\hid#vid_062a&pid_9001#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
  ASSERT_EQ(rec->collections.size(), 1u);  // the top collection, from the usage
  EXPECT_EQ(rec->collections[0].usage_page, 0x0c);

  struct Case {
    const char* what;
    proto::HidRecord rec;
  };
  proto::HidRecord long_report = handset();
  long_report.input_length = proto::kMaxHidReport + 1;
  proto::HidRecord orphan = handset();
  orphan.collections = {{0x0c, 1, 1, 1}};
  proto::HidRecord not_a_device_path = handset();
  not_a_device_path.path = "C:\\hid";
  proto::HidRecord same_path = handset();
  same_path.path =
      "\\\\?\\HID#VID_062A&PID_9001#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-"
      "001111000030}";
  for (const Case& c : {Case{"report too long", long_report}, Case{"no parent", orphan},
                        Case{"not a device path", not_a_device_path},
                        Case{"the path of a present device", same_path}}) {
    std::string error;
    EXPECT_EQ(devices_.add(c.rec, error), 0u) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST_F(HidDevicesTest, HandlesAreNumberedFromOneAndBelongToTheirProcess) {
  uint32_t first = devices_.open(path_, kConn, kPid, true, true);
  uint32_t second = devices_.open(path_, kConn, kPid, true, false);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(devices_.find(device_)->open_handles, 2u);
  EXPECT_EQ(devices_.open("\\\\?\\hid#nothing", kConn, kPid, true, true), 0u);

  std::vector<ReadCompletion> done;
  EXPECT_EQ(devices_.device_of(first, kOtherPid), 0u);
  EXPECT_FALSE(devices_.close(first, kOtherPid, done));
  EXPECT_EQ(devices_.write(first, kOtherPid, std::vector<uint8_t>(21)), kErrorInvalidHandle);
  EXPECT_EQ(devices_.write(second, kPid, std::vector<uint8_t>(21)), kErrorAccessDenied);

  EXPECT_TRUE(devices_.close(first, kPid, done));
  EXPECT_EQ(devices_.open(path_, kConn, kPid, true, true), 3u);  // never reused
}

TEST_F(HidDevicesTest, EachHandleKeepsTheLast32ReportsOrGivesThemToAWaitingRead) {
  uint32_t early = devices_.open(path_, kConn, kPid, true, false);
  std::vector<ReadCompletion> done;
  for (int i = 1; i <= 40; ++i) devices_.input(device_, report(static_cast<uint8_t>(i)), done);
  EXPECT_TRUE(done.empty());
  // A handle opened later has only what came after it.
  uint32_t late = devices_.open(path_, kConn, kPid, true, false);
  devices_.input(device_, report(41), done);

  for (int expected = 10; expected <= 41; ++expected) EXPECT_EQ(read_one(early), expected);
  EXPECT_EQ(read_one(early), 1000);  // nothing left: the read waits
  EXPECT_EQ(read_one(late), 41);

  // The waiting read takes the next report; the other handle keeps it in its ring.
  devices_.input(device_, {42}, done);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].handle, early);
  EXPECT_EQ(done[0].report, (std::vector<uint8_t>{42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(read_one(late), 42);
}

// A reader that is behind loses no change of key to a handset repeating itself: a full
// ring lets go of a repeated report before it drops the oldest.
TEST_F(HidDevicesTest, AFullRingLetsGoOfRepeatsBeforeTheOldest) {
  struct Case {
    const char* what;
    std::vector<uint8_t> keys;  // reports sent, one key each
    std::vector<int> kept;      // what the reader then reads, oldest first
  };
  std::vector<uint8_t> distinct, repeat_inside;
  std::vector<int> distinct_kept, repeat_kept;
  for (int i = 1; i <= 32; ++i) distinct.push_back(static_cast<uint8_t>(i));
  repeat_inside = distinct;
  repeat_inside[10] = 10;  // 10 sent twice in a row
  for (int i = 1; i <= 32; ++i) distinct_kept.push_back(i);
  for (int i = 1; i <= 32; ++i)
    if (i != 11) repeat_kept.push_back(i);
  auto plus = [](std::vector<uint8_t> v, uint8_t k) {
    v.push_back(k);
    return v;
  };
  auto plus_kept = [](std::vector<int> v, int k) {
    v.push_back(k);
    return v;
  };
  std::vector<int> oldest_dropped(distinct_kept.begin() + 1, distinct_kept.end());
  const Case cases[] = {
      {"the newest sent again", plus(distinct, 32), distinct_kept},
      {"a repeat inside the ring", plus(repeat_inside, 40), plus_kept(repeat_kept, 40)},
      {"nothing repeated", plus(distinct, 40), plus_kept(oldest_dropped, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t h = devices_.open(path_, kConn, kPid, true, false);
    std::vector<ReadCompletion> done;
    for (uint8_t k : c.keys) devices_.input(device_, report(k), done);
    for (int want : c.kept) EXPECT_EQ(read_one(h), want);
    EXPECT_EQ(read_one(h), 1000);  // nothing more
    std::vector<ReadCompletion> closed;
    devices_.close(h, kPid, closed);
  }
}

TEST_F(HidDevicesTest, WritesTakeWholeReportsAndTheLogKeepsTheLast1000) {
  uint32_t h = devices_.open(path_, kConn, kPid, false, true);
  EXPECT_EQ(devices_.write(h, kPid, std::vector<uint8_t>(20)), kErrorInvalidUserBuffer);
  for (int i = 0; i < 1005; ++i)
    ASSERT_EQ(devices_.write(h, kPid, std::vector<uint8_t>(21, static_cast<uint8_t>(i))), 0u);
  const auto* log = devices_.output_log(device_);
  ASSERT_EQ(log->size(), HidDevices::kLogSize);
  EXPECT_EQ(log->front()[0], 5);
  EXPECT_EQ(read_one(h), -static_cast<int>(kErrorAccessDenied));
}

TEST_F(HidDevicesTest, AnUnpluggedDeviceFailsItsReadsAndLastsUntilItsLastHandleCloses) {
  uint32_t h = devices_.open(path_, kConn, kPid, true, true);
  EXPECT_EQ(read_one(h), 1000);
  std::vector<ReadCompletion> failed = devices_.remove(device_);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].error, kErrorDeviceNotConnected);

  EXPECT_EQ(devices_.find(device_), nullptr);
  EXPECT_TRUE(devices_.list().empty());
  EXPECT_EQ(read_one(h), -static_cast<int>(kErrorDeviceNotConnected));
  EXPECT_EQ(devices_.write(h, kPid, std::vector<uint8_t>(21)), kErrorDeviceNotConnected);
  EXPECT_EQ(devices_.device_of(h, kPid), device_);  // its notices still name the device

  std::vector<ReadCompletion> done;
  EXPECT_TRUE(devices_.close(h, kPid, done));
  EXPECT_EQ(devices_.device_of(h, kPid), 0u);
  // The same device plugged in again is a new device.
  std::string error;
  EXPECT_GT(devices_.add(handset(), error), device_);
}

}  // namespace
}  // namespace vz::station
