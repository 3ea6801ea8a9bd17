// vzctl against a private station: what it prints and how it fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using Outcome = CommandOutcome;

Outcome vzctl(const std::string& args) {
  return run_vzctl(args);
}

// Formats the handle as 0x followed by lowercase hex, the same form vzctl prints in its listing
// and takes as an argument.
std::string hex(HWND h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)));
  return buf;
}

class Vzctl : public ::testing::Test {
 protected:
  PrivateStation station;
  Log log;
};

TEST_F(Vzctl, LooksIntoAndDrivesWindows) {
  // WM_USER+5 returns w+l so each send's printed result can be checked as a sum. WM_USER+6 logs
  // posts, and WM_COPYDATA logs the payload bytes and returns 1.
  WindowThread target([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER + 5) return static_cast<LRESULT>(w + l);
    if (m == WM_USER + 6) {
      log.add("posted " + std::to_string(w));
      return 0;
    }
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
      log.add(std::string(static_cast<const char*>(cds->lpData), cds->cbData));
      return 1;
    }
    return DefWindowProcA(h, m, w, l);
  });
  SetWindowTextA(target.hwnd(), "Target \"one\"");
  std::string h = hex(target.hwnd());

  Outcome windows = vzctl("windows");
  EXPECT_EQ(windows.code, 0);
  EXPECT_NE(windows.out.find(h + " pid=" + std::to_string(getpid())), std::string::npos)
      << windows.out;
  // Quotes in the title come back escaped with backslashes. visible=0 because the window is never
  // shown.
  EXPECT_NE(windows.out.find("class=\"VzTestWindow\" title=\"Target \\\"one\\\"\" visible=0"),
            std::string::npos)
      << windows.out;

  struct Case {
    std::string args;
    int code;
    std::string out;
  };
  // Each case gives the arguments, the exit code and the exact standard output. 0x405 and
  // WM_USER+5 reach the same summing branch, for example 40+2 prints 42. settext prints nothing,
  // and an unknown handle exits with 1.
  const Case cases[] = {
      {"text " + h, 0, "Target \"one\"\n"},
      {"send " + h + " 0x405 40 2", 0, "42\n"},
      {"send " + h + " 0x405 1 1 --timeout 500", 0, "2\n"},
      {"post " + h + " 0x406 7 0", 0, "1\n"},
      {"copydata " + h + " hello", 0, "1\n"},
      {"send " + h + " WM_USER+5 2 3", 0, "5\n"},
      {"settext " + h + " 'Target \"two\"'", 0, ""},
      {"text " + h, 0, "Target \"two\"\n"},
      {"send 0x4 0 0 0", 1, "vzctl: no window 0x4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = vzctl(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
  }
  // Posts and copies are handled on the window's thread after vzctl returns, so the test waits for
  // both log lines. The copied payload carries a trailing NUL, six bytes for "hello".
  ASSERT_TRUE(eventually([&] { return log.lines().size() == 2; }));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"posted 7", std::string("hello\0", 6)}));
}

}  // namespace
}  // namespace vz::test
