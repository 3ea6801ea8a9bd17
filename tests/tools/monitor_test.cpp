// vzctl monitor: what crosses the station appears once, in order, as it happens; the
// station's filters narrow it; sends show what they returned, texts between the programs
// read as UTF-8, keys by name; a reader that falls behind is told what it lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "client/watch.h"
#include "support/command.h"
#include "support/process.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using nlohmann::json;

constexpr UINT kSum = WM_USER + 5;
constexpr UINT kMarker = WM_USER + 6;  // posted last: what comes after it is not ours

std::vector<json> events_of(const std::string& out) {
  std::vector<json> events;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    events.push_back(json::parse(out.substr(start, end - start), nullptr, false));
  return events;
}

std::vector<std::string> kinds_of(const std::vector<json>& events) {
  std::vector<std::string> kinds;
  for (const json& e : events) kinds.push_back(e.value("kind", "?"));
  return kinds;
}

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolRun added = run_tool("vzctl hid add --vid 0x062a --pid 0x9001");
    ASSERT_EQ(added.code, 0) << added.err;
    device_ = static_cast<uint32_t>(std::stoul(added.out));
  }
  void TearDown() override { run_tool("vzctl hid remove " + std::to_string(device_)); }

  // Runs vzctl monitor with args until it has shown what it was asked for, doing the
  // four steps once it watches: a sent message, a WM_COPYDATA text, an input report with
  // the answer key, and the marker, each from this thread. Gives up after 10 s.
  ToolRun watch(const std::string& args, const std::string& text = "hello there") {
    auto run = std::async(std::launch::async, [&] {
      return run_tool("/usr/bin/timeout 10 " + bin_dir() + "/vzctl monitor " + args);
    });
    EXPECT_TRUE(eventually([] { return client::watched(); }));
    EXPECT_EQ(SendMessageA(window_.hwnd(), kSum, 40, 2), 42);
    std::string block = text;
    COPYDATASTRUCT cds{7, static_cast<DWORD>(block.size() + 1), block.data()};
    EXPECT_EQ(SendMessageA(window_.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
    proto::HidInput report;
    report.id = device_;
    report.report = {0, 0, 0, 0x1b, 0, 0, 0, 0, 0, 0, 0};
    proto::Empty none;
    EXPECT_EQ(client::ThreadQueue::current()->call(report, none), 0u);
    PostMessageA(window_.hwnd(), kMarker, 0, 0);
    ToolRun done = run.get();
    // The next monitor must not find this one still attached.
    EXPECT_TRUE(eventually([] { return !client::watched(); }));
    return done;
  }

  std::string window_number() const {
    return std::to_string(reinterpret_cast<uintptr_t>(window_.hwnd()));
  }

  PrivateStation station_;
  WindowThread window_{[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kSum) return static_cast<LRESULT>(w + l);
    if (m == WM_COPYDATA) return 1;
    return DefWindowProcA(h, m, w, l);
  }};
  uint32_t device_ = 0;
};

