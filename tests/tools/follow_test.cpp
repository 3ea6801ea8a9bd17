// The commands that go on as things happen: hid reports --follow and log --follow, woken
// by the station and by inotify, ending cleanly; hid record and hid replay; and vzctl
// status, which says who is connected.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "client/watch.h"
#include "support/command.h"
#include "support/process.h"
#include "support/station.h"
#include "support/temp_dir.h"
#include "support/test_window.h"
#include "windows.h"

namespace vz::test {
namespace {

// A handset plugged in for the test, and a handle to write its status reports with, as
// the bridge does.
class Handset {
 public:
  Handset() {
    ToolRun added = run_tool("vzctl hid add --vid 0x062a --pid 0x9001");
    EXPECT_EQ(added.code, 0) << added.err;
    id_ = first_line(added.out);
    ToolRun listed = run_tool("vzctl hid list --json");
    auto devices = nlohmann::json::parse(listed.out)["devices"];
    for (const auto& d : devices)
      if (std::to_string(d["id"].get<uint32_t>()) == id_) path_ = d["path"];
    handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING, 0,
                          nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  ~Handset() {
    CloseHandle(handle_);
    unplug();
  }
  // A status report: the mute light (6 on, 0 off) and the ring tone.
  void tell(uint8_t light, uint8_t tone) {
    uint8_t report[21] = {0, 0x40, light, tone};
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(handle_, report, sizeof report, &written, nullptr));
  }
  void unplug() { run_tool("vzctl hid remove " + id_); }
  const std::string& id() const { return id_; }

