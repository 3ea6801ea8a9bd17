// Device-change, session and power notices as registered windows receive them.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "hid_fixture.h"
#include "support/command.h"
#include "support/temp_dir.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

std::string hex(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}

class Notices : public HidTest {
 protected:
  void SetUp() override {
    HidTest::SetUp();
    // The procedure runs on the window's own thread and records each notice in log_ as one text
    // line, so tests compare plain strings. answer_ is atomic because the test thread sets it
    // while this thread reads it.
    window_ = std::make_unique<WindowThread>([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      switch (m) {
        case WM_DEVICECHANGE: {
          // The header is checked for null before its type is read. A device-change message of any
          // other record type is not logged but still gets TRUE.
          auto* head = reinterpret_cast<const DEV_BROADCAST_HDR*>(l);
          if (head && head->dbch_devicetype == DBT_DEVTYP_HANDLE) {
            auto* rec = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(l);
            // The line reads "<event> handle <handle> notify <registration>", all in hex(), so
            // tests rebuild it from the values they hold.
            log_.add(hex(w) + " handle " + hex(reinterpret_cast<uintptr_t>(rec->dbch_handle)) +
                     " notify " + hex(reinterpret_cast<uintptr_t>(rec->dbch_hdevnotify)));
          } else if (head && head->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            auto* rec = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(l);
            // Only Data1 of the class GUID is compared, so a GUID that shares that first field
            // with a different rest would still be labelled hid.
            bool hid = rec->dbcc_classguid.Data1 == 0x4D1E55B2;
            // dbcc_size is logged as the sender filled it in. Tests expect 28 plus the path length
            // plus one, so for a 40-character path the line ends "size 69".
            log_.add(hex(w) + " interface " + (hid ? "hid " : "other ") + rec->dbcc_name +
                     " size " + std::to_string(rec->dbcc_size));
          }
          // Only the remove query takes the answer the test chose; every other device event is
          // acknowledged with TRUE.
          return w == DBT_DEVICEQUERYREMOVE ? answer_.load() : TRUE;
        }
        case WM_WTSSESSION_CHANGE:
          log_.add("session " + std::to_string(w) + " " + std::to_string(l));
          return 0;
        case WM_POWERBROADCAST:
          log_.add("power " + std::to_string(w) + " " + std::to_string(l));
          return TRUE;
      }
      return DefWindowProcA(h, m, w, l);
    });
  }
  // Registrations are undone while the window still exists, and handles are closed before the
  // window thread stops. Tests that unregister or close something themselves must first take it
  // out of notices_ or handles_, or it would be released twice.
  void TearDown() override {
    for (HDEVNOTIFY n : notices_) api().UnregisterNotification(n);
    for (HANDLE h : handles_) CloseHandle(h);
    window_.reset();
    HidTest::TearDown();
  }
  // The filter carries the class GUID that GetHidGuid returns. EXPECT_NE lets the test go on after
  // a failure, so a null registration can still land in notices_.
  HDEVNOTIFY watch_interfaces() {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    api().GetHidGuid(&filter.dbcc_classguid);
    HDEVNOTIFY n =
        api().RegisterNotification(window_->hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    EXPECT_NE(n, nullptr);
    notices_.push_back(n);
    return n;
  }
  // Opens the device and registers for its handle, the record sized as a 32-bit
  // program sizes it.
  HANDLE watch_handle(const proto::HidRecord& dev, HDEVNOTIFY* notify = nullptr) {
    // Share mode 3 is read plus write sharing, so several tests and tools can open the same device
    // at once. The handle is kept for TearDown to close.
    HANDLE h = CreateFileA(dev.path.c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    handles_.push_back(h);
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = 44;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = h;
    HDEVNOTIFY n =
        api().RegisterNotification(window_->hwnd(), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    EXPECT_NE(n, nullptr);
    notices_.push_back(n);
    if (notify) *notify = n;
    return h;
  }
  // This waits until at least count lines exist, with 3000 passed to eventually, and then returns
  // every line. A timeout, or extra unexpected lines, both make the caller's EXPECT_EQ fail.
  std::vector<std::string> wait_lines(size_t count) {
    eventually([&] { return log_.lines().size() >= count; }, 3000);
    return log_.lines();
  }

  Log log_;
  std::atomic<LRESULT> answer_{TRUE};
  std::unique_ptr<WindowThread> window_;
  std::vector<HDEVNOTIFY> notices_;
  std::vector<HANDLE> handles_;
};

TEST_F(Notices, ArrivalReachesWindowsWatchingTheHidClass) {
  // The watcher is registered before the device is plugged, so the arrival notice is the only line
  // logged.
  watch_interfaces();
  proto::HidRecord dev = plug();
  EXPECT_EQ(wait_lines(1), std::vector<std::string>{"0x8000 interface hid " + dev.path + " size " +
                                                    std::to_string(28 + dev.path.size() + 1)});
}

TEST_F(Notices, ArrivalDoesNotReachOtherClassesOrUnregisteredWindows) {
  DEV_BROADCAST_DEVICEINTERFACE_A filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid.Data1 = 0x12345678;  // some other class
  // This registration passes flags 0 and a made-up class. It is never put in notices_, so the test
  // itself must unregister it.
  HDEVNOTIFY other = api().RegisterNotification(window_->hwnd(), &filter, 0);
  ASSERT_NE(other, nullptr);
  HDEVNOTIFY hid = watch_interfaces();
  ASSERT_TRUE(api().UnregisterNotification(hid));
  // The HID registration was already undone, so it is dropped here to keep TearDown from
  // unregistering it a second time.
  notices_.clear();
  plug();
  // With nothing to wait for, a fixed pause gives any stray notice time to arrive before the log
  // is checked for emptiness.
  Sleep(200);
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_TRUE(api().UnregisterNotification(other));
  // A second unregistration of the same registration fails, so a registration can be undone only
  // once.
  EXPECT_FALSE(api().UnregisterNotification(other));
}

TEST_F(Notices, RemovalSequences) {
  struct Case {
    const char* name;
    bool query, pending;
    LRESULT answer;
    bool removed;
    std::vector<uint32_t> events;  // handle notices, in order
  };
  const Case cases[] = {
      {"query then remove-complete", true, false, TRUE, true, {0x8001, 0x8004}},
      {"pulled without a request", false, false, TRUE, true, {0x8004}},
      {"remove-pending then remove-complete", false, true, TRUE, true, {0x8003, 0x8004}},
      {"query denied", true, false, BROADCAST_QUERY_DENY, false, {0x8001, 0x8002}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // The answer is set before the device exists, so the window already holds it when the query
    // arrives. Only the "query denied" case refuses.
    answer_ = c.answer;
    proto::HidRecord dev = plug();
    HDEVNOTIFY notify;
    // Each case opens a fresh device and registration. All of them pile up in handles_ and
    // notices_ until TearDown.
    HANDLE h = watch_handle(dev, &notify);
    bool denied = false;
    // query and pending choose the removal steps the station sends. denied reports whether a
    // window refused the query, which should happen only when the case expects the device to stay.
    ASSERT_EQ(station_remove(dev.id, c.query, c.pending, &denied), 0u);
    EXPECT_EQ(denied, !c.removed);
    std::vector<std::string> want;
    for (uint32_t e : c.events)
      want.push_back(hex(e) + " handle " + hex(reinterpret_cast<uintptr_t>(h)) + " notify " +
                     hex(reinterpret_cast<uintptr_t>(notify)));
    EXPECT_EQ(wait_lines(want.size()), want);
    bool listed = false;
    // The device must leave the enumeration exactly when it was removed, and stay listed after a
    // refused query.
    for (const auto& p : enumerate_paths()) listed |= p == dev.path;
    EXPECT_EQ(listed, !c.removed);
    // pulled is told only about devices that are actually gone. A refused device remains plugged.
    if (c.removed) pulled(dev.id);
  }
}

TEST_F(Notices, ACloseOnQueryStillHearsTheRemoval) {
  // What the handset registry does: close the handle on the query, then wait for the
  // remove-complete naming that handle.
  proto::HidRecord dev = plug();
  HANDLE h = watch_handle(dev);
  // The handle is taken out of handles_ because the test closes it itself, before the removal
  // starts.
  std::erase(handles_, h);
  ASSERT_TRUE(CloseHandle(h));
  ASSERT_EQ(station_remove(dev.id, true), 0u);
  pulled(dev.id);
  auto lines = wait_lines(2);
  ASSERT_EQ(lines.size(), 2u);
  // rfind at position 0 checks only the line's prefix. The handle value must still match even
  // though that handle is already closed, while the registration part is not compared.
  EXPECT_EQ(lines[0].rfind("0x8001 handle " + hex(reinterpret_cast<uintptr_t>(h)), 0), 0u);
  EXPECT_EQ(lines[1].rfind("0x8004 handle " + hex(reinterpret_cast<uintptr_t>(h)), 0), 0u);
}

TEST_F(Notices, InterfaceWatchersHearTheRemovalToo) {
  proto::HidRecord dev = plug();
  // Registering after the plug keeps the arrival out of the log, leaving only the removal line,
  // which is sized just as an arrival would be.
  watch_interfaces();
  ASSERT_EQ(station_remove(dev.id), 0u);
  pulled(dev.id);
  EXPECT_EQ(wait_lines(1), std::vector<std::string>{"0x8004 interface hid " + dev.path + " size " +
                                                    std::to_string(28 + dev.path.size() + 1)});
}

TEST_F(Notices, AHandleOnAPulledDeviceHearsItsRemovalOnceRegistered) {
  // The device goes between the open and the registration: the window is told at once,
  // but only after the registration has returned, so its owner knows the handle.
  proto::HidRecord dev = plug();
  HANDLE h = CreateFileA(dev.path.c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING,
                         0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  handles_.push_back(h);
  ASSERT_EQ(station_remove(dev.id), 0u);
  pulled(dev.id);

  Log order;
  // This window belongs to the test thread, so its messages arrive only while this thread pumps
  // them in the loop below.
  HWND own = make_window([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_DEVICECHANGE) order.add(hex(wp));
    return DefWindowProcA(w, m, wp, lp);
  });
  DEV_BROADCAST_HANDLE filter{};
  filter.dbch_size = sizeof filter;
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  filter.dbch_handle = h;
  HDEVNOTIFY n = api().RegisterNotification(own, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(n, nullptr);
  notices_.push_back(n);
  // The marker goes in right after the registration returns. A notice delivered from inside
  // RegisterNotification would come before it and fail the order check.
  order.add("registered");
  eventually([&] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    return order.lines().size() >= 2;
  });
  EXPECT_EQ(order.lines(), (std::vector<std::string>{"registered", "0x8004"}));
  DestroyWindow(own);
}

TEST_F(Notices, RegistrationRefusesWhatItCannotWatch) {
  DEV_BROADCAST_HANDLE filter{};
  filter.dbch_size = 44;
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  // No handle with this value was opened, so registration fails with the invalid-handle error.
  filter.dbch_handle = reinterpret_cast<HANDLE>(uintptr_t{0x9999});
  EXPECT_EQ(api().RegisterNotification(window_->hwnd(), &filter, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A volume record is not a type this registration watches, so it is refused, and so is a null
  // filter.
  DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_VOLUME, 0};
  EXPECT_EQ(api().RegisterNotification(window_->hwnd(), &volume, 0), nullptr);
  EXPECT_EQ(api().RegisterNotification(window_->hwnd(), nullptr, 0), nullptr);
  DEV_BROADCAST_DEVICEINTERFACE_A iface{};
  iface.dbcc_size = sizeof iface;
  iface.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  // The window handle does not name any window, so even a well-formed interface filter is refused.
  EXPECT_EQ(api().RegisterNotification(reinterpret_cast<HWND>(uintptr_t{0x42}), &iface, 0),
            nullptr);
}

TEST_F(Notices, SessionChangesReachRegisteredWindows) {
  EXPECT_EQ(api().ConsoleSession(), 1u);
  // All-sessions registration lets the window hear events for session 3 as well as the console
  // session 1.
  ASSERT_TRUE(api().RegisterSession(window_->hwnd(), NOTIFY_FOR_ALL_SESSIONS));
  struct Case {
    uint32_t event, session;
  };
  const Case cases[] = {{WTS_SESSION_LOCK, 1},
                        {WTS_SESSION_UNLOCK, 1},
                        {WTS_SESSION_LOGON, 3},
                        {WTS_SESSION_LOGOFF, 3},
                        {WTS_CONSOLE_CONNECT, 1}};
  std::vector<std::string> want;
  for (const Case& c : cases) {
    proto::Empty e;
    // Each event is raised through the station and must succeed before its expected line, built
    // from the same numbers, is queued.
    ASSERT_EQ(client::ThreadQueue::current()->call(proto::RaiseSession{c.event, c.session}, e), 0u);
    want.push_back("session " + std::to_string(c.event) + " " + std::to_string(c.session));
  }
  EXPECT_EQ(wait_lines(want.size()), want);

  // Watching only its own session, a window does not hear of session 3.
  log_.clear();
  // Registering again with this-session scope replaces the all-sessions watch. The logon for
  // session 3 goes unheard, and only the lock in session 1 shows up as "session 7 1".
  ASSERT_TRUE(api().RegisterSession(window_->hwnd(), NOTIFY_FOR_THIS_SESSION));
  proto::Empty e;
  client::ThreadQueue::current()->call(proto::RaiseSession{WTS_SESSION_LOGON, 3}, e);
  client::ThreadQueue::current()->call(proto::RaiseSession{WTS_SESSION_LOCK, 1}, e);
  EXPECT_EQ(wait_lines(1), std::vector<std::string>{"session 7 1"});

  log_.clear();
  // After unregistration even a console-session lock produces nothing, which the fixed pause below
  // lets the test check.
  ASSERT_TRUE(api().UnRegisterSession(window_->hwnd()));
  client::ThreadQueue::current()->call(proto::RaiseSession{WTS_SESSION_LOCK, 1}, e);
  Sleep(200);
  EXPECT_TRUE(log_.lines().empty());
}

// window_ never registers for power, so these notices reach it just for being a top-level window.
// The expected lines carry the four event values in the order they were raised.
TEST_F(Notices, PowerEventsReachEveryTopLevelWindow) {
  for (uint32_t event :
       {PBT_APMSUSPEND, PBT_APMRESUMESUSPEND, PBT_APMSTANDBY, PBT_APMRESUMESTANDBY}) {
    proto::Empty e;
    ASSERT_EQ(client::ThreadQueue::current()->call(proto::RaisePower{event, 0}, e), 0u);
  }
  EXPECT_EQ(wait_lines(4),
            (std::vector<std::string>{"power 4 0", "power 7 0", "power 5 0", "power 8 0"}));
}

// The probe is a fresh process, so nothing is loaded in it before it asks.
std::string probe_loads(const std::string& system_folder) {
  // stderr is merged into the captured output, so any error the probe prints also shows up in the
  // compared text.
  return run_command(std::string(VZ_LOAD_PROBE) + " " + system_folder +
                     " hid.dll SetupApi.dll wtsapi32.dll 2>&1")
      .out;
}

TEST(SystemFolder, TheLibrariesAreFilesInIt) {
  PrivateStation station;
  TempDir empty;
  // An empty folder holds none of the libraries, so every load reports missing with the same code.
  // The station's system32 folder under bin_dir() holds all three.
  EXPECT_EQ(probe_loads(empty.path()),
            "hid.dll missing 126\nSetupApi.dll missing 126\nwtsapi32.dll missing 126\n");
  EXPECT_EQ(probe_loads(bin_dir() + "/system32"),
            "hid.dll loaded\nSetupApi.dll loaded\nwtsapi32.dll loaded\n");
}

}  // namespace
}  // namespace vz::test
