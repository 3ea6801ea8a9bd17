// One panel per session: the semaphore that tells a second start, the request it hands
// to the running panel, and the bridge the first start brings along.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Unit1.h"
#include "shellapi.h"
#include "vedazaze.h"

namespace vz::panel {

namespace {
constexpr UINT kRequestTimeoutMs = 3000;
constexpr DWORD kSecondStartPauseMs = 500;
constexpr int kCannotStart = 1;
constexpr size_t kPanelSuffixLength = 7;  // "_ui.exe" of the panel's file name
}  // namespace

bool CheckSingleInstance() {
  // Held for the life of the process; it goes with the process.
  HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 1, "Vedazaze Semaphore");
  const DWORD error = GetLastError();
  // Without a station there is no window, tray or device to work with.
  if (!semaphore && error == ERROR_NOT_READY) {
    std::fprintf(stderr,
                 "dialbridge_ui.exe: cannot start: %s (see VEDAZAZE_STATION, or vzctl start)\n",
                 VzStationError());
    std::exit(kCannotStart);
  }
  if (error != ERROR_ALREADY_EXISTS) return true;
  if (HWND app = FindWindowA("TApplication", kAppTitle)) {
    if (HWND form = static_cast<HWND>(GetPropA(app, kFormProperty))) {
      const UINT request = OnlyArgumentIs(kDestroySwitch) ? WM_INSTANCE_CLOSE : WM_INSTANCE_SHOW;
      DWORD_PTR ignored = 0;
      SendMessageTimeoutA(form, request, kRequestWParam, kRequestLParam, SMTO_ABORTIFHUNG,
                          kRequestTimeoutMs, &ignored);
    }
  }
  Sleep(kSecondStartPauseMs);
  return false;
}

std::string BridgePath(const std::string& panelPath) {
  const size_t keep =
      panelPath.size() > kPanelSuffixLength ? panelPath.size() - kPanelSuffixLength : 0;
  return panelPath.substr(0, keep) + ".exe";
}

void StartBridge() {
  char own[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, own, sizeof own);
  if (n == 0 || n >= sizeof own) return;
  const std::string bridge = BridgePath(own);
  ShellExecuteA(vz::forms::Application ? vz::forms::Application->Handle() : nullptr, "open",
                bridge.c_str(), nullptr, "", SW_SHOW);
}

}  // namespace vz::panel
