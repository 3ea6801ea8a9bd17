// CreateProcessA, ShellExecuteA, process handles and waits, with real child processes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kernel/current_profile.h"
#include "shellapi.h"
#include "support/temp_dir.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// Holds the key=value lines the child writes to the file named by VZ_TEST_REPORT; args keeps one
// entry per arg line, in file order.
struct Report {
  std::string command_line, desktop, show, cwd;
  std::vector<std::string> args;
};

// Splits each line at its first '='. Unknown keys are skipped, and a repeated key other than arg
// keeps its last value. A missing file fails the stream, so the result is an empty Report. A line
// with no '=' gives npos, and npos + 1 wraps to 0, so the key and the value both become the whole
// line.
Report read_report(const std::string& path) {
  Report r;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "command_line") r.command_line = value;
    if (key == "desktop") r.desktop = value;
    if (key == "show") r.show = value;
    if (key == "cwd") r.cwd = value;
    if (key == "arg") r.args.push_back(value);
  }
  return r;
}

// Each test gets its own TempDir. SetUp points children at report.txt inside it and selects report
// mode through variables that children started with a null environment inherit; TearDown removes
// them.
class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    report_ = tmp_.path() + "/report.txt";
    ::setenv("VZ_TEST_REPORT", report_.c_str(), 1);
    ::setenv("VZ_TEST_MODE", "report", 1);
  }
  void TearDown() override {
    ::unsetenv("VZ_TEST_REPORT");
    ::unsetenv("VZ_TEST_MODE");
  }

  // Starts a child and waits for it; returns its exit code.
  DWORD run(const char* app, std::string line, STARTUPINFOA* si = nullptr,
            const char* dir = nullptr) {
    // Used when the caller passes no STARTUPINFOA; cb must hold the structure size.
    STARTUPINFOA plain{};
    plain.cb = sizeof plain;
    PROCESS_INFORMATION pi{};
    // line is taken by value, so data() gives the writable char buffer the parameter type asks
    // for. An empty line is passed as nullptr, not as an empty string.
    EXPECT_TRUE(CreateProcessA(app, line.empty() ? nullptr : line.data(), nullptr, nullptr, TRUE,
                               0x90, nullptr, dir, si != nullptr ? si : &plain, &pi))
        << line << " error " << GetLastError();
    // After a failed start pi stays zeroed, so this returns 0xFFFFFFFF rather than waiting on a
    // null handle; the EXPECT above has already recorded the failure.
    if (pi.hProcess == nullptr) return 0xFFFFFFFF;
    // A wait that times out after 10 s fails the test, but the exit code is still read.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // The test expects a process's first thread to carry the process id as its thread id.
    EXPECT_EQ(pi.dwProcessId, pi.dwThreadId);
    // Both handles are closed only after the exit code has been read through hProcess.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }

  vz::test::TempDir tmp_;
  std::string report_;
};

TEST_F(Processes, ChildGetsTheArgumentsAndTheCommandLine) {
  const std::string child = VZ_KERNEL_CHILD;
  struct Case {
    std::string tail;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" RudSearchMode", {"RudSearchMode"}},
      {R"( "two words" plain)", {"two words", "plain"}},
      {R"( a\\"b c" "x\"y" "end\\")", {R"(a\b c)", R"(x"y)", R"(end\)"}},
      {R"( shell32.dll,Control_RunDLL mmsys.cpl,,2)",
       {"shell32.dll,Control_RunDLL", "mmsys.cpl,,2"}},
  };
  for (const Case& c : cases) {
    const std::string line = "\"" + child + "\"" + c.tail;
    EXPECT_EQ(run(nullptr, line), 3u) << line;
    // Every case uses the same report path, so each read sees what the latest child left there.
    Report r = read_report(report_);
    EXPECT_EQ(r.args, c.args) << line;
    EXPECT_EQ(r.command_line, line);
  }
}

