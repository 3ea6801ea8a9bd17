// Reading and writing reports: overlapped reads completed by alertable waits, the
// per-handle ring, cancelling, removal, and report lengths that do not fit.
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "hid_fixture.h"

namespace vz::test {
namespace {

// error starts at 0xFFFF, so a routine that never ran is not mistaken for a success with error 0.
// calls counts every run.
struct Completion {
  int calls = 0;
  DWORD error = 0xFFFF;
  DWORD bytes = 0;
  LPOVERLAPPED ov = nullptr;
};
// Completion routines run on the thread that started the read, inside its alertable wait, so each
// thread keeps its own record.
thread_local Completion t_done;

void CALLBACK record_completion(DWORD error, DWORD bytes, LPOVERLAPPED ov) {
  // Each field is overwritten on every run, so after two completions only the second one's values
  // remain.
  ++t_done.calls;
  t_done.error = error;
  t_done.bytes = bytes;
  t_done.ov = ov;
}

// A four-byte report with the key at index 3. The reads check byte 3 to tell reports apart.
std::vector<uint8_t> key_report(uint8_t key) {
  return {0, 0, 0, key};
}

class HidIo : public HidTest {
 protected:
  void SetUp() override {
    HidTest::SetUp();
    // t_done is thread_local and outlives a test, so it is reset here before anything is read.
    t_done = Completion{};
    phone_ = plug();
  }
  void TearDown() override {
    // Handles are closed before HidTest::TearDown removes the devices behind them.
    for (HANDLE h : open_) CloseHandle(h);
    HidTest::TearDown();
  }
  HANDLE open(const std::string& path, DWORD access = GENERIC_READ | GENERIC_WRITE,
              DWORD flags = FILE_FLAG_OVERLAPPED) {
    HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, flags, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    open_.push_back(h);
    return h;
  }
  void close(HANDLE h) {
    // Dropping the handle from open_ keeps TearDown from closing it again.
    std::erase(open_, h);
    EXPECT_TRUE(CloseHandle(h));
  }
  // A blocking read on a synchronous handle.
  std::vector<uint8_t> read_sync(HANDLE h, DWORD size = 11) {
    // 11 is the input length of the default handset, as the 11-byte reads in these tests show.
    std::vector<uint8_t> buf(size);
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buf.data(), size, &n, nullptr)) << GetLastError();
    // The buffer is cut to the bytes actually read.
    buf.resize(n);
    return buf;
  }

  proto::HidRecord phone_;
  std::vector<HANDLE> open_;
};

