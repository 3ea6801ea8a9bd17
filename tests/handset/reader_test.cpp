// The reader thread on a virtual handset, and the status reports written to handsets.
// The key sequences themselves are the key decoder's tests; here the real thread
// reads injected reports.
#include <sys/resource.h>

#include <chrono>

#include "handset_fixture.h"

namespace vz::test {
namespace {

using bridge::HandsetState;
using bridge::KeyMode;
using bridge::LastKeyWord;
using bridge::RingTone;

std::vector<uint8_t> report_with_key(uint8_t key, size_t length = handset::kInputReportLength,
                                     uint8_t filler = 0) {
  std::vector<uint8_t> r(length, filler);
  r[0] = 0;
  if (length > handset::kKeyByte) r[handset::kKeyByte] = key;
  return r;
}

class ReaderTest : public RegistryTest {
 protected:
  void TearDown() override {
    RegistryTest::TearDown();
    HandsetState = handset::kStandby;
    KeyMode = 0;
    RingTone = 0;
    LastKeyWord = 0;
  }
  // Attaches a reader that logs every key event as a number.
  std::shared_ptr<int> attach_logging_reader(const proto::HidRecord& dev) {
    auto token = attach_reader(dev.path, [this](uint8_t code) { keys_.add(std::to_string(code)); });
    // The reader has opened its own handle once the station counts two.
    EXPECT_TRUE(eventually([&] { return open_handles(dev.id) == 2; }));
    return token;
  }
  void press(const proto::HidRecord& dev, uint8_t key) {
    ASSERT_EQ(station_input(dev.id, report_with_key(key)), 0u);
  }
  bool keys_are(const std::vector<std::string>& want) {
    return eventually([&] { return keys_.lines().size() >= want.size(); }) && keys_.lines() == want;
  }

