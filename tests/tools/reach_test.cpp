// When vzctl cannot do what it was asked, it says why: a station that refuses this user,
// a receiver that does not answer or goes away mid-send, a station that could not start
// (which leaves nothing behind).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>

#include "support/command.h"
#include "support/process.h"
#include "support/station.h"
#include "support/temp_dir.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

class Reach : public ::testing::Test {
 protected:
  PrivateStation station_;
};

TEST_F(Reach, AStationOfAnotherUserIsSaidToRefuse) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to start a station as another user";
  // A station of uid 65534 in a folder of its own, which root may still reach.
  TempDir parent;
  const std::string dir = parent.path() + "/theirs";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  ::chmod(parent.path().c_str(), 0755);
  const std::string exe = bin_dir() + "/vz-station";
  Child theirs([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    ::execl(exe.c_str(), exe.c_str(), "--dir", dir.c_str(), "--persistent", nullptr);
    return 127;
  });
  ASSERT_TRUE(eventually([&] { return ::access((dir + "/station.sock").c_str(), F_OK) == 0; }));
  const std::string says =
      "vzctl: the station in " + dir + " belongs to uid 65534 and refuses other users\n";
  for (const char* command : {"status", "windows", "start"}) {
    SCOPED_TRACE(command);
    ToolRun run = run_tool("vzctl --station " + dir + " " + command);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, says);
  }
  theirs.kill();
}

TEST_F(Reach, ASendGivesUpOnAReceiverThatDoesNotAnswerAndFailsWhenItGoes) {
  // The receiver in a process of its own, to be stopped or killed.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Child receiver([&] {
    HWND w = make_window([](HWND h, UINT m, WPARAM wp, LPARAM l) -> LRESULT {
      if (m == WM_USER + 1) {
        ::kill(::getpid(), SIGKILL);  // dies in the middle of the send
      }
      return DefWindowProcA(h, m, wp, l);
    });
    send_handle(fds[1], w);
    pump();
    return 0;
  });
  HWND window = receive_handle(fds[0]);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(window);
  const std::string w = handle_text(window);
  EXPECT_EQ(run_tool("vzctl text " + w + " --timeout 2000").code, 0);

  ::kill(receiver.pid(), SIGSTOP);
  struct Row {
    std::string command;
    std::string says;
  };
  const Row stopped[] = {
      {"vzctl send " + w + " WM_NULL 0 0 --timeout 300",
       "vzctl: no answer within 300 ms: the receiver is busy, stopped or hung (see --timeout)\n"},
      {"vzctl text " + w + " --timeout 300",
       "vzctl: no answer within 300 ms: the receiver is busy, stopped or hung (see --timeout)\n"},
      {"vzctl copydata " + w + " hello --timeout 300",
       "vzctl: no answer within 300 ms: the receiver is busy, stopped or hung (see --timeout)\n"},
  };
  for (const Row& row : stopped) {
    SCOPED_TRACE(row.command);
    ToolRun run = run_tool(row.command);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, row.says);
    EXPECT_EQ(run.out, "");
  }
  ::kill(receiver.pid(), SIGCONT);

  ToolRun died = run_tool("vzctl send " + w + " WM_USER+1 0 0");
  EXPECT_EQ(died.code, 1);
  EXPECT_EQ(died.err, "vzctl: the window went away before it answered\n");
  EXPECT_EQ(died.out, "");
}

TEST_F(Reach, AStartThatFailsLeavesNoFolderBehind) {
  TempDir parent;
  const std::string dir = parent.path() + "/never";
  ToolRun run = run_tool("vzctl --station " + dir + " start --profile /nonexistent/profile.json");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("/nonexistent/profile.json"), std::string::npos) << run.err;
  EXPECT_NE(::access(dir.c_str(), F_OK), 0) << "the folder made for the station stayed";
}

}  // namespace
}  // namespace vz::test
