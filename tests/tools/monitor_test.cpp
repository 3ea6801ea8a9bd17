// vzctl monitor: what crosses the station appears once, in order, as it happens, and
// the filters narrow it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "client/watch.h"
#include "support/command.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using nlohmann::json;

constexpr UINT kSum = WM_USER + 5;
constexpr UINT kMarker = WM_USER + 6;  // posted last: what comes after it is not ours

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolRun added = run_tool("vzctl hid add --vid 0x062a --pid 0x9001");
    ASSERT_EQ(added.code, 0) << added.err;
    device_ = static_cast<uint32_t>(std::stoul(added.out));
  }
  void TearDown() override { run_tool("vzctl hid remove " + std::to_string(device_)); }

  // Runs vzctl monitor with args until it has shown what it was asked for, doing the
  // four steps once it watches: a sent message, a WM_COPYDATA text, an input report and
  // the marker, each from this thread. Gives up after 10 s.
  ToolRun watch(const std::string& args) {
    auto run = std::async(std::launch::async, [&] {
      return run_tool("/usr/bin/timeout 10 " + bin_dir() + "/vzctl monitor " + args);
    });
    EXPECT_TRUE(eventually([] { return client::watched(); }));
    EXPECT_EQ(SendMessageA(window_.hwnd(), kSum, 40, 2), 42);
    char text[] = "hello there";
    COPYDATASTRUCT cds{7, sizeof text, text};
    EXPECT_EQ(SendMessageA(window_.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
    proto::HidInput report;
    report.id = device_;
    report.report = {0, 0, 0, 0x14, 0, 0, 0, 0, 0, 0, 0};
    proto::Empty none;
    EXPECT_EQ(client::ThreadQueue::current()->call(report, none), 0u);
    PostMessageA(window_.hwnd(), kMarker, 0, 0);
    ToolRun done = run.get();
    // The next monitor must not find this one still attached.
    EXPECT_TRUE(eventually([] { return !client::watched(); }));
    return done;
  }

  std::vector<json> events(const ToolRun& run) {
    std::vector<json> out;
    size_t start = 0;
    for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
      out.push_back(json::parse(run.out.substr(start, end - start), nullptr, false));
    return out;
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
  ToolRun run = watch("--json --count 4");
  ASSERT_EQ(run.code, 0) << run.err;
  std::vector<json> seen = events(run);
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
  EXPECT_EQ(seen[2]["report"], "0000001400000000000000");
  EXPECT_EQ(seen[2]["from"]["pid"], me);

  EXPECT_EQ(seen[3]["kind"], "post");
  EXPECT_EQ(seen[3]["message"], "WM_USER+6");

  for (size_t i = 1; i < seen.size(); ++i)
    EXPECT_LT(seen[i - 1]["seq"].get<uint64_t>(), seen[i]["seq"].get<uint64_t>());
}

TEST_F(Monitor, TheTextFormShowsACopydataTextAsText) {
  ToolRun run = watch("--kind send --count 2");
  ASSERT_EQ(run.code, 0) << run.err;
  std::string copydata = run.out.substr(run.out.find('\n') + 1);
  EXPECT_NE(copydata.find(" send WM_COPYDATA from "), std::string::npos) << copydata;
  EXPECT_NE(copydata.find(" VzTestWindow "), std::string::npos) << copydata;
  EXPECT_NE(copydata.find(" dwData=0x7 text=\"hello there\""), std::string::npos) << copydata;
}

TEST_F(Monitor, FiltersNarrowWhatIsShown) {
  struct Row {
    std::string filter;
    std::vector<std::string> kinds;  // of what is shown, in order
  };
  const std::string window = std::to_string(reinterpret_cast<uintptr_t>(window_.hwnd()));
  const Row rows[] = {
      {"--kind hid-input", {"hid-input"}},
      {"--kind post,hid", {"hid-input", "post"}},
      {"--kind message", {"send", "send", "post"}},
      {"--window " + window, {"send", "send", "post"}},
      {"--class vztestwindow", {"send", "send", "post"}},
      {"--process " + std::to_string(::getpid()), {"send", "send", "hid-input", "post"}},
      {"--process nobody --process tools_tests", {"send", "send", "hid-input", "post"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.filter);
    ToolRun run = watch("--json --count " + std::to_string(row.kinds.size()) + " " + row.filter);
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> kinds;
    for (const json& e : events(run)) kinds.push_back(e.value("kind", "?"));
    EXPECT_EQ(kinds, row.kinds);
  }
}

}  // namespace
}  // namespace vz::test
