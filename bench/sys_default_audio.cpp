// SysDefaultAudio on the mixer path, read and set: from the request to the result at
// the component's window, median over 20 runs each, with the search rounds taken.
// Beside it the bare cost of what every request has to wait for: starting the
// control panel on a desktop and seeing its dialog appear (polled every millisecond).
// The control panel is the one in the machine's system folder, or the tests' own
// stand-in when the build has none.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Audiomixer.h"
#include "Foundwindow.h"
#include "bench_support.h"
#include "kernel/current_profile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 20;

std::atomic<bool> g_answered{false};

LRESULT CALLBACK ResultWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == vz::panel::WM_SYSDEFAULT_SUCCESS || msg == vz::panel::WM_SYSDEFAULT_FAIL) {
    ReplyMessage(1);
    g_answered = true;
    return 1;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void PumpUntilAnswered() {
  while (!g_answered) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    ::usleep(200);
  }
}

// The control panel's own start: a process on a fresh desktop until its dialog shows.
double BareStartMs(const std::string& systemFolder, int run) {
  const std::string name = "Bench desktop " + std::to_string(run);
  HDESK desktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  HDESK home = GetThreadDesktop(GetCurrentThreadId());
  SetThreadDesktop(desktop);
  std::string line = systemFolder + "/rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,2";
  std::string desktopName = name;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = desktopName.data();
  PROCESS_INFORMATION process{};
  auto t0 = Clock::now();
  CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                 &process);
  while (!FindWindowA("#32770", nullptr) && Clock::now() - t0 < std::chrono::seconds(10))
    ::usleep(1000);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  TerminateProcess(process.hProcess, 0);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  SetThreadDesktop(home);
  CloseDesktop(desktop);
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  vz::bench::start_station();
  vz::machine::Profile profile = *vz::machine::current();
  profile.version.major = 5;
  profile.version.minor = 1;
  const std::string builtIn = profile.system_folder;
  if (::access((builtIn + "/rundll32.exe").c_str(), X_OK) != 0)
    profile.system_folder = VZ_FAKE_SYSTEM_FOLDER;
  vz::machine::set_current(profile);
  std::printf("control panel: %s/rundll32.exe\n", profile.system_folder.c_str());

  WNDCLASSA wc{};
  wc.lpfnWndProc = ResultWindow;
  wc.lpszClassName = "BenchSysDefault";
  RegisterClassA(&wc);
  HWND window =
      CreateWindowExA(0, "BenchSysDefault", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  auto* thread = vz::forms::NewThread<vz::panel::TFindWindow>();

  // On a thread of its own: a thread that has windows cannot change its desktop.
  std::vector<double> bare;
  std::thread([&] {
    for (int run = 0; run < kRuns; ++run) bare.push_back(BareStartMs(profile.system_folder, run));
  }).join();
  std::printf("bare start of the control panel until its dialog shows: median %.1f ms\n",
              Median(bare));

  for (bool set : {false, true}) {
    std::vector<double> ms, rounds;
    for (int run = 0; run < kRuns; ++run) {
      while (thread->FBusy) ::usleep(1000);
      g_answered = false;
      auto t0 = Clock::now();
      thread->FSetMode = set;
      thread->FOutDev = set ? 1 : -1;
      thread->FInDev = set ? 0 : -1;
      thread->FNotifyWnd = window;
      thread->FBusy = true;
      PumpUntilAnswered();
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      rounds.push_back(thread->FRoundsTaken);
    }
    std::printf(
        "%s: median %.1f ms from request to result (%.1f x the bare start, "
        "which includes up to 100 ms until the idle thread looks), median %.0f "
        "search rounds, at most %.0f\n",
        set ? "set " : "read", Median(ms), Median(ms) / Median(bare), Median(rounds),
        *std::max_element(rounds.begin(), rounds.end()));
  }
  thread->TerminateAndWaitFor();
  delete thread;
  DestroyWindow(window);
  return 0;
}