  Log keys_;
};

TEST_F(ReaderTest, OneRunOfTheRealThread) {
  proto::HidRecord dev = plug();
  build();
  auto reader = attach_logging_reader(dev);

  // A press and a release: two events, however often the handset repeats the report.
  for (int i = 0; i < 4; ++i) press(dev, 20);
  press(dev, 0);
  EXPECT_TRUE(keys_are({"20", "0"})) << testing::PrintToString(keys_.lines());

  // The key word carries the key mode that was in force when the report was read.
  KeyMode = 1;
  press(dev, 27);
  EXPECT_TRUE(eventually([] { return LastKeyWord.load() == 0x11B; })) << LastKeyWord.load();
  KeyMode = 0;
  press(dev, 0);
  press(dev, 27);
  EXPECT_TRUE(eventually([] { return LastKeyWord.load() == 0x1B; })) << LastKeyWord.load();
  press(dev, 0);
  EXPECT_TRUE(keys_are({"20", "0", "27", "0", "27", "0"})) << testing::PrintToString(keys_.lines());

  // Held keys: 17 repeats once a report comes 250 ms or more after its last event;
  // 23 held past 600 ms adds 0xE0 on the next report. The waits only bound the time
  // from below, so a slow machine cannot turn them into a different sequence.
  keys_.clear();
  press(dev, 17);
  ASSERT_TRUE(keys_are({"17"}));
  press(dev, 17);  // too soon to repeat
  Sleep(300);
  press(dev, 17);
  press(dev, 0);
  EXPECT_TRUE(keys_are({"17", "17", "0"})) << testing::PrintToString(keys_.lines());

  keys_.clear();
  press(dev, 23);
  ASSERT_TRUE(keys_are({"23"}));
  Sleep(650);
  press(dev, 23);
  press(dev, 23);  // the long press fires once
  press(dev, 0);
  EXPECT_TRUE(keys_are({"23", "224", "0"})) << testing::PrintToString(keys_.lines());

  // In a talking call a long press of 28 adds 21.
  HandsetState = handset::kTalking;
  keys_.clear();
  press(dev, 28);
  ASSERT_TRUE(keys_are({"28"}));
  Sleep(650);
  press(dev, 28);
  press(dev, 0);
  EXPECT_TRUE(keys_are({"28", "21", "0"})) << testing::PrintToString(keys_.lines());
  EXPECT_FALSE(reader_gone(reader));
}

// A read that completes with an error (here: the handset is pulled while the registry is
// busy elsewhere) is taken as a report of the previous key: the key word is stored again
// and no new key event follows. The handset is gone, so the reader ends then, by itself:
// the registry, busy elsewhere, does not have to stop it.
TEST_F(ReaderTest, AFailedReadCountsAsThePreviousKeyAndAPulledHandsetEndsItsReadersThread) {
  proto::HidRecord dev = plug();
  build();
  auto reader = attach_logging_reader(dev);
  press(dev, 20);
  ASSERT_TRUE(keys_are({"20"}));
  ASSERT_TRUE(eventually([] { return LastKeyWord.load() == 20; }));
  thread_.run([&] {
    LastKeyWord = 0;
    ASSERT_EQ(station_remove(dev.id), 0u);
    pulled(dev.id);
    EXPECT_TRUE(eventually([] { return LastKeyWord.load() == 20; })) << LastKeyWord.load();
    // Its thread went with it, closing its handle; the object stays attached, so no
    // other reader is made for a device that is gone, until the registry lets the
    // device go.
    EXPECT_TRUE(eventually([&] { return find(dev.path)->Reader()->Finished(); }));
    find(dev.path)->StopReader();
    EXPECT_TRUE(reader_gone(reader));
  });
  thread_.drain();
  EXPECT_EQ(keys_.lines(), std::vector<std::string>{"20"});
}

// A stop with no report coming ends the reader: it closes its handle and frees itself.
TEST_F(ReaderTest, StopsWhileWaitingForAReport) {
  proto::HidRecord dev = plug();
  build();
  auto reader = attach_logging_reader(dev);
  thread_.run([&] {
    bridge::THidDevice* d = find(dev.path);
    d->StopReader();
    EXPECT_EQ(d->Reader(), nullptr);
  });
  EXPECT_TRUE(reader_gone(reader));
  EXPECT_EQ(open_handles(dev.id), 1u);  // the registry's own
  // The registry's handle still works: the device is listed and open.
  EXPECT_TRUE(thread_.get<bool>([&] { return find(dev.path)->FOpen; }));

  // A new reader takes over where the old one stopped.
  auto next = attach_logging_reader(dev);
  press(dev, 22);
  EXPECT_TRUE(keys_are({"22"}));
}

// A device already pulled when its reader starts: the reader finds its path leads
// nowhere and ends at once, without waiting for the registry to hear of the removal; a
// stop afterwards has nothing left to do.
TEST_F(ReaderTest, AReaderOfADevicePulledBeforeItOpensEndsItsThreadAtOnce) {
  proto::HidRecord dev = plug();
  build();
  // All on the registry's thread, which handles no removal notice meanwhile: the device
  // stays listed while its path leads nowhere.
  thread_.run([&] {
    ASSERT_EQ(station_remove(dev.id), 0u);
    pulled(dev.id);
    auto* reader = new bridge::TUSBPhoneDataReadThread;
    find(dev.path)->AttachReader(reader);
    EXPECT_TRUE(eventually([&] { return reader->Finished(); }));
    EXPECT_EQ(find(dev.path)->Reader(), reader);  // no other is made for a device gone
    find(dev.path)->StopReader();
    EXPECT_EQ(find(dev.path)->Reader(), nullptr);
  });
}

// The report is 0x00, 0x40, value, RingTone and zeros, cut to or padded up to each
// handset's own output report length.
TEST_F(ReaderTest, StatusReportsFollowEachHandsetsLength) {
  const uint16_t lengths[] = {21, 8, 4, 3, 22, 64};
  std::vector<proto::HidRecord> devs;
  for (size_t i = 0; i < std::size(lengths); ++i)
    devs.push_back(plug(handset_with(11, lengths[i], static_cast<uint16_t>(0x9010 + i))));
  build();

  struct Write {
    uint8_t ring_tone, value;
  };
  for (Write w : {Write{2, 6}, Write{3, 6}, Write{3, 0}}) {
    RingTone = w.ring_tone;
    thread_.run([&] { registry_->WriteIndicator(w.value); });
    for (size_t i = 0; i < devs.size(); ++i) {
      std::vector<uint8_t> want(lengths[i], 0);
      const uint8_t head[] = {0x00, 0x40, w.value, w.ring_tone};
      for (size_t b = 0; b < want.size() && b < 4; ++b) want[b] = head[b];
      auto reports = station_reports(devs[i].id);
      ASSERT_FALSE(reports.empty()) << lengths[i];
      EXPECT_EQ(reports.back(), want) << "output length " << lengths[i];
    }
  }
  for (const auto& d : devs) EXPECT_EQ(station_reports(d.id).size(), 3u);
}

// Input reports shorter than the key's byte or longer than the usual 11 bytes: the
// reader reads what the handset declares and no more (ASan watches the buffers).
TEST_F(ReaderTest, InputReportsOfUnusualLengths) {
  struct Case {
    uint16_t length;
    uint32_t key_word;  // what the reader makes of a report with 20 in byte 3
  };
  const Case cases[] = {{2, 0}, {3, 0}, {4, 20}, {12, 20}, {64, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    destroy();
    keys_.clear();
    proto::HidRecord dev = plug(handset_with(c.length, 21));
    build();
    auto reader = attach_logging_reader(dev);
    LastKeyWord = 0xFFFF;
    ASSERT_EQ(station_input(dev.id, report_with_key(20, std::max<size_t>(c.length, 4), 0xAA)), 0u);
    EXPECT_TRUE(eventually([] { return LastKeyWord.load() != 0xFFFF; }));
    EXPECT_EQ(LastKeyWord.load(), c.key_word);
    // A report longer than the device's is cut to its length by the driver.
    ASSERT_EQ(station_input(dev.id, report_with_key(0, 200, 0x55)), 0u);
    ASSERT_EQ(station_input(dev.id, report_with_key(20, 200, 0x55)), 0u);
    ASSERT_EQ(station_input(dev.id, report_with_key(0, 200, 0x55)), 0u);
    if (c.key_word) {
      EXPECT_TRUE(keys_are({"20", "0", "20", "0"})) << testing::PrintToString(keys_.lines());
    }
    destroy();
    EXPECT_TRUE(reader_gone(reader));
    if (!c.key_word) {
      EXPECT_TRUE(keys_.lines().empty()) << testing::PrintToString(keys_.lines());
    }
    station_remove(dev.id);
    pulled(dev.id);
  }
}

}  // namespace
}  // namespace vz::test
