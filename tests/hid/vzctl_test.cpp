// vzctl's hid, session and power commands: what they print and how they fail.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hid_fixture.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using Outcome = CommandOutcome;

Outcome vzctl(const std::string& args) {
  return run_vzctl(args);
}

using VzctlHid = HidTest;

TEST_F(VzctlHid, AddListKeyReportsRemove) {
  // vzctl prints the new device's id and nothing else on success, so the whole output is parsed as
  // a number.
  Outcome added = vzctl("hid add --vid 0x062a --pid 0x9001 --version 0x0105");
  ASSERT_EQ(added.code, 0) << added.out;
  uint32_t id = static_cast<uint32_t>(std::stoul(added.out));
  // The id is stored in the fixture's plugged_ list alongside devices the fixture plugged itself.
  plugged_.push_back(id);
  std::string path;
  for (const auto& p : enumerate_paths())
    if (p.find("vid_062a&pid_9001") != std::string::npos) path = p;
  ASSERT_FALSE(path.empty());

  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Outcome list = vzctl("hid list");
  // open=1 counts the handle opened above. The usage and the 11 and 21 report lengths were not
  // given to hid add.
  EXPECT_NE(list.out.find(std::to_string(id) +
                          " vid=0x062a pid=0x9001 version=0x0105 usage=0x000c:0x0001 in=11 out=21"
                          " open=1 path=" +
                          path + "\n"),
            std::string::npos)
      << list.out;

  // A key by its name, held with repeats, then released.
  ASSERT_EQ(vzctl("hid key " + std::to_string(id) + " down --hold 250 --every 100").code, 0);
  std::vector<int> keys;
  for (int i = 0; i < 4; ++i) {
    uint8_t buf[11];
    DWORD n;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    keys.push_back(buf[3]);
  }
  // A 250 hold with a repeat every 100 gives three reports with 31 in byte 3, at 0, 100 and 200,
  // and then a release report with 0.
  EXPECT_EQ(keys, (std::vector<int>{31, 31, 31, 0}));

  uint8_t report[21] = {0, 0x40, 6, 2};
  DWORD n;
  ASSERT_TRUE(WriteFile(h, report, sizeof report, &n, nullptr));
  // Only byte 2 changes between the two writes, from 6 (mute light on) to 0 (off), while byte 3
  // keeps ring tone 2.
  report[2] = 0;
  ASSERT_TRUE(WriteFile(h, report, sizeof report, &n, nullptr));
  std::string reports = "hid reports " + std::to_string(id);
  EXPECT_EQ(vzctl(reports).out,
            "004006020000000000000000000000000000000000\n"
            "004000020000000000000000000000000000000000\n");
  // --decode numbers each report from 1 and adds its meaning. hid state shows only the meaning of
  // the newest status report.
  EXPECT_EQ(vzctl(reports + " --decode").out,
            "1 004006020000000000000000000000000000000000 mute light on, ring tone 2\n"
            "2 004000020000000000000000000000000000000000 mute light off, ring tone 2\n");
  EXPECT_EQ(vzctl("hid state " + std::to_string(id)).out, "mute light off, ring tone 2\n");
  CloseHandle(h);

  EXPECT_EQ(vzctl("hid remove " + std::to_string(id)).code, 0);
  pulled(id);
  EXPECT_EQ(vzctl("hid list").out.find("pid=0x9001"), std::string::npos);
}

TEST_F(VzctlHid, ReportsAreNumberedDecodedAndFollowed) {
  proto::HidRecord dev = plug();
  std::string id = std::to_string(dev.id);
  HANDLE h = CreateFileA(dev.path.c_str(), GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  // Reports are padded with zeros to the 21-byte output length before writing, so short
  // initialisers are enough.
  auto write = [&](std::vector<uint8_t> r) {
    r.resize(21);
    DWORD n;
    ASSERT_TRUE(WriteFile(h, r.data(), 21, &n, nullptr));
  };
  EXPECT_EQ(vzctl("hid state " + id).out, "no status report yet\n");
  write({0, 0x40, 0, 0x83});
  write({0, 0x11, 0x22});
  // The follower starts after two writes and still prints those earlier reports, numbered 1 and 2,
  // before any new ones.
  Process follow("vzctl", {"hid", "reports", id, "--follow", "--decode"}, /*pipes=*/true);
  ASSERT_TRUE(follow.wait_for(
      "1 004000830000000000000000000000000000000000 mute light off, ring tone 3 (byte 0x83)"));
  // A report whose byte 1 is not 0x40 is listed but not decoded as a status.
  ASSERT_TRUE(follow.wait_for("2 001122000000000000000000000000000000000000 not a status report"));
  write({0, 0x40, 6, 1});
  write({0, 0x40, 3, 1});
  // Report 3 is not waited for: seeing report 4 means report 3 was printed before it.
  ASSERT_TRUE(
      follow.wait_for("4 004003010000000000000000000000000000000000 mute light 0x3 "
                      "(unknown), ring tone 1"));
  // The last status report counts, not the last report.
  EXPECT_EQ(vzctl("hid state " + id).out, "mute light 0x3 (unknown), ring tone 1\n");
  EXPECT_EQ(vzctl("hid reports " + id + " --number").out.substr(0, 2), "1 ");
  CloseHandle(h);
  // Following ends when the device is unplugged.
  ASSERT_EQ(vzctl("hid remove " + id).code, 0);
  pulled(dev.id);
  // Following ends with code 0 once the device is removed, having printed exactly the four
  // reports.
  EXPECT_EQ(follow.wait_exit(5000), 0);
  EXPECT_EQ(follow.lines().size(), 4u);
}

TEST_F(VzctlHid, InputTakesRawReports) {
  proto::HidRecord dev = plug();
  HANDLE h = CreateFileA(dev.path.c_str(), GENERIC_READ, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  // The hex argument becomes the input report, and the device's 11-byte reads return it from byte
  // 0 on.
  ASSERT_EQ(vzctl("hid input " + std::to_string(dev.id) + " 01020304").code, 0);
  uint8_t buf[11];
  DWORD n;
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[3], 4);
  CloseHandle(h);
}

TEST_F(VzctlHid, RefusedRemovalIsAnError) {
  proto::HidRecord dev = plug();
  WindowThread denier([](HWND hw, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_DEVICECHANGE && w == DBT_DEVICEQUERYREMOVE) return BROADCAST_QUERY_DENY;
    return DefWindowProcA(hw, m, w, l);
  });
  // The handle is opened with no access rights, which is enough to register for its notices.
  HANDLE h = CreateFileA(dev.path.c_str(), 0, 3, nullptr, OPEN_EXISTING, 0, nullptr);
  DEV_BROADCAST_HANDLE filter{};
  filter.dbch_size = sizeof filter;
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  filter.dbch_handle = h;
  HDEVNOTIFY notify = api().RegisterNotification(denier.hwnd(), &filter, 0);
  ASSERT_NE(notify, nullptr);
  std::string id = std::to_string(dev.id);
  // With --query the removal asks windows first. The denier refuses, so vzctl exits 1 with the
  // message below and the device stays.
  Outcome o = vzctl("hid remove " + id + " --query");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "vzctl: removal of HID device " + id + " was refused\n");
  EXPECT_EQ(vzctl("hid remove " + id).code, 0);  // without asking, it goes
  pulled(dev.id);
  api().UnregisterNotification(notify);
  CloseHandle(h);
}