// The child is copied to a name with spaces, then called through a path that uses a backslash
// separator and upper-case letters. The test expects it to still be found.
TEST_F(Processes, ProgramNameWithSpacesAndBackslashes) {
  const std::string dir = tmp_.sub("Child Dir");
  fs::copy_file(VZ_KERNEL_CHILD, dir + "/Kernel Child.exe");
  std::string windows_path = dir + "\\KERNEL CHILD.EXE";  // `\` and other letter case
  // The quotes keep the spaces inside the program name; x is the only argument.
  EXPECT_EQ(run(nullptr, "\"" + windows_path + "\" x"), 3u);
  EXPECT_EQ(read_report(report_).args, std::vector<std::string>{"x"});
  // The application name is taken as given; the command line still supplies argv.
  EXPECT_EQ(run(windows_path.c_str(), "whatever y"), 3u);
  EXPECT_EQ(read_report(report_).args, std::vector<std::string>{"y"});
}

// VZCHILD has no folder, no extension and a different case. The test expects a search of PATH
// (entries separated by ':') that adds .exe and matches vzchild.exe.
TEST_F(Processes, BareNameIsFoundOnPathWithExeAdded) {
  const std::string dir = tmp_.sub("bin");
  fs::copy_file(VZ_KERNEL_CHILD, dir + "/vzchild.exe");
  const std::string saved = std::getenv("PATH");
  ::setenv("PATH", (dir + ":" + saved).c_str(), 1);
  EXPECT_EQ(run(nullptr, "VZCHILD a"), 3u);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(read_report(report_).args, std::vector<std::string>{"a"});
}

// A caller-built STARTUPINFOA with a desktop name, show flags and a working folder. The child must
// report the desktop, show value 0 (SW_HIDE) and the folder.
TEST_F(Processes, StartupInfoReachesTheChild) {
  STARTUPINFOA si{};
  si.cb = 68;  // the size the panel passes
  si.lpDesktop = const_cast<char*>("Automation");
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION;
  si.wShowWindow = SW_HIDE;
  const std::string dir = tmp_.sub("work");
  EXPECT_EQ(run(nullptr, std::string("\"") + VZ_KERNEL_CHILD + "\"", &si, dir.c_str()), 3u);
  Report r = read_report(report_);
  EXPECT_EQ(r.desktop, "Automation");
  EXPECT_EQ(r.show, "0");
  // The expected value is canonical(dir), the fully resolved form of the working folder.
  EXPECT_EQ(r.cwd, fs::canonical(dir).string());

  ::setenv("VZ_SHOW", "5", 1);  // inherited from our own start: not passed on without the flag
  STARTUPINFOA plain{};
  plain.cb = sizeof plain;
  // Without STARTF_USESHOWWINDOW the child must report no show value, even though VZ_SHOW is set
  // in this process.
  EXPECT_EQ(run(nullptr, std::string("\"") + VZ_KERNEL_CHILD + "\"", &plain), 3u);
  ::unsetenv("VZ_SHOW");
  EXPECT_EQ(read_report(report_).show, "(none)");
}

