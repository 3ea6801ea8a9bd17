// Reading or setting the Windows default playback and recording devices. The
// endpoint path only reads the defaults from the library's tables; the mixer path
// hands the request to the automation thread, which drives the Sound control panel.
#include <system_error>

#include "Audiomixer.h"
#include "Foundwindow.h"

namespace vz::panel {

void TAudioMixer::SendToSelf(UINT msg, WPARAM wParam, LPARAM lParam) {
  SendMessageA(FHandle, msg, wParam, lParam);
}

void TAudioMixer::VistaSysDefaultAudio(bool set) {
  if (set || !RenderDevList || !CaptureDevList) {
    SendToSelf(WM_SYSDEFAULT_FAIL, 0, 0);
    return;
  }
  auto firstDefault = [](const epv::EndpointEntry* list, int count) {
    for (int i = 0; i < count; ++i)
      if (list[i].isDefault) return i;
    return -1;
  };
  const int outDev = firstDefault(RenderDevList, WaveOutDevNum());
  const int inDev = firstDefault(CaptureDevList, WaveInDevNum());
  if (outDev >= 0 && inDev >= 0) {
    SendToSelf(WM_SYSDEFAULT_SUCCESS, static_cast<WPARAM>(outDev), static_cast<LPARAM>(inDev));
  } else {
    SendToSelf(WM_SYSDEFAULT_FAIL, 0, 0);
  }
}

void TAudioMixer::SysDefaultAudio(bool set, int outDev, int inDev) {
  if (FVistaMode) {
    VistaSysDefaultAudio(set);
    return;
  }
  if (!FFindWindow) {
    try {
      FFindWindow = forms::NewThread<TFindWindow>();
    } catch (const std::system_error&) {
      FFindWindow = nullptr;
    }
    if (!FFindWindow) {
      if (OnSysDefaultFail) OnSysDefaultFail(this);
      return;
    }
  }
  if (FFindWindow->FBusy.load()) return;  // a request runs: this one is dropped
  FFindWindow->FSetMode = set;
  FFindWindow->FInDev = set ? inDev : -1;
  FFindWindow->FOutDev = set ? outDev : -1;
  FFindWindow->FNotifyWnd = FHandle;
  FFindWindow->FBusy.store(true);
}

}  // namespace vz::panel