 private:
  std::string id_;
  std::string path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class Follow : public ::testing::Test {
 protected:
  PrivateStation station_;
};

TEST_F(Follow, ReportsFollowTheLatestThenEachNewOneUntilTheHandsetGoes) {
  Handset handset;
  for (uint8_t tone = 0; tone < 12; ++tone) handset.tell(0, tone & 3);
  Process follow(
      "vzctl", {"hid", "reports", handset.id(), "--follow", "--decode", "--time", "-n", "2"}, true);
  // The two latest first, numbered and timed as asked, then what comes.
  ASSERT_TRUE(eventually([&] { return follow.lines().size() == 2; })) << follow.lines().size();
  handset.tell(6, 1);
  ASSERT_TRUE(eventually([&] { return follow.lines().size() == 3; }));
  handset.unplug();
  EXPECT_EQ(follow.wait_exit(5000), 0);
  const std::vector<std::string> lines = follow.lines();
  ASSERT_EQ(lines.size(), 3u);
  const std::regex line(R"((\d+) \d\d:\d\d:\d\d\.\d{6} ([0-9a-f]{42}) (.*))");
  const std::string want[][2] = {{"11", "mute light off, ring tone 2"},
                                 {"12", "mute light off, ring tone 3"},
                                 {"13", "mute light on, ring tone 1"}};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
    EXPECT_EQ(m[1], want[i][0]);
    EXPECT_EQ(m[3], want[i][1]);
  }
}

TEST_F(Follow, ReportsEndCleanlyWhenTheStationStops) {
  // A station of its own, stopped under the follower.
  TempDir dir;
  const std::string station = "--station " + dir.path();
  ASSERT_EQ(run_tool("vzctl " + station + " start").code, 0);
  ToolRun added = run_tool("vzctl " + station + " hid add --vid 0x062a --pid 0x9001");
  ASSERT_EQ(added.code, 0) << added.err;
  auto follow = std::async(std::launch::async, [&] {
    return run_tool("/usr/bin/timeout 10 " + bin_dir() + "/vzctl " + station + " hid reports " +
                    first_line(added.out) + " --follow");
  });
  Sleep(500);
  ASSERT_EQ(run_tool("vzctl " + station + " stop").code, 0);
  ToolRun done = follow.get();
  EXPECT_EQ(done.code, 0) << done.err;
  EXPECT_EQ(done.err, "vzctl: the station stopped\n");
}

TEST_F(Follow, RecordWritesKeysWithTheirTimesAndReplayPlaysThemBack) {
  Handset from, into;
  TempDir dir;
  const std::string file = dir.path() + "/keys.txt";
  Process record("vzctl", {"hid", "record", from.id(), file, "--count", "3"}, false);
  ASSERT_TRUE(eventually([&] { return std::ifstream(file).good(); }));
  Sleep(200);  // its watch is in place before the file is made
  // The 5 key down and up, then the answer key: its byte 3 is the key's code.
  for (const char* report : {"00000022", "00000000", "0000001b"})
    ASSERT_EQ(run_tool("vzctl hid input " + from.id() + " " + report).code, 0) << report;
  ASSERT_EQ(record.wait_exit(5000), 0);

  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("# vzctl hid record of HID device " + from.id(), 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "D: vid=0x062a pid=0x9001 version=0x0000 usage=0x000c:0x0001 in=11 out=21");
  EXPECT_EQ(lines[2], "E: 0.000000 0000002200000000000000");
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(E: \d+\.\d{6} 0000000000000000000000)")))
      << lines[3];
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(E: \d+\.\d{6} 0000001b00000000000000)")))
      << lines[4];

  // Played into the other handset, as a monitor of its input sees it.
  auto seen = std::async(std::launch::async, [&] {
    return run_tool("/usr/bin/timeout 10 " + bin_dir() +
                    "/vzctl monitor --kind hid-input --compact --count 3");
  });
  ASSERT_TRUE(eventually([] { return client::watched(); }));
  ToolRun played = run_tool("vzctl hid replay " + into.id() + " " + file);
  EXPECT_EQ(played.code, 0) << played.err;
  ToolRun shown = seen.get();
  EXPECT_NE(shown.out.find("device " + into.id() + " key 5"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("device " + into.id() + " key none"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("device " + into.id() + " key answer"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("device " + from.id()), std::string::npos) << shown.out;
}

TEST_F(Follow, ABadRecordingIsNamedWithItsLine) {
  Handset into;
  TempDir dir;
  struct Row {
    std::string text;
    std::string says;
  };
  const Row rows[] = {
      {"E: 0.000000 00zz", ":1: '00zz' is not a report (hex bytes, at most 1024)"},
      {"# ok\nE: 1.5 00\nE: 0.5 00", ":3: its time is before the last"},
      {"E: 1.1234567 00", ":1: '1.1234567' has more than six decimals"},
      {"press answer", ":1: not a report line (E: SECONDS HEX)"},
  };
  for (const Row& row : rows) {
    const std::string file = dir.path() + "/bad.txt";
    std::ofstream(file) << row.text << "\n";
    ToolRun run = run_tool("vzctl hid replay " + into.id() + " " + file);
    EXPECT_EQ(run.code, 1) << row.text;
    EXPECT_EQ(run.err, "vzctl: " + file + row.says + "\n");
  }
}

TEST_F(Follow, LogFollowsByInotifyAndEndsWithItsReader) {
  // Waking on the station's writes: a line added shows at once, not after a poll.
  Process follow("vzctl", {"log", "--follow", "-n", "0"}, true);
  Sleep(300);
  ToolRun added = run_tool("vzctl hid add --vid 0x062a --pid 0x9125");
  ASSERT_EQ(added.code, 0) << added.err;
  ASSERT_TRUE(eventually([&] {
    for (const std::string& l : follow.lines())
      if (l.find(" HID device " + first_line(added.out) + " added") != std::string::npos)
        return true;
    return false;
  }));
  // vzctl's own visits are not logged: only what it did.
  for (const std::string& l : follow.lines()) EXPECT_EQ(l.find("(vzctl)"), std::string::npos) << l;
  run_tool("vzctl hid remove " + first_line(added.out));

  // A follower whose reader has gone ends by itself.
  ToolRun piped = run_tool("/bin/sh -c '" + bin_dir() + "/vzctl log --follow | head -n 1'");
  EXPECT_EQ(piped.code, 0);
  // (the shell waits for both: it came back, so the follower ended)
}

TEST_F(Follow, LogLinesCanBeTheLastOnesOrThoseSinceATime) {
  ASSERT_EQ(run_tool("vzctl hid add --vid 0x062a --pid 0x9126").code, 0);
  ToolRun all = run_tool("vzctl log");
  ToolRun last = run_tool("vzctl log -n 2");
  ASSERT_EQ(last.code, 0) << last.err;
  EXPECT_EQ(all.out.substr(all.out.size() - last.out.size()), last.out);
  EXPECT_EQ(std::count(last.out.begin(), last.out.end(), '\n'), 2);
  // Everything is from after a minute ago, nothing from after tomorrow.
  EXPECT_EQ(run_tool("vzctl log --since 1m").out, all.out);
  EXPECT_EQ(run_tool("vzctl log --since '2099-01-01 00:00'").out, "");
}

TEST_F(Follow, StatusNamesTheStationAndWhoIsConnected) {
  ASSERT_NE(client::ThreadQueue::current(), nullptr);
  WindowThread window(
      [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); });
  ToolRun run = run_tool("vzctl status --json");
  ASSERT_EQ(run.code, 0) << run.err;
  auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["running"], true);
  EXPECT_EQ(j["directory"], station_.dir());
  EXPECT_EQ(j["pid"], station_.pid());
  bool me = false;
  for (const auto& p : j["programs"]) {
    EXPECT_NE(p["program"], "vzctl");  // the asking vzctl is left out
    if (p["pid"] == ::getpid()) {
      me = true;
      EXPECT_EQ(p["program"], "tools_tests");
      EXPECT_GE(p["threads"].get<int>(), 2);
      EXPECT_GE(p["windows"].get<int>(), 1);
    }
  }
  EXPECT_TRUE(me) << run.out;
  ToolRun text = run_tool("vzctl status");
  EXPECT_NE(text.out.find("\n  " + std::to_string(::getpid()) + " tools_tests threads="),
            std::string::npos)
      << text.out;
}

}  // namespace
}  // namespace vz::test