TEST_F(HidIo, OverlappedReadCompletesOnlyInAnAlertableWait) {
  HANDLE h = open(phone_.path);
  uint8_t buf[11] = {};
  OVERLAPPED ov{};
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  EXPECT_EQ(ov.Internal, 0x103u);    // pending
  EXPECT_EQ(SleepEx(50, TRUE), 0u);  // nothing yet
  // Five bytes go in, and the read below still gets 11: the report is zero-filled to the declared
  // length.
  ASSERT_EQ(station_input(phone_.id, {1, 2, 3, 20, 5}), 0u);

  Sleep(100);  // not alertable: the routine must wait
  EXPECT_EQ(t_done.calls, 0);
  EXPECT_EQ(SleepEx(2000, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  EXPECT_EQ(t_done.calls, 1);
  EXPECT_EQ(t_done.error, 0u);
  // The routine reports the 11 declared bytes, not the 5 injected.
  EXPECT_EQ(t_done.bytes, 11u);
  EXPECT_EQ(t_done.ov, &ov);
  const uint8_t want[11] = {1, 2, 3, 20, 5, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(buf, want, sizeof want), 0);
  EXPECT_EQ(ov.InternalHigh, 11u);
}

TEST_F(HidIo, ReportsWaitingAreTakenByTheNextRead) {
  HANDLE h = open(phone_.path);
  // This report is sent before any read exists and waits for the read started next.
  ASSERT_EQ(station_input(phone_.id, key_report(21)), 0u);
  uint8_t buf[11] = {};
  OVERLAPPED ov{};
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  EXPECT_EQ(SleepEx(2000, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  EXPECT_EQ(buf[3], 21);
}

TEST_F(HidIo, EachHandleKeepsTheLast32Reports) {
  HANDLE first = open(phone_.path, GENERIC_READ, 0);
  HANDLE second = open(phone_.path, GENERIC_READ, 0);
  // 40 reports pass through a ring of 32, so keys 0 to 7 drop out and each handle reads 8 to 39.
  for (uint8_t i = 0; i < 40; ++i) ASSERT_EQ(station_input(phone_.id, key_report(i)), 0u);
  // Both handles get every report; each keeps the newest 32.
  for (HANDLE h : {first, second})
    for (uint8_t want = 8; want < 40; ++want) EXPECT_EQ(read_sync(h).at(3), want);
}

// A thread that keeps reading with completion routines is sent reports unasked; they
// wait for its reads in order, and past 32 the oldest go, as in the station's ring.
class ArmedReads : public HidIo {
 protected:
  // One overlapped read completed by an alertable wait: its key byte, or -1.
  int read_key(HANDLE h) {
    uint8_t buf[11] = {};
    OVERLAPPED ov{};
    t_done = Completion{};
    // Returns -1 if the read cannot start, the wait ends some other way, or the routine reports an
    // error.
    if (!ReadFileEx(h, buf, sizeof buf, &ov, record_completion)) return -1;
    if (SleepEx(2000, TRUE) != WAIT_IO_COMPLETION || t_done.error != 0) return -1;
    return buf[3];
  }
  // Arms the handle with a first read answered by the report `key`.
  HANDLE armed(uint8_t key) {
    // The first read is answered before the test sends anything ahead.
    HANDLE h = open(phone_.path);
    EXPECT_EQ(station_input(phone_.id, key_report(key)), 0u);
    EXPECT_EQ(read_key(h), key);
    return h;
  }
};

TEST_F(ArmedReads, ReportsSentAheadAreReadInOrder) {
  HANDLE h = armed(1);
  // Ten reports go out while no read is pending on h.
  for (uint8_t key = 2; key < 12; ++key) ASSERT_EQ(station_input(phone_.id, key_report(key)), 0u);
  for (uint8_t key = 2; key < 12; ++key) EXPECT_EQ(read_key(h), key);
  // A reader that keeps up gets each report as it comes.
  for (uint8_t key = 12; key < 60; ++key) {
    // The thread sends while this thread waits alertably inside read_key. The join comes before
    // key is incremented, so the captured key does not change under the thread.
    std::thread device([&] { station_input(phone_.id, key_report(key)); });
    EXPECT_EQ(read_key(h), key);
    device.join();
  }
}

TEST_F(ArmedReads, TheNewest32WaitWhenNothingReads) {
  HANDLE h = armed(1);
  // More than the credit: the station holds the rest back until the next read.
  for (uint8_t key = 0; key < 80; ++key) ASSERT_EQ(station_input(phone_.id, key_report(key)), 0u);
  // Of the 80 keys sent, only the last 32 survive: 80 - 32 = 48.
  for (uint8_t key = 48; key < 80; ++key) EXPECT_EQ(read_key(h), key);
  uint8_t buf[11] = {};
  OVERLAPPED ov{};
  t_done = Completion{};
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  EXPECT_EQ(SleepEx(50, TRUE), 0u);  // nothing left
  ASSERT_EQ(station_input(phone_.id, key_report(90)), 0u);
  EXPECT_EQ(SleepEx(2000, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  // The read left pending before this report arrived is the one it completes.
  EXPECT_EQ(buf[3], 90);
}

TEST_F(ArmedReads, AWaitingReadFailsWhenTheDeviceGoes) {
  HANDLE h = armed(1);
  uint8_t buf[11] = {};
  OVERLAPPED ov{};
  t_done = Completion{};
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  // The removal completes the read that is already waiting, with an error.
  ASSERT_EQ(station_remove(phone_.id), 0u);
  pulled(phone_.id);
  EXPECT_EQ(SleepEx(2000, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  EXPECT_EQ(t_done.calls, 1);
  EXPECT_EQ(t_done.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  // Once the device is gone, a new read fails at once instead of pending.
  EXPECT_FALSE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}

TEST_F(HidIo, SynchronousReadWaitsForTheReport) {
  // A synchronous handle, so read_sync blocks until the thread sends about 100 ms later.
  HANDLE h = open(phone_.path, GENERIC_READ, 0);
  std::thread device([&] {
    Sleep(100);
    station_input(phone_.id, key_report(33));
  });
  EXPECT_EQ(read_sync(h).at(3), 33);
  device.join();
}

TEST_F(HidIo, ReportsOfOddLengthsArriveAtTheDeclaredLength) {
  struct Case {
    uint16_t input_length;
    std::vector<uint8_t> injected;
    std::vector<uint8_t> read;
  };
  const Case cases[] = {
      {11, {0, 0, 9}, {0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0}},  // shorter than 4: zero-filled
      {11, std::vector<uint8_t>(20, 7), std::vector<uint8_t>(11, 7)},  // longer: cut
      {3, {1, 2, 3, 4}, {1, 2, 3}},  // a device whose report has no byte 3
      {16, std::vector<uint8_t>(16, 4), std::vector<uint8_t>(16, 4)},  // longer than 11
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input_length);
    proto::HidRecord rec = handset(0x062a, 0x9002);
    rec.input_length = c.input_length;
    proto::HidRecord dev = plug(rec);
    HANDLE h = open(dev.path, GENERIC_READ, 0);
    ASSERT_EQ(station_input(dev.id, c.injected), 0u);
    // Guard bytes past the buffer stay as they were.
    std::vector<uint8_t> buf(c.input_length + 8, 0xAA);
    DWORD n = 0;
    // Exactly input_length bytes are asked for, so the 8 guard bytes beyond are not offered to the
    // read.
    ASSERT_TRUE(ReadFile(h, buf.data(), c.input_length, &n, nullptr));
    EXPECT_EQ(n, c.input_length);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + n), c.read);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + n, buf.end()), std::vector<uint8_t>(8, 0xAA));
    // Each case removes its own device and calls pulled, so TearDown does not remove it again.
    close(h);
    station_remove(dev.id);
    pulled(dev.id);
  }
}

TEST_F(HidIo, ReadsAndWritesThatCannotBeServed) {
  // Access 0 gives a query-only handle.
  HANDLE query = open(phone_.path, 0, FILE_FLAG_OVERLAPPED);
  HANDLE sync = open(phone_.path, GENERIC_READ | GENERIC_WRITE, 0);
  HANDLE overlapped = open(phone_.path);
  uint8_t buf[64] = {};
  OVERLAPPED ov{};
  DWORD n;
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  };
  const Case cases[] = {
      {"read on a query-only handle",
       [&] { return ReadFileEx(query, buf, 11, &ov, record_completion); }, ERROR_ACCESS_DENIED},
      {"write on a query-only handle", [&] { return WriteFile(query, buf, 21, &n, &ov); },
       ERROR_ACCESS_DENIED},
      {"buffer shorter than a report",
       [&] { return ReadFileEx(overlapped, buf, 10, &ov, record_completion); },
       ERROR_INVALID_USER_BUFFER},
      {"ReadFileEx on a synchronous handle",
       [&] { return ReadFileEx(sync, buf, 11, &ov, record_completion); }, ERROR_INVALID_PARAMETER},
      {"output report too long", [&] { return WriteFile(sync, buf, 22, &n, nullptr); },
       ERROR_INVALID_USER_BUFFER},
      {"output report too short", [&] { return WriteFile(sync, buf, 20, &n, nullptr); },
       ERROR_INVALID_USER_BUFFER},
      {"not a handle",
       [&] { return ReadFile(reinterpret_cast<HANDLE>(uintptr_t{0x7777}), buf, 11, &n, nullptr); },
       ERROR_INVALID_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so each case's error is its own, not one left over from the previous case.
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
  // None of the refused writes reached the device's output log.
  EXPECT_TRUE(station_reports(phone_.id).empty());
}

TEST_F(HidIo, WrittenReportsGoToTheDeviceLog) {
  HANDLE h = open(phone_.path, GENERIC_READ | GENERIC_WRITE, 0);
  uint8_t report[21] = {0, 0x40, 6, 2};
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, report, sizeof report, &n, nullptr));
  EXPECT_EQ(n, 21u);
  std::vector<uint8_t> first(report, report + 21);
  // Changing byte 2 makes the second logged report distinguishable from the first.
  report[2] = 0;
  ASSERT_TRUE(WriteFile(h, report, sizeof report, &n, nullptr));
  auto log = station_reports(phone_.id);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], first);
  EXPECT_EQ(log[1], std::vector<uint8_t>(report, report + 21));

  // A device with longer output reports takes them whole.
  proto::HidRecord rec = handset(0x062a, 0x9003);
  // With output_length 32, a 32-byte write is accepted whole and logged as one report.
  rec.output_length = 32;
  proto::HidRecord wide = plug(rec);
  HANDLE w = open(wide.path, GENERIC_WRITE, 0);
  std::vector<uint8_t> long_report(32, 0x11);
  ASSERT_TRUE(WriteFile(w, long_report.data(), 32, &n, nullptr));
  EXPECT_EQ(station_reports(wide.id), std::vector<std::vector<uint8_t>>{long_report});
}

TEST_F(HidIo, WrittenReportsAreNumberedFromThePlugIn) {
  HANDLE h = open(phone_.path, GENERIC_WRITE, 0);
  std::vector<uint8_t> report(21, 0);
  DWORD n = 0;
  // One more than the log keeps, so the first report has gone.
  for (size_t i = 0; i <= 1000; ++i) {
    report[2] = static_cast<uint8_t>(i);
    ASSERT_TRUE(WriteFile(h, report.data(), 21, &n, nullptr));
  }
  struct Case {
    uint64_t after;
    uint64_t first;
    size_t count;
  };
  const Case cases[] = {
      {0, 2, 1000}, {1, 2, 1000}, {999, 1000, 2}, {1001, 1002, 0}, {5000, 1002, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    proto::HidReports rep;
    // The log is asked directly so the after value can be passed.
    ASSERT_EQ(client::ThreadQueue::current()->call(proto::HidOutputLog{phone_.id, c.after}, rep),
              0u);
    EXPECT_EQ(rep.first, c.first);
    ASSERT_EQ(rep.reports.size(), c.count);
    if (c.count) {
      // Report number k carries byte 2 = k - 1, so first 2 means byte 1. The uint8_t cast wraps
      // both sides the same way.
      EXPECT_EQ(rep.reports.front()[2], static_cast<uint8_t>(c.first - 1));
    }
  }
}

TEST_F(HidIo, CloseHandleCancelsThePendingRead) {
  HANDLE h = open(phone_.path);
  uint8_t buf[11];
  std::memset(buf, 0xAA, sizeof buf);
  OVERLAPPED ov{};
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  // Closing with a read pending completes it as aborted, with 0 bytes, at the next alertable wait.
  close(h);
  EXPECT_EQ(SleepEx(2000, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  EXPECT_EQ(t_done.calls, 1);
  EXPECT_EQ(t_done.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(t_done.bytes, 0u);
  // A report after the close never reaches the old buffer.
  ASSERT_EQ(station_input(phone_.id, key_report(20)), 0u);
  // No second routine runs, and the buffer keeps its 0xAA fill.
  EXPECT_EQ(SleepEx(100, TRUE), 0u);
  EXPECT_EQ(buf[3], 0xAA);
  EXPECT_EQ(t_done.calls, 1);
}

TEST_F(HidIo, CancelIoEndsTheReadAndTheHandleReadsOn) {
  HANDLE h = open(phone_.path);
  uint8_t buf[11] = {};
  OVERLAPPED ov{};
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  // CancelIo ends only the pending read, and the same handle can start another.
  ASSERT_TRUE(CancelIo(h));
  EXPECT_EQ(SleepEx(2000, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  EXPECT_EQ(t_done.error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  ASSERT_EQ(station_input(phone_.id, key_report(24)), 0u);
  EXPECT_EQ(SleepEx(2000, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  // t_done is not reset between the two reads, so calls reaches 2.
  EXPECT_EQ(t_done.calls, 2);
  EXPECT_EQ(t_done.error, 0u);
  EXPECT_EQ(buf[3], 24);
}

TEST_F(HidIo, ReadsOnARemovedDeviceFail) {
  HANDLE h = open(phone_.path);
  // A second, synchronous handle shows that reads and writes on it fail too after removal.
  HANDLE sync = open(phone_.path, GENERIC_READ | GENERIC_WRITE, 0);
  uint8_t buf[11] = {};
  OVERLAPPED ov{};
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  ASSERT_EQ(station_remove(phone_.id), 0u);
  pulled(phone_.id);
  // The read that was waiting fails through its routine...
  EXPECT_EQ(SleepEx(2000, TRUE), static_cast<DWORD>(WAIT_IO_COMPLETION));
  EXPECT_EQ(t_done.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  // ...and later ones cannot start.
  EXPECT_FALSE(ReadFileEx(h, buf, sizeof buf, &ov, record_completion));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  DWORD n;
  EXPECT_FALSE(ReadFile(sync, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  uint8_t report[21] = {};
  EXPECT_FALSE(WriteFile(sync, report, sizeof report, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}

TEST_F(HidIo, OverlappedReadFileCompletesIntoTheRecord) {
  HANDLE h = open(phone_.path);
  uint8_t buf[11] = {};
  OVERLAPPED ov{};
  // On an overlapped handle, ReadFile with an OVERLAPPED returns FALSE with ERROR_IO_PENDING; no
  // completion routine is involved.
  EXPECT_FALSE(ReadFile(h, buf, sizeof buf, nullptr, &ov));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  DWORD n = 0;
  // A non-waiting query on an unfinished read gives ERROR_IO_INCOMPLETE.
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
  ASSERT_EQ(station_input(phone_.id, key_report(30)), 0u);
  // bWait TRUE blocks until the injected report completes the read into ov.
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(buf[3], 30);
}

}  // namespace
}  // namespace vz::test
