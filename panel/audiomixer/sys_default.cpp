// Reading or setting the Windows default playback and recording devices. A path that
// knows them (the endpoint path, from the library's tables) only reads them; otherwise
// the request goes to the automation thread, which drives the Sound control panel.
#include <system_error>

#include "Audiomixer.h"
#include "Foundwindow.h"

namespace vz::panel {

void TAudioMixer::SendToSelf(UINT msg, WPARAM wParam, LPARAM lParam) {
  SendMessageA(FHandle, msg, wParam, lParam);
}

void TAudioMixer::SysDefaultAudio(bool set, int outDev, int inDev) {
  if (FPath->KnowsDefaults()) {
    const auto defaults = set ? std::nullopt : FPath->Defaults();  // it cannot set them
    if (defaults)
      SendToSelf(WM_SYSDEFAULT_SUCCESS, static_cast<WPARAM>(defaults->first),
                 static_cast<LPARAM>(defaults->second));
    else
      SendToSelf(WM_SYSDEFAULT_FAIL, 0, 0);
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