// A name found nowhere gives ERROR_FILE_NOT_FOUND and a missing folder gives ERROR_PATH_NOT_FOUND.
// An existing file that is not a program gives ERROR_ACCESS_DENIED, and a null command line with
// no application gives ERROR_INVALID_PARAMETER.
TEST_F(Processes, FailuresSetWindowsErrors) {
  struct Case {
    const char* app;
    std::string line;
    DWORD error;
  };
  const std::string not_program = tmp_.path() + "/data.txt";
  // data.txt is written so that the third case names a file that exists.
  std::ofstream(not_program) << "text";
  const std::vector<Case> cases = {
      {nullptr, "no_such_program_anywhere", ERROR_FILE_NOT_FOUND},
      {nullptr, tmp_.path() + "/missing/x.exe", ERROR_PATH_NOT_FOUND},
      {nullptr, "\"" + not_program + "\"", ERROR_ACCESS_DENIED},
      {nullptr, "", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = c.line;
    // Clearing the error first means a value left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(c.app, line.empty() ? nullptr : line.data(), nullptr, nullptr,
                                FALSE, 0, nullptr, nullptr, &si, &pi))
        << c.line;
    EXPECT_EQ(GetLastError(), c.error) << c.line;
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = std::string("\"") + VZ_KERNEL_CHILD + "\"";
  // Here the program exists and only the working folder is missing.
  EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              (tmp_.path() + "/missing").c_str(), &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A running child: signalled only once it ends; TerminateProcess sets its exit code.
TEST_F(Processes, WaitsAndTermination) {
  ::setenv("VZ_TEST_MODE", "sleep", 1);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION sleeper{};
  std::string line = std::string("\"") + VZ_KERNEL_CHILD + "\"";
  // The mode is read from the environment the child is started with, so the sleeper stays in sleep
  // mode after the variable changes to exit:7 below.
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &sleeper));
  ::setenv("VZ_TEST_MODE", "exit:7", 1);
  PROCESS_INFORMATION quick{};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &quick));

  // While the sleeper runs, a 50 ms wait times out and its exit code reads STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(sleeper.hProcess, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(sleeper.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  HANDLE both[] = {sleeper.hProcess, quick.hProcess};
  // A wait for any handle returns WAIT_OBJECT_0 + 1, the index of quick, because only quick has
  // ended. A wait for all, given 50 ms, times out because the sleeper is still running.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(GetExitCodeProcess(quick.hProcess, &code));
  EXPECT_EQ(code, 7u);

  // Terminating with 42 signals the process and its thread. The wait for all then succeeds with
  // WAIT_OBJECT_0, and 42 becomes the exit code.
  EXPECT_TRUE(TerminateProcess(sleeper.hProcess, 42));
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(sleeper.hThread, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(GetExitCodeProcess(sleeper.hProcess, &code));
  EXPECT_EQ(code, 42u);
  SetLastError(0);
  EXPECT_FALSE(TerminateProcess(sleeper.hProcess, 1));  // already ended
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  for (HANDLE h : {sleeper.hProcess, sleeper.hThread, quick.hProcess, quick.hThread})
    EXPECT_TRUE(CloseHandle(h));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(sleeper.hProcess));  // closed handles stay dead
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A closed handle makes the wait fail outright instead of timing out.
  EXPECT_EQ(WaitForSingleObject(sleeper.hProcess, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A process reads its station's profile.json: there "user32.dll" can lack a function.
TEST_F(Processes, ChildRunsOnTheStationsProfile) {
  // The station folder is given through VEDAZAZE_STATION. An empty saved value is treated as unset
  // when it is restored below.
  const std::string station = tmp_.sub("station");
  const std::string saved =
      std::getenv("VEDAZAZE_STATION") != nullptr ? std::getenv("VEDAZAZE_STATION") : "";
  ::setenv("VEDAZAZE_STATION", station.c_str(), 1);
  const std::string line = std::string("\"") + VZ_KERNEL_CHILD + "\"";
  ::setenv("VZ_TEST_MODE", "proc:user32.dll:RegisterDeviceNotificationA", 1);
  // In proc mode the test expects exit 0 when the named export is found and 1 when it is missing.
  // This first run happens before profile.json exists.
  const DWORD before = run(nullptr, line);
  // The profile is written between runs, so only the second and third children start with it.
  std::ofstream(station + "/profile.json")
      << R"({"missing_exports": {"user32.dll": ["RegisterDeviceNotificationA"]}})";
  const DWORD after = run(nullptr, line);
  ::setenv("VZ_TEST_MODE", "proc:user32.dll:SendMessageA", 1);
  const DWORD other = run(nullptr, line);
  // The variable is restored before the checks, so a failed check cannot leave it pointing at the
  // station.
  if (saved.empty()) {
    ::unsetenv("VEDAZAZE_STATION");
  } else {
    ::setenv("VEDAZAZE_STATION", saved.c_str(), 1);
  }
  // Before the profile: present exactly when the platform implements it.
  EXPECT_EQ(before, ::dlsym(RTLD_DEFAULT, "RegisterDeviceNotificationA") != nullptr ? 0u : 1u);
  // Once the profile lists it, the export must be missing whatever the platform offers.
  EXPECT_EQ(after, 1u);
  // SendMessageA is not in the list, so its result follows the platform alone.
  EXPECT_EQ(other, ::dlsym(RTLD_DEFAULT, "SendMessageA") != nullptr ? 0u : 1u);
}

TEST_F(Processes, ShellExecuteOpensPrograms) {
  const std::string child = VZ_KERNEL_CHILD;
  // The empty folder string is accepted, and SW_SHOW reaches the child as show value 5.
  HINSTANCE r = ShellExecuteA(nullptr, "open", child.c_str(), "one \"two words\"", "", SW_SHOW);
  // A returned value above 32 means success; values of 32 or less are the SE_ERR codes compared in
  // the table below.
  EXPECT_GT(reinterpret_cast<uintptr_t>(r), 32u);
  // The child is not ours to wait for: watch its report appear.
  for (int i = 0; i < 1000 && read_report(report_).args.size() < 2; ++i) Sleep(10);
  // The wait loop above polls up to 1000 times at 10 ms, about 10 s in all, until the report has
  // both arguments.
  Report rep = read_report(report_);
  EXPECT_EQ(rep.args, (std::vector<std::string>{"one", "two words"}));
  EXPECT_EQ(rep.show, "5");

  struct Case {
    const char* verb;
    std::string file;
    uintptr_t result;
  };
  const std::string text = tmp_.path() + "/notes.txt";
  std::ofstream(text) << "x";
  // A missing program gives SE_ERR_FNF and a missing folder gives SE_ERR_PNF. The verb edit on a
  // program gives SE_ERR_NOASSOC, and so does the default verb on a text file.
  const std::vector<Case> failures = {
      {"open", tmp_.path() + "/none.exe", SE_ERR_FNF},
      {"open", tmp_.path() + "/none/x.exe", SE_ERR_PNF},
      {"edit", child, SE_ERR_NOASSOC},
      {nullptr, text, SE_ERR_NOASSOC},
  };
  for (const Case& c : failures)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(
                  ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOW)),
              c.result)
        << c.file;
}

