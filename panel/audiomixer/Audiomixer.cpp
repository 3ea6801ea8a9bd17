// TAudioMixer: construction, the enumeration state, selecting the handset's pair on
// either path, and the utility window whose procedure raises the events.
#include "Audiomixer.h"

#include <cstring>
#include <vector>

#include "Foundwindow.h"
#include "mixer_tree.h"

namespace vz::panel {

namespace {

constexpr const char* kUtilWindowClass = "TPUtilWindow";

void RegisterUtilWindowClass(WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = kUtilWindowClass;
  RegisterClassA(&wc);  // fails harmlessly when another component registered it first
}

}  // namespace

TAudioMixer::TAudioMixer(TComponent* AOwner) : TComponent(AOwner) {
  FDll = nullptr;
  FVistaMsg = RegisterWindowMessageA(kVistaMsgName);
  FVistaMode = GetOsClass() == 3;
  if (FVistaMode) {
    LoadDll();
  } else {
    FreeDll();
  }
  RegisterUtilWindowClass(&TAudioMixer::UtilWindowProc);
  FHandle =
      CreateWindowExA(0, kUtilWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (FHandle) SetWindowLongPtrA(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TAudioMixer::~TAudioMixer() {
  // The thread sees the request within one search round or poll; while it finishes,
  // this thread keeps answering what it sends to the component's window.
  if (FFindWindow) {
    FFindWindow->TerminateAndWaitFor();
    forms::FreeAndNil(FFindWindow);
  }
  CloseMixer();
  if (FHandle) {
    SetWindowLongPtrA(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
    FHandle = nullptr;
  }
  FreeDll();
}

LRESULT CALLBACK TAudioMixer::UtilWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TAudioMixer*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  self->MixerCallBack(m);
  return m.Result;
}

void TAudioMixer::MixerCallBack(TMessage& msg) {
  const auto lPara = static_cast<uint32_t>(msg.LParam);
  const auto wPara = static_cast<uint32_t>(msg.WParam);
  if (msg.Msg == FVistaMsg) {
    if (FActive && OnPropertyChange) OnPropertyChange(this, lPara, wPara);
  } else if (msg.Msg == MM_MIXM_LINE_CHANGE) {
    if (FVistaMode && OnLineChange) OnLineChange(this, lPara, wPara);
  } else if (msg.Msg == MM_MIXM_CONTROL_CHANGE) {
    if (FActive && OnCtrlChange) OnCtrlChange(this, lPara, wPara);
  } else if (msg.Msg == WM_SYSDEFAULT_SUCCESS) {
    ReplyMessage(1);
    if (OnSysDefaultSuccess)
      OnSysDefaultSuccess(this, static_cast<int>(msg.WParam), static_cast<int>(msg.LParam));
  } else if (msg.Msg == WM_SYSDEFAULT_FAIL) {
    ReplyMessage(1);
    if (OnSysDefaultFail) OnSysDefaultFail(this);
  } else {
    msg.Result = DefWindowProcA(FHandle, msg.Msg, msg.WParam, msg.LParam);
  }
}

void TAudioMixer::Enum() {
  CloseMixer();
  if (!FVistaMode) {
    FReady = true;
    return;
  }
  FReady = epvdevenum ? epvdevenum() : false;
  if (FReady && epvInitDeviceNotification)
    epvInitDeviceNotification(FHandle, kEndpointDeviceChangeMsg, FVistaMsg,
                              kEndpointControlChangeMsg);
}

bool TAudioMixer::ActiveMixer(const AnsiString& outName, const AnsiString& inName,
                              AnsiString& foundOut, AnsiString& foundIn, bool sameDevice) {
  CloseMixer();
  foundOut.clear();
  foundIn.clear();
  if (FVistaMode) {
    if (FReady) VistaActiveMixerPair(outName, inName, foundOut, foundIn, sameDevice);
  } else {
    NorActiveMixerPair(outName, inName, foundOut, foundIn);
  }
  if (!FActive) {
    foundOut.clear();
    foundIn.clear();
  }
  return FActive;
}

namespace {

int MixerIdOf(UINT device, DWORD kind) {
  UINT id = 0;
  if (mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(device)), &id, kind) !=
      MMSYSERR_NOERROR)
    return -1;
  return static_cast<int>(id);
}

}  // namespace

// Every playback device whose name holds outName is paired with the first recording
// device on the same mixer whose name holds inName; the last such pair is the one
// kept. Only that pair's mixer is opened: opening the earlier ones would only close
// them again.
bool TAudioMixer::NorActiveMixerPair(const AnsiString& outName, const AnsiString& inName,
                                     AnsiString& foundOut, AnsiString& foundIn) {
  const int n = WaveOutDevNum();
  const int m = WaveInDevNum();
  std::vector<AnsiString> inNames(static_cast<size_t>(m));
  std::vector<int> inMixers(static_cast<size_t>(m), -2);  // -2: not asked yet
  for (int j = 0; j < m; ++j) inNames[j] = WaveInDevName(j, false);
  int pairMixer = -1;
  bool paired = false;
  for (int i = 0; i < n; ++i) {
    AnsiString outDevice = WaveOutDevName(i, false);
    if (outDevice.find(outName) == AnsiString::npos) continue;
    const int outMixer = MixerIdOf(static_cast<UINT>(i), MIXER_OBJECTF_WAVEOUT);
    for (int j = 0; j < m; ++j) {
      if (inNames[j].find(inName) == AnsiString::npos) continue;
      if (inMixers[j] == -2) inMixers[j] = MixerIdOf(static_cast<UINT>(j), MIXER_OBJECTF_WAVEIN);
      if (inMixers[j] != outMixer) continue;
      pairMixer = outMixer;
      paired = true;
      foundOut = outDevice;
      foundIn = inNames[j];
      break;
    }
  }
  if (paired) NorActiveMixer(pairMixer);
  return FActive;
}

bool TAudioMixer::VistaActiveMixerPair(const AnsiString& outName, const AnsiString& inName,
                                       AnsiString& foundOut, AnsiString& foundIn, bool sameDevice) {
  FRenderIndex = FCaptureIndex = -1;
  AnsiString renderTail;
  const int n = WaveOutDevNum();
  for (int i = 0; i < n; ++i) {
    AnsiString name = WaveOutDevName(i, false);
    if (const char* tail = VistaSearchDevName(name.c_str(), outName.c_str())) {
      FRenderIndex = i;
      renderTail = tail;
      foundOut = name;
      break;
    }
  }
  if (!(sameDevice && FRenderIndex < 0)) {
    const int m = WaveInDevNum();
    for (int j = 0; j < m; ++j) {
      AnsiString name = WaveInDevName(j, false);
      const char* tail = VistaSearchDevName(name.c_str(), inName.c_str());
      if (!tail || (sameDevice && renderTail != tail)) continue;
      FCaptureIndex = j;
      foundIn = name;
      break;
    }
  }
  if (!epvSlctDevFromList) return FActive;
  if (FRenderIndex >= 0 && epvSlctDevFromList(0, FRenderIndex) && FCaptureIndex >= 0 &&
      epvSlctDevFromList(1, FCaptureIndex)) {
    if (epvGetVolRange) {
      epvGetVolRange(0, &FMinDb[0], &FMaxDb[0], &FStepDb[0]);
      epvGetVolRange(1, &FMinDb[1], &FMaxDb[1], &FStepDb[1]);
    } else {
      FMinDb[0] = -127.0f;
      FMaxDb[0] = 0.0f;
      FMinDb[1] = 0.0f;
      FMaxDb[1] = 24.0f;
    }
    FActive = true;
  }
  return FActive;
}

void TAudioMixer::NorActiveMixer(int mixerId) {
  CloseMixer();
  if (mixerId < 0) return;
  HMIXER mixer = nullptr;
  if (mixerOpen(&mixer, static_cast<UINT>(mixerId), reinterpret_cast<DWORD_PTR>(FHandle), 0,
                CALLBACK_WINDOW) != MMSYSERR_NOERROR)
    return;
  FMixer = mixer;
  FActive = true;
  MIXERCAPSA caps;
  std::memset(&caps, 0, sizeof caps);
  // Without capabilities there is nothing to read: the tree stays empty and the mixer
  // is refused below.
  if (mixerGetDevCapsA(static_cast<UINT_PTR>(mixerId), &caps, sizeof caps) != MMSYSERR_NOERROR)
    caps.cDestinations = 0;
  FDestinations = new TMixerDestinations(this, FMixer, caps.cDestinations);
  // A device without both a playback and a recording destination is not accepted.
  if (FDestinations->Count() < 2) CloseMixer();
}

void TAudioMixer::CloseMixer() {
  if (FActive) {
    if (FMixer) mixerClose(FMixer);
    FMixer = nullptr;
    FActive = false;
  }
  forms::FreeAndNil(FDestinations);
}

namespace {

bool Holds(const TMixerControls& controls, uint32_t controlId) {
  for (int i = 0; i < controls.Count(); ++i)
    if (controls.Items(i).dwControlID == controlId) return true;
  return false;
}

}  // namespace

bool TAudioMixer::FindControl(uint32_t controlId, int& dest, int& conn) const {
  if (!FDestinations) return false;
  for (int d = 0; d < FDestinations->Count(); ++d) {
    const TMixerDestination& destination = FDestinations->Items(d);
    if (Holds(destination.Controls(), controlId)) {
      dest = d;
      conn = -1;
      return true;
    }
    const TMixerConnections& connections = destination.Connections();
    for (int c = 0; c < connections.Count(); ++c) {
      if (Holds(connections.Items(c).Controls(), controlId)) {
        dest = d;
        conn = c;
        return true;
      }
    }
  }
  return false;
}

}  // namespace vz::panel