TEST_F(VzctlHid, SessionAndPowerEvents) {
  Log log;
  WindowThread target([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_WTSSESSION_CHANGE || m == WM_POWERBROADCAST)
      log.add(std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l));
    return DefWindowProcA(h, m, w, l);
  });
  // All-sessions registration is needed to hear "session lock --session 4", and power notices come
  // without any registration.
  ASSERT_TRUE(api().RegisterSession(target.hwnd(), NOTIFY_FOR_ALL_SESSIONS));
  const char* commands[] = {"session lock",
                            "session unlock",
                            "session logon",
                            "session logoff",
                            "session console-connect",
                            "session lock --session 4",
                            "power suspend",
                            "power resume",
                            "power standby",
                            "power resumestandby",
                            "power 10"};
  for (const char* c : commands) ASSERT_EQ(vzctl(c).code, 0) << c;
  eventually([&] { return log.lines().size() >= 11; });
  // Each line is the message number, then wParam and lParam. 689 lines are session changes, 536
  // lines are power events, session commands default to session 1, and "power 10" passes its raw
  // number through.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"689 7 1", "689 8 1", "689 5 1", "689 6 1",
                                                   "689 1 1", "689 7 4", "536 4 0", "536 7 0",
                                                   "536 5 0", "536 8 0", "536 10 0"}));
  api().UnRegisterSession(target.hwnd());
}

TEST(VzctlProfile, AStationStartedWithAProfileHasItsDevices) {
  TempDir tmp;
  std::filesystem::path dir = tmp.path();
  // The first device has no path, so the station makes one. The second gives its own path, leaves
  // version and output length unset, and has two link collections, the second with parent 0.
  std::ofstream(dir / "machine.json") << R"({"hid_devices": [
      {"vendor_id": 1578, "product_id": 36865, "version": 256, "usage_page": 12, "usage": 1,
       "input_report_length": 11, "output_report_length": 21},
      {"vendor_id": 1133, "product_id": 49271, "usage_page": 1, "usage": 2,
       "link_collections": [{"usage_page": 1, "usage": 2}, {"usage_page": 1, "usage": 1, "parent": 0}],
       "input_report_length": 5, "path": "\\\\?\\hid#vid_046d&pid_c077#mouse#{4d1e55b2-f16f-11cf-88cb-001111000030}"}]})";
  std::string station = "--station " + (dir / "st").string() + " ";
  Outcome started = vzctl(station + "start --profile " + (dir / "machine.json").string());
  ASSERT_EQ(started.code, 0) << started.out;
  Outcome list = vzctl(station + "hid list");
  // The station is stopped before the listing is checked, so a failed expectation cannot leave it
  // running.
  vzctl(station + "stop");
  // Devices are numbered 1 and 2 in profile order, and the decimal fields show as hex: 1578 is
  // 0x062a, 36865 is 0x9001, 256 is 0x0100. Fields left out show as 0, for example out=0 and
  // version=0x0000.
  EXPECT_EQ(
      list.out,
      "1 vid=0x062a pid=0x9001 version=0x0100 usage=0x000c:0x0001 in=11 out=21 open=0 "
      "path=\\\\?\\hid#vid_062a&pid_9001#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}\n"
      "2 vid=0x046d pid=0xc077 version=0x0000 usage=0x0001:0x0002 in=5 out=0 open=0 "
      "path=\\\\?\\hid#vid_046d&pid_c077#mouse#{4d1e55b2-f16f-11cf-88cb-001111000030}\n");
}

}  // namespace
}  // namespace vz::test