// GetCurrentDirectoryA returns the length without the NUL when the path fits, and length + 1 when
// asked with a zero size. SetCurrentDirectoryA must accept the backslash form of a real folder.
TEST(CurrentProcess, CommandLineAndFolders) {
  EXPECT_NE(std::string(GetCommandLineA()).find("kernel_tests"), std::string::npos);
  char buf[4096];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  EXPECT_EQ(std::string(buf, n), fs::current_path().string());
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), n + 1);
  vz::test::TempDir tmp;
  const fs::path saved = fs::current_path();
  std::string windows_form = tmp.path();
  std::replace(windows_form.begin(), windows_form.end(), '/', '\\');
  EXPECT_TRUE(SetCurrentDirectoryA(windows_form.c_str()));
  EXPECT_EQ(fs::current_path(), fs::path(tmp.path()));
  // The folder is restored at once through std::filesystem, so later checks and the TempDir
  // destructor run outside the folder.
  fs::current_path(saved);
  EXPECT_FALSE(SetCurrentDirectoryA((tmp.path() + "/none").c_str()));
  // A missing folder here gives ERROR_FILE_NOT_FOUND, while CreateProcessA gives
  // ERROR_PATH_NOT_FOUND for one.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  DWORD code = 0;
  // The current-process pseudo-handle reports STILL_ACTIVE.
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
}

}  // namespace
