// Dialbridge: one hidden window that links the handsets, the softphone client and the
// panel. One copy per session; a second start ends at once with exit code 1. A start
// that fails says why in one line on standard error and ends with exit code 1 too.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "main.h"
#include "vedazaze.h"

namespace {

constexpr int kCannotStart = 1;

[[noreturn]] void CannotStart(const std::string& why) {
  std::fprintf(stderr, "dialbridge.exe: %s\n", why.c_str());
  std::exit(kCannotStart);
}

// The semaphore stays open for the life of the process; it goes with the process.
void EnsureSingleInstance() {
  HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, "QXN_PCSKYPE");
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) CannotStart("another copy already runs in this session");
  // Without a station there is no window, message or device to work with.
  if (!semaphore && error == ERROR_NOT_READY)
    CannotStart(std::string("cannot start: ") + VzStationError() +
                " (see VEDAZAZE_STATION, or vzctl start)");
}

}  // namespace

int main() {
  EnsureSingleInstance();
  try {
    vz::forms::TApplication application;
    application.Initialize();
    application.ShowMainForm = false;
    application.CreateForm(vz::bridge::DialbridgeForm);
    application.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dialbridge.exe: cannot start: %s\n", e.what());
    return kCannotStart;
  }
  return 0;
}