TEST_F(Monitor, EachMessageAndReportAppearsOnceInOrder) {
  ToolRun run = watch("--json --count 4 --kind send,post,hid-input");
  ASSERT_EQ(run.code, 0) << run.err;
  // Scripts learn from standard error when it watches.
  EXPECT_EQ(run.err, "monitoring the station in " + station_.dir() + "\n");
  std::vector<json> seen = events_of(run.out);
  ASSERT_EQ(seen.size(), 4u) << run.out;

  const auto me = static_cast<unsigned>(::getpid());
  const auto target = static_cast<unsigned>(reinterpret_cast<uintptr_t>(window_.hwnd()));
  EXPECT_EQ(seen[0]["kind"], "send");
  EXPECT_EQ(seen[0]["message"], "WM_USER+5");
  EXPECT_EQ(seen[0]["wparam"], 40);
  EXPECT_EQ(seen[0]["lparam"], 2);
  EXPECT_EQ(seen[0]["from"]["pid"], me);
  EXPECT_EQ(seen[0]["to"]["hwnd"], target);
  EXPECT_EQ(seen[0]["to"]["class"], "VzTestWindow");
  EXPECT_EQ(seen[0]["to"]["tid"], window_.tid());

  EXPECT_EQ(seen[1]["kind"], "send");
  EXPECT_EQ(seen[1]["message"], "WM_COPYDATA");
  EXPECT_EQ(seen[1]["dwData"], 7);
  EXPECT_EQ(seen[1]["text"], "hello there");

  EXPECT_EQ(seen[2]["kind"], "hid-input");
  EXPECT_EQ(seen[2]["device"], device_);
  EXPECT_EQ(seen[2]["report"], "0000001b00000000000000");
  EXPECT_EQ(seen[2]["key"], "answer");
  EXPECT_EQ(seen[2]["from"]["pid"], me);

  EXPECT_EQ(seen[3]["kind"], "post");
  EXPECT_EQ(seen[3]["message"], "WM_USER+6");

  for (size_t i = 1; i < seen.size(); ++i)
    EXPECT_LT(seen[i - 1]["seq"].get<uint64_t>(), seen[i]["seq"].get<uint64_t>());
}

TEST_F(Monitor, EachSendIsFollowedByWhatItReturned) {
  ToolRun run = watch("--json --count 4 --kind message --window " + window_number());
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<json> seen = events_of(run.out);
  ASSERT_EQ(kinds_of(seen), (std::vector<std::string>{"send", "result", "send", "result"}))
      << run.out;
  EXPECT_EQ(seen[1]["result"], 42);
  EXPECT_EQ(seen[1]["handled"], true);
  EXPECT_EQ(seen[1]["message"], "WM_USER+5");
  EXPECT_EQ(seen[3]["result"], 1);
  EXPECT_EQ(seen[3]["message"], "WM_COPYDATA");
  // A result names the send it ends.
  EXPECT_EQ(seen[0]["send_id"], seen[1]["send_id"]);
  EXPECT_EQ(seen[2]["send_id"], seen[3]["send_id"]);
  EXPECT_NE(seen[0]["send_id"], seen[2]["send_id"]);
}

