// TAudioMixer: construction and the choice of path, the enumeration state, the
// forwarders to the path, and the utility window whose procedure raises the events.
#include "Audiomixer.h"

#include "Foundwindow.h"
#include "endpoint_path.h"
#include "mixer_path.h"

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
  FVistaMsg = RegisterWindowMessageA(kVistaMsgName);
  RegisterUtilWindowClass(&TAudioMixer::UtilWindowProc);
  FHandle =
      CreateWindowExA(0, kUtilWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // The path is chosen once; nothing below asks which one it is.
  FVistaMode = GetOsClass() == 3;
  if (FVistaMode) {
    auto path = std::make_unique<TEndpointPath>(FHandle, FVistaMsg);
    FEndpointPath = path.get();
    FPath = std::move(path);
  } else {
    auto path = std::make_unique<TMixerPath>(this, FHandle);
    FMixerPath = path.get();
    FPath = std::move(path);
  }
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
  FPath.reset();  // unloads the endpoint library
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
    if (Active() && OnPropertyChange) OnPropertyChange(this, lPara, wPara);
  } else if (msg.Msg == MM_MIXM_LINE_CHANGE) {
    if (FPath->RaisesLineChanges() && OnLineChange) OnLineChange(this, lPara, wPara);
  } else if (msg.Msg == MM_MIXM_CONTROL_CHANGE) {
    if (Active() && OnCtrlChange) OnCtrlChange(this, lPara, wPara);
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
  FReady = FPath->Enumerate();
}

bool TAudioMixer::ActiveMixer(const AnsiString& outName, const AnsiString& inName,
                              AnsiString& foundOut, AnsiString& foundIn, bool sameDevice) {
  CloseMixer();
  foundOut.clear();
  foundIn.clear();
  if (!FPath->SelectPair(outName, inName, foundOut, foundIn, sameDevice)) {
    foundOut.clear();
    foundIn.clear();
  }
  return Active();
}

void TAudioMixer::NorActiveMixer(int mixerId) {
  if (FMixerPath) FMixerPath->Open(mixerId);
}

bool TAudioMixer::FindControl(uint32_t controlId, int& dest, int& conn) const {
  const auto line = FPath->FindControl(controlId);
  if (!line) return false;
  dest = line->first;
  conn = line->second;
  return true;
}

bool TAudioMixer::GetVolume(int dest, int conn, int& left, int& right, int& mute, bool& noVolume,
                            bool& noMute) {
  const std::optional<TLineLevels> levels = FPath->Levels(dest, conn);
  if (!levels) return false;
  left = levels->Left.value_or(-1);
  right = levels->Right.value_or(-1);
  // Without a mute the endpoint path has always left the caller's value alone.
  if (levels->Mute || !FVistaMode) mute = levels->Mute.value_or(-1);
  noVolume = !levels->Left;
  noMute = !levels->Mute;
  return true;
}

bool TAudioMixer::SetVolume(int dest, int conn, int left, int right, int mute) {
  auto given = [](int value) { return value == -1 ? std::nullopt : std::optional<int>(value); };
  return FPath->SetLevels(dest, conn, {given(left), given(right), given(mute)});
}

int TAudioMixer::WaveOutDevNum() {
  return FPath->DeviceCount(0);
}

int TAudioMixer::WaveInDevNum() {
  return FPath->DeviceCount(1);
}

AnsiString TAudioMixer::WaveOutDevName(int index, bool shortName) {
  return FPath->DeviceName(0, index, shortName);
}

AnsiString TAudioMixer::WaveInDevName(int index, bool shortName) {
  return FPath->DeviceName(1, index, shortName);
}

}  // namespace vz::panel
