// SysDefaultAudio on the mixer path, read and set: from the request to the event the
// component raises (OnSysDefaultSuccess or OnSysDefaultFail), median over 20 runs
// each, with the search rounds taken, over the station's own sound devices.
// Beside it the bare cost of what every request has to wait for: starting the
// control panel on a desktop and seeing its dialog appear (polled every millisecond).
// The control panel is the one in the machine's system folder, or the tests' own
// stand-in when the build has none.
#include <unistd.h>

#include <thread>

#include "Audiomixer.h"
#include "Foundwindow.h"
#include "bench_support.h"
#include "kernel/current_profile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 20;

// Handles this thread's messages until `done` holds (the events run in here).
void PumpUntil(const bool& done) {
  while (!done) {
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
  vz::machine::set_current(profile);
  std::printf("control panel: %s/rundll32.exe\n", profile.system_folder.c_str());

  vz::panel::TAudioMixer mixer(nullptr);
  bool answered = false;
  int failures = 0;
  mixer.OnSysDefaultSuccess = [&](vz::panel::TObject*, int, int) { answered = true; };
  mixer.OnSysDefaultFail = [&](vz::panel::TObject*) {
    answered = true;
    ++failures;
  };

  // On a thread of its own: a thread that has windows cannot change its desktop.
  std::vector<double> bare;
  std::thread([&] {
    for (int run = 0; run < kRuns; ++run) bare.push_back(BareStartMs(profile.system_folder, run));
  }).join();
  std::printf("bare start of the control panel until its dialog shows: median %.1f ms\n",
              Median(bare));

  for (bool set : {false, true}) {
    std::vector<double> ms, rounds;
    failures = 0;
    for (int run = 0; run < kRuns; ++run) {
      // The thread clears its busy flag just after the event of the previous run.
      while (mixer.FFindWindow && mixer.FFindWindow->FBusy) ::usleep(1000);
      answered = false;
      auto t0 = Clock::now();
      mixer.SysDefaultAudio(set, 1, 0);
      PumpUntil(answered);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      rounds.push_back(mixer.FFindWindow ? mixer.FFindWindow->FRoundsTaken.load() : 0);
    }
    std::printf(
        "%s: median %.1f ms from SysDefaultAudio to its event (%.1f x the bare start, "
        "which includes up to 100 ms until the idle thread looks), median %.0f "
        "search rounds, at most %.0f, %d failures\n",
        set ? "set " : "read", Median(ms), Median(ms) / Median(bare), Median(rounds),
        *std::max_element(rounds.begin(), rounds.end()), failures);
  }
  return 0;
}
