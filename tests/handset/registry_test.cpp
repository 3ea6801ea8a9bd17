// The handset registry: which devices it lists, and how its list follows arrivals,
// removals, session changes and power events.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "handset_fixture.h"

namespace vz::test {
namespace {

struct AcceptCase {
  const char* what;
  uint16_t vid, pid, usage_page, usage;
  bool listed;
};

const AcceptCase kAcceptCases[] = {
    {"handset", 0x062A, 0x9001, 0x0C, 0x01, true},
    {"other maker's id", 0x026A, 0x9000, 0x0C, 0x01, true},
    {"last product id", 0x062A, 0x90FF, 0x0C, 0x01, true},
    {"product id past the range", 0x062A, 0x9100, 0x0C, 0x01, false},
    {"product id below the range", 0x062A, 0x8FFF, 0x0C, 0x01, false},
    {"another vendor", 0x046D, 0x9001, 0x0C, 0x01, false},
    {"another usage", 0x062A, 0x9001, 0x0C, 0x02, false},
    {"another usage page", 0x062A, 0x9001, 0x01, 0x01, false},
};

proto::HidRecord record(const AcceptCase& c) {
  proto::HidRecord r = handset(c.vid, c.pid);
  r.usage_page = c.usage_page;
  r.usage = c.usage;
  return r;
}

TEST_F(RegistryTest, ListsOnlyHandsetsWhenBuilt) {
  std::vector<proto::HidRecord> plugged;
  for (const AcceptCase& c : kAcceptCases) plugged.push_back(plug(record(c)));
  build();
  for (size_t i = 0; i < plugged.size(); ++i) {
    const AcceptCase& c = kAcceptCases[i];
    thread_.run([&] {
      bridge::THidDevice* d = find(plugged[i].path);
      ASSERT_EQ(d != nullptr, c.listed) << c.what;
      if (!d) return;
      EXPECT_EQ(d->VendorID, c.vid) << c.what;
      EXPECT_EQ(d->ProductID, c.pid) << c.what;
      EXPECT_TRUE(d->FOpen) << c.what;
      EXPECT_EQ(d->Caps.InputReportByteLength, handset::kInputReportLength) << c.what;
      EXPECT_EQ(d->Caps.OutputReportByteLength, handset::kOutputReportLength) << c.what;
      EXPECT_EQ(d->Reader(), nullptr) << c.what;
    });
  }
  EXPECT_EQ(changes_, 0);
}

TEST_F(RegistryTest, ArrivalsAreListedByTheSameTest) {
  build();
  const unsigned before = count();
  int accepted = 0;
  std::vector<proto::HidRecord> plugged;
  for (const AcceptCase& c : kAcceptCases) {
    plugged.push_back(plug(record(c)));
    accepted += c.listed;
  }
  // One more handset last: once it is listed, every arrival before it was handled.
  proto::HidRecord last = plug();
  ASSERT_TRUE(eventually([&] { return listed(last.path); }));
  for (size_t i = 0; i < plugged.size(); ++i)
    EXPECT_EQ(listed(plugged[i].path), kAcceptCases[i].listed) << kAcceptCases[i].what;
  EXPECT_EQ(count(), before + accepted + 1);
  EXPECT_EQ(changes_, accepted + 1);
}

// After the query the device is closed and its reader gone; the remove-complete notice
// then takes it off the list, and the change handler runs once.
TEST_F(RegistryTest, QueryRemoveThenRemoveComplete) {
  proto::HidRecord dev = plug();
  build();
  auto reader = attach_reader(dev.path);
  ASSERT_TRUE(eventually([&] { return open_handles(dev.id) == 2; }));  // registry's and reader's

  bool denied = true;
  ASSERT_EQ(station_remove(dev.id, /*query=*/true, /*pending=*/false, &denied), 0u);
  pulled(dev.id);
  EXPECT_FALSE(denied);
  EXPECT_TRUE(reader_gone(reader));
  ASSERT_TRUE(eventually([&] { return !listed(dev.path); }));
  thread_.drain();
  EXPECT_EQ(changes_, 1);
}

// A record of `size` bytes ending right where readable memory ends: reading past its
// end faults at once, in any build.
class GuardedRecord {
 public:
  explicit GuardedRecord(const std::vector<uint8_t>& bytes) {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    base_ = static_cast<uint8_t*>(
        ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ::mprotect(base_ + page_, page_, PROT_NONE);
    record_ = base_ + page_ - bytes.size();
    std::memcpy(record_, bytes.data(), bytes.size());
  }
  ~GuardedRecord() { ::munmap(base_, 2 * page_); }
  LPARAM lparam() const { return reinterpret_cast<LPARAM>(record_); }

 private:
  size_t page_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* record_ = nullptr;
};

// The first bytes of a device-change record: its stated size (the record's own length),
// then the device type if there is room for it.
std::vector<uint8_t> short_record(uint32_t size, uint32_t type) {
  std::vector<uint8_t> r(size, 0);
  std::memcpy(r.data(), &size, 4);
  if (size >= 8) std::memcpy(r.data() + 4, &type, 4);
  return r;
}

// A record too short for what would be read from it is ignored.
TEST_F(RegistryTest, DeviceChangeRecordsTooShortAreIgnored) {
  proto::HidRecord dev = plug();
  build();
  HWND window = FindWindowA("THidControlWindow", nullptr);
  ASSERT_NE(window, nullptr);
  struct Case {
    WPARAM event;
    uint32_t size, type;
  };
  const Case cases[] = {
      {DBT_DEVICEARRIVAL, 4, 0},                          // no device type
      {DBT_DEVICEQUERYREMOVE, 4, 0},                      //
      {DBT_DEVICEQUERYREMOVE, 8, DBT_DEVTYP_HANDLE},      // no handle
      {DBT_DEVICEQUERYREMOVE, 20, DBT_DEVTYP_HANDLE},     // half a handle
      {DBT_DEVICEREMOVECOMPLETE, 12, DBT_DEVTYP_HANDLE},  // the header alone
      {DBT_DEVICEREMOVEPENDING, 16, DBT_DEVTYP_HANDLE},   //
  };
  for (const Case& c : cases) {
    GuardedRecord record(short_record(c.size, c.type));
    thread_.run([&] { SendMessageA(window, WM_DEVICECHANGE, c.event, record.lparam()); });
  }
  thread_.drain();
  EXPECT_TRUE(thread_.get<bool>([&] { return find(dev.path) && find(dev.path)->FOpen; }));
  EXPECT_EQ(changes_, 0);
}

TEST_F(RegistryTest, RemovePendingThenRemoveCompleteRemovesOnce) {
  proto::HidRecord dev = plug();
  build();
  auto reader = attach_reader(dev.path);
  ASSERT_EQ(station_remove(dev.id, /*query=*/false, /*pending=*/true), 0u);
  pulled(dev.id);
  ASSERT_TRUE(eventually([&] { return !listed(dev.path) && changes_ == 1; }));
  EXPECT_TRUE(eventually([&] { return reader_gone(reader); }));
  // Both notices posted a removal; the second finds nothing. Give it time to arrive.
  Sleep(300);
  thread_.drain();
  EXPECT_EQ(changes_, 1);
}

TEST_F(RegistryTest, PulledWithoutARequest) {
  proto::HidRecord dev = plug();
  proto::HidRecord stays = plug(handset(0x062A, 0x9002));
  build();
  auto reader = attach_reader(dev.path);
  auto other_reader = attach_reader(stays.path);
  ASSERT_EQ(station_remove(dev.id), 0u);
  pulled(dev.id);
  ASSERT_TRUE(eventually([&] { return !listed(dev.path) && changes_ == 1; }));
  EXPECT_TRUE(eventually([&] { return reader_gone(reader); }));
  EXPECT_TRUE(listed(stays.path));
  EXPECT_FALSE(reader_gone(other_reader));
  thread_.drain();
  EXPECT_EQ(changes_, 1);
}

// As the bridge uses it: the change handler gives every listed handset without a
// reader a new one. A handset pulled and plugged back in is read again.
TEST_F(RegistryTest, APulledHandsetPluggedBackIsReadAgain) {
  proto::HidRecord dev = plug();
  Log keys;
  build();
  auto attach_missing = [&] {
    for (unsigned i = 0; i < registry_->DeviceCount(); ++i) {
      bridge::THidDevice* d = registry_->Device(i);
      if (d->Reader()) continue;
      auto* reader = new bridge::TUSBPhoneDataReadThread;
      reader->SetOnKey([&keys](uint8_t code) { keys.add(std::to_string(code)); });
      d->AttachReader(reader);
    }
  };
  thread_.run([&] {
    registry_->SetOnChange([&, attach_missing] {
      ++changes_;
      attach_missing();
    });
    attach_missing();
  });
  ASSERT_TRUE(eventually([&] { return open_handles(dev.id) == 2; }));
  ASSERT_EQ(station_remove(dev.id), 0u);
  pulled(dev.id);
  ASSERT_TRUE(eventually([&] { return changes_ == 1; }));
  proto::HidRecord again = plug();
  ASSERT_TRUE(eventually([&] { return changes_ == 2 && open_handles(again.id) == 2; }));
  ASSERT_EQ(station_input(again.id, {0, 0, 0, 33, 0, 0, 0, 0, 0, 0, 0}), 0u);
  EXPECT_TRUE(eventually([&] { return keys.lines() == std::vector<std::string>{"33"}; }))
      << testing::PrintToString(keys.lines());
}

// Another window refuses the removal: the registry has already closed the handset on
// the query, and it stays listed and counted, closed and without a reader; status
// reports no longer reach it.
TEST_F(RegistryTest, RemovalAbandonedAfterTheQuery) {
  proto::HidRecord dev = plug();
  build();
  auto reader = attach_reader(dev.path);

  WindowThread refuser([](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_DEVICECHANGE && w == DBT_DEVICEQUERYREMOVE) return BROADCAST_QUERY_DENY;
    return DefWindowProcA(h, m, w, l);
  });
  HANDLE own = CreateFileA(dev.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  DEV_BROADCAST_HANDLE filter{};
  filter.dbch_size = sizeof filter;
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  filter.dbch_handle = own;
  HDEVNOTIFY notify =
      api().RegisterNotification(refuser.hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(notify, nullptr);
  ASSERT_TRUE(eventually([&] { return open_handles(dev.id) == 3; }));

  bool denied = false;
  ASSERT_EQ(station_remove(dev.id, /*query=*/true, /*pending=*/false, &denied), 0u);
  EXPECT_TRUE(denied);
  EXPECT_TRUE(reader_gone(reader));
  thread_.run([&] {
    bridge::THidDevice* d = find(dev.path);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->FOpen);
    EXPECT_EQ(d->Reader(), nullptr);
  });
  EXPECT_EQ(open_handles(dev.id), 1u);  // only the refuser's
  const size_t reports = station_reports(dev.id).size();
  thread_.run([&] { registry_->WriteIndicator(6); });
  EXPECT_EQ(station_reports(dev.id).size(), reports);
  thread_.drain();
  EXPECT_EQ(changes_, 0);

  api().UnregisterNotification(notify);
  CloseHandle(own);
}

// Session events, in order, with the list and the number of change calls after each.
// Console connection counts only for the session that had the console at start (1).
TEST_F(RegistryTest, SessionChangesEmptyAndRebuildTheList) {
  proto::HidRecord dev = plug();
  build();
  auto reader = attach_reader(dev.path);
  struct Step {
    const char* what;
    uint32_t event, session;
    bool listed;
    int changes;
  };
  const Step steps[] = {
      {"lock", WTS_SESSION_LOCK, 1, false, 1},
      {"unlock", WTS_SESSION_UNLOCK, 1, true, 2},
      {"logoff", WTS_SESSION_LOGOFF, 3, false, 3},
      {"logon", WTS_SESSION_LOGON, 3, true, 4},
      {"console to another session", WTS_CONSOLE_CONNECT, 3, true, 4},
      {"remote connect", WTS_REMOTE_CONNECT, 1, true, 4},
      {"console back", WTS_CONSOLE_CONNECT, 1, true, 5},
  };
  int before = 0;
  for (const Step& s : steps) {
    proto::Empty e;
    ASSERT_EQ(client::ThreadQueue::current()->call(proto::RaiseSession{s.event, s.session}, e), 0u);
    // A step without an effect is proven by the next one that has one: notices reach
    // the window in order, so a stray change call would show in the counts there.
    const bool acts = s.changes > before;
    before = s.changes;
    if (acts) {
      ASSERT_TRUE(eventually([&] { return changes_ >= s.changes; })) << s.what;
    }
    EXPECT_EQ(listed(dev.path), s.listed) << s.what;
    EXPECT_EQ(changes_, s.changes) << s.what;
    if (acts && s.listed) {
      // A re-enumeration makes new device objects, which need new readers.
      EXPECT_TRUE(thread_.get<bool>([&] { return find(dev.path)->Reader() == nullptr; })) << s.what;
    }
  }
  EXPECT_TRUE(reader_gone(reader));
  Sleep(200);
  thread_.drain();
  EXPECT_EQ(changes_, 5);
}

// On the NT family every power broadcast calls the change handler and nothing else:
// the same device objects stay listed, their readers running.
TEST_F(RegistryTest, PowerEventsOnTheNtFamilyOnlyReportAChange) {
  proto::HidRecord dev = plug();
  build();
  auto reader = attach_reader(dev.path);
  ASSERT_TRUE(eventually([&] { return open_handles(dev.id) == 2; }));  // registry's and reader's
  bridge::THidDevice* before = thread_.get<bridge::THidDevice*>([&] { return find(dev.path); });
  const uint32_t events[] = {PBT_APMSUSPEND, PBT_APMRESUMESUSPEND, PBT_APMSTANDBY,
                             PBT_APMRESUMESTANDBY, PBT_APMPOWERSTATUSCHANGE};
  int n = 0;
  for (uint32_t event : events) {
    proto::Empty e;
    ASSERT_EQ(client::ThreadQueue::current()->call(proto::RaisePower{event, 0}, e), 0u);
    ++n;
    ASSERT_TRUE(eventually([&] { return changes_ == n; })) << event;
  }
  EXPECT_EQ(thread_.get<bridge::THidDevice*>([&] { return find(dev.path); }), before);
  EXPECT_FALSE(reader_gone(reader));
  EXPECT_EQ(open_handles(dev.id), 2u);
}

// The 95 family needs a machine that reports platform 1: the probe runs the registry
// on Windows 98 (4.10), where suspending and standing by empty the list without a
// change call and resuming rebuilds it with one; other events do nothing.
TEST_F(HidTest, PowerEventsOnThe95FamilyEmptyAndRebuildTheList) {
  proto::HidRecord dev = plug();
  std::string cmd = std::string(VZ_HANDSET_PROBE) + " watch 2 1 4 10 2>&1";
  FILE* probe = ::popen(cmd.c_str(), "r");
  ASSERT_NE(probe, nullptr);
  auto next_line = [&] {
    char buf[256];
    if (!std::fgets(buf, sizeof buf, probe)) return std::string("EOF");
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  };
  EXPECT_EQ(next_line(), "ready 1 2");  // the handset, WindowsClass 2
  auto raise = [](uint32_t event) {
    proto::Empty e;
    EXPECT_EQ(client::ThreadQueue::current()->call(proto::RaisePower{event, 0}, e), 0u);
  };
  raise(PBT_APMSUSPEND);
  EXPECT_TRUE(eventually([&] { return open_handles(dev.id) == 0; }));
  raise(PBT_APMPOWERSTATUSCHANGE);
  raise(PBT_APMRESUMESUSPEND);
  EXPECT_EQ(next_line(), "change 1 open");
  raise(PBT_APMSTANDBY);
  EXPECT_TRUE(eventually([&] { return open_handles(dev.id) == 0; }));
  raise(PBT_APMRESUMESTANDBY);
  // Had a suspend, standby or status event called the handler, an empty list would
  // show here instead.
  EXPECT_EQ(next_line(), "change 1 open");
  EXPECT_EQ(next_line(), "EOF");
  EXPECT_EQ(::pclose(probe), 0);
}

}  // namespace
}  // namespace vz::test