TEST_F(Monitor, TextLinesShowTextsKeysAndResults) {
  struct Row {
    std::string args;
    std::vector<std::string> shows;  // in the lines, in this order
    std::vector<std::string> never;
  };
  const Row rows[] = {
      // The full line: handles, threads and pointers, the text as text.
      {"--kind message,hid-input --count 5",
       {" send WM_USER+5 from ", " to 0x", " VzTestWindow ", " wparam=0x28 lparam=0x2",
        " result WM_USER+5 from ", " = 42", " dwData=0x7 text=\"Zoë ☺\"",
        " hid-input by tools_tests[", " device=", " 0000001b00000000000000 (key answer)"},
       {}},
      // Compact: programs instead of threads, no handles or pointers.
      {"--compact --kind message,hid-input --count 5",
       {" send WM_USER+5 tools_tests[", "-> VzTestWindow tools_tests[", " 0x28 0x2",
        " result WM_USER+5 ", " = 42", " send WM_COPYDATA ", " \"Zoë ☺\"",
        " hid-input tools_tests[", " device ", " key answer"},
       {"lparam=", "wparam=", " 0x7f", "/"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    // UTF-8, as the client and the programs write it.
    ToolRun run = watch(row.args, "Zoë ☺");
    ASSERT_EQ(run.code, 0) << run.err;
    size_t at = 0;
    for (const std::string& s : row.shows) {
      size_t found = run.out.find(s, at);
      EXPECT_NE(found, std::string::npos) << s << " in\n" << run.out;
      if (found != std::string::npos) at = found + s.size();
    }
    for (const std::string& s : row.never) EXPECT_EQ(run.out.find(s), std::string::npos) << s;
  }
}

TEST_F(Monitor, TheStationFiltersWithTheSameGlobsAsWindows) {
  struct Row {
    std::string filter;
    std::vector<std::string> kinds;  // of what is shown, in order
  };
  const Row rows[] = {
      {"--kind hid-input", {"hid-input"}},
      {"--kind post,hid", {"hid-input", "post"}},
      {"--kind send,post", {"send", "send", "post"}},
      {"--window " + window_number() + " --kind send,post", {"send", "send", "post"}},
      {"--class vztestwindow --kind send,post", {"send", "send", "post"}},
      {"--class 'VzTest*' --kind send", {"send", "send"}},
      {"--process " + std::to_string(::getpid()) + " --kind send,post,hid-input",
       {"send", "send", "hid-input", "post"}},
      {"--process nobody --process 'tools_te?ts' --kind send,post,hid-input",
       {"send", "send", "hid-input", "post"}},
      {"--process 'TOOLS_*' --kind post", {"post"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    ToolRun run = watch("--json --count " + std::to_string(row.kinds.size()) + " " + row.filter);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(kinds_of(events_of(run.out)), row.kinds);
  }
}

TEST_F(Monitor, AReaderThatFallsBehindIsToldWhatItLostOnceItCatchesUp) {
  // More than its backlog holds while it does not read, each send carrying 4 KiB: the
  // monitor stays attached, and what it shows and what it is told it lost add up to
  // what its filter let through.
  constexpr int kSends = 4500;
  struct Row {
    std::vector<std::string> args;
    std::string lost_prefix;
  };
  const Row rows[] = {
      {{"--json"}, "{\"seq\":"},
      {{}, "-- "},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"monitor", "--kind", "send", "--window", window_number()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    Process monitor("vzctl", args, true);
    ASSERT_TRUE(eventually([] { return client::watched(); }));
    ::kill(monitor.pid(), SIGSTOP);
    std::string text(4000, 'x');
    for (int i = 0; i < kSends; ++i) {
      COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), text.data()};
      SendMessageA(window_.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
    ::kill(monitor.pid(), SIGCONT);
    uint64_t shown = 0, lost = 0;
    EXPECT_TRUE(eventually(
        [&] {
          shown = lost = 0;
          for (const std::string& line : monitor.lines()) {
            if (row.args.empty() && line.rfind("-- ", 0) == 0) {
              lost += std::stoull(line.substr(3));
              EXPECT_NE(line.find(" events lost: the monitor read too slowly"), std::string::npos);
            } else if (!row.args.empty() && line.find("\"kind\":\"lost\"") != std::string::npos) {
              lost += json::parse(line)["lost"].get<uint64_t>();
            } else {
              ++shown;
            }
          }
          return shown + lost >= kSends;
        },
        20000))
        << shown << " shown, " << lost << " lost";
    EXPECT_EQ(shown + lost, static_cast<uint64_t>(kSends));
    EXPECT_GT(lost, 0u);
    EXPECT_TRUE(monitor.running()) << "the monitor was dropped";
    monitor.kill_now();
    EXPECT_TRUE(eventually([] { return !client::watched(); }));
  }
}

TEST_F(Monitor, PowerAndSessionEventsKeepTheirNames) {
  auto run = std::async(std::launch::async, [&] {
    return run_tool("/usr/bin/timeout 10 " + bin_dir() +
                    "/vzctl monitor --kind power,session --count 3");
  });
  ASSERT_TRUE(eventually([] { return client::watched(); }));
  for (const char* event : {"power resumesuspend", "power suspend", "session lock"})
    EXPECT_EQ(run_tool(std::string("vzctl ") + event).code, 0) << event;
  ToolRun done = run.get();
  ASSERT_EQ(done.code, 0) << done.err;
  EXPECT_NE(done.out.find(" power resumesuspend by vzctl["), std::string::npos) << done.out;
  EXPECT_NE(done.out.find(" power suspend by vzctl["), std::string::npos) << done.out;
  EXPECT_NE(done.out.find(" session lock by vzctl["), std::string::npos) << done.out;
  EXPECT_TRUE(eventually([] { return !client::watched(); }));
}

}  // namespace
}  // namespace vz::test
