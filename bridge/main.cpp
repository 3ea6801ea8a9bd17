// Unit main: Dialbridge's hidden main window, TDialbridgeForm. This file builds the form
// (its diagnostics controls, the one-second CheckTalkingTimer and the message table),
// runs the start-up steps of FormCreate, answers the two attach messages in front of the
// framework's procedure, follows the handset list (DevicesChanged, a reader per handset),
// and ends the form. The client link, call tracker, key dispatch and panel link are the
// same form's methods in client_link.cpp, call_tracker.cpp, key_dispatch.cpp and
// panel_link.cpp.
#include "main.h"

namespace vz::bridge {

using namespace vz::forms;

TDialbridgeForm* DialbridgeForm = nullptr;

TDialbridgeForm::TDialbridgeForm(TComponent* AOwner) : TForm(AOwner, "TDialbridgeForm") {
  SetName("DialbridgeForm");
  SetCaption("DialbridgeForm");
  Label1 = new TLabel(this, this);
  Label1->SetCaption("From Skype");
  Memo1 = new TMemo(this, this);
  Label2 = new TLabel(this, this);
  Label2->SetCaption("Send To Skype");
  Memo2 = new TMemo(this, this);
  Label3 = new TLabel(this, this);
  Label3->SetCaption("Send To Device");
  Memo3 = new TMemo(this, this);
  Edit1 = new TEdit(this, this);
  Button1 = new TButton(this, this);
  Button1->SetCaption("Send To Skype");
  Button1->OnClick = Method(this, &TDialbridgeForm::Button1Click);
  PopupMenu1 = new TPopupMenu(this);
  Exit1 = new TMenuItem(this);
  Exit1->Caption = "&Exit";
  Exit1->OnClick = Method(this, &TDialbridgeForm::Exit1Click);
  PopupMenu1->Items()->Add(Exit1);
  CheckTalkingTimer = new TTimer(this);
  CheckTalkingTimer->SetInterval(1000);
  CheckTalkingTimer->OnTimer = Method(this, &TDialbridgeForm::CheckTalkingTimerTimer);
  RediscoverTimer = new TTimer(this);
  RediscoverTimer->SetEnabled(false);
  RediscoverTimer->OnTimer = Method(this, &TDialbridgeForm::RediscoverTimerTimer);

  SetMessageHandler(WM_COPYDATA, &TDialbridgeForm::WMCopyData);
  SetMessageHandler(WM_ENDSESSION, &TDialbridgeForm::WMEndSession);
  SetMessageHandler(WM_HANDSET_KEY, &TDialbridgeForm::WMHandsetKey);
  SetMessageHandler(WM_CALL_QUERY, &TDialbridgeForm::WMCallQuery);
  SetMessageHandler(WM_LINK_STATUS, &TDialbridgeForm::WMLinkStatus);

  OnCreate = Method(this, &TDialbridgeForm::FormCreate);
  OnDestroy = Method(this, &TDialbridgeForm::FormDestroy);
}

void TDialbridgeForm::FormCreate(TObject*) {
  // Hidden, off screen, and without a taskbar button on the application window.
  SetLeft(-5000);
  SetTop(-5000);
  if (Application) {
    HWND app = Application->Handle();
    SetWindowLongA(app, GWL_EXSTYLE, GetWindowLongA(app, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  }
  FMuted = false;
  FMsgClientDiscover = RegisterWindowMessageA("SkypeControlAPIDiscover");
  FMsgClientAttach = RegisterWindowMessageA("SkypeControlAPIAttach");
  MsgPanelDiscover = RegisterWindowMessageA("VEDEVIWiredUIDiscover");
  MsgPanelAttach = RegisterWindowMessageA("VEDEVIWiredUIAttach");
  FOldWndProc = reinterpret_cast<WNDPROC>(
      SetWindowLongA(Handle(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&FormWndProc)));
  HandsetState = handset::kStandby;
  // A machine that lacks a device service still runs the bridge, without handsets: the
  // binding error is reported and the start goes on.
  try {
    FDevice = new TUSBPhoneDevice();
  } catch (const QLSDKError&) {
    HandleException(this);
  }
  if (FDevice) FDevice->SetOnChange([this] { DevicesChanged(); });
  DevicesChanged();
  SendMessageA(HWND_BROADCAST, MsgPanelDiscover, reinterpret_cast<WPARAM>(Handle()), 0);
  CreateRingToneSetting();
  RingTone = 0;  // every run starts with ring tone 0; the key changes the stored value
}

void TDialbridgeForm::FormDestroy(TObject*) {
  if (!FDevice) return;
  FDevice->WriteIndicator(handset::kIndicationOff);
  delete FDevice;
  FDevice = nullptr;
}

// The two attach messages are answered here, in front of the framework's procedure.
LRESULT CALLBACK TDialbridgeForm::FormWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = dynamic_cast<TDialbridgeForm*>(TWinControl::FromHandle(hwnd));
  WNDPROC next = self && self->FOldWndProc ? self->FOldWndProc : StdWndProc;
  if (self && msg != 0) {
    try {
      if (msg == self->FMsgClientAttach)
        return self->ClientAttach(reinterpret_cast<HWND>(wParam), lParam);
      if (msg == MsgPanelAttach) return self->PanelAttach(reinterpret_cast<HWND>(wParam), lParam);
    } catch (...) {
      return 0;  // errors on messages from other processes are dropped
    }
  }
  return CallWindowProcA(next, hwnd, msg, wParam, lParam);
}

void TDialbridgeForm::DevicesChanged() {
  const unsigned count = FDevice ? FDevice->DeviceCount() : 0;
  if (count == 0) {
    Label1->SetCaption("0");
    SendMessageA(HWND_BROADCAST, FMsgClientDiscover, reinterpret_cast<WPARAM>(Handle()), 0);
    return;
  }
  Label1->SetCaption("1");
  DiscoverClient();
  // The broadcast handles messages sent meanwhile, and one of them (a session lock) may
  // have changed the list: go by what is listed now.
  for (unsigned i = 0; i < FDevice->DeviceCount(); ++i) {
    THidDevice* device = FDevice->Device(i);
    if (device->Reader()) continue;
    auto* reader = new TUSBPhoneDataReadThread();
    reader->SetOnKey([this](uint8_t code) { KeyArrived(code); });
    reader->SetKeyBudget(&FKeyBudget);
    device->AttachReader(reader);
  }
}

// Runs on a reader thread: only hands the code to the window thread.
void TDialbridgeForm::KeyArrived(uint8_t code) {
  PostMessageA(Handle(), WM_HANDSET_KEY, code, 0);
}

void TDialbridgeForm::CheckTalkingTimerTimer(TObject*) {
  UpdateStatusWord();
  PostPeriodicStatus();
  const uint8_t state = HandsetState;
  if (FDevice && FDevice->DeviceCount() != 0 &&
      (state == handset::kTalking || state == handset::kMuted || state == handset::kRinging))
    PostMessageA(Handle(), WM_CALL_QUERY, kQueryActiveCalls, 0);
}

void TDialbridgeForm::WMEndSession(TMessage& m) {
  if (FDevice) FDevice->WriteIndicator(handset::kIndicationOff);
  m.Result = 0;
}

void TDialbridgeForm::Exit1Click(TObject*) {
  Close();
}

void TDialbridgeForm::Button1Click(TObject*) {
  SendToClient(Edit1->Text());
}

}  // namespace vz::bridge
