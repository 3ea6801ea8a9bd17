// Unit Unit1: Dialpanel's window, TForm1. This file builds the form (its controls, tray
// icon, menu and four timers), runs its construction steps and FormCreate, holds the
// message table and the window and tray handlers. The bridge link, the volume group and
// the client's sound devices are the same form's methods in bridge_link.cpp, volume.cpp
// and skype_devices.cpp.
#include "Unit1.h"

#include <cstring>

#include "vedazaze/copydata_text.h"

namespace vz::panel {

using namespace vz::forms;

// Null until the panel's startup assigns it; nothing in this file sets it.
TForm1* Form1 = nullptr;
// The constructor reads this (empty starts the bridge), and so does FormCreate through
// OnlyArgumentIs, so it must be filled before TForm1 is built.
std::vector<std::string> ParamStr;

namespace {

// Used both for the window's bounds and for the page control, which fills the whole window.
constexpr int kClientWidth = 488;
constexpr int kClientHeight = 295;
// The station has no screen; the window is centred on the usual 1024 x 768 one.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Sets the component name, and for a nonzero id stores it as the window's control id through
// GWL_ID; with id 0 the control keeps the id it already has. It returns the control so creating
// and naming fit in one expression.
template <typename T>
T* Named(T* control, const char* name, int id = 0) {
  control->SetName(name);
  if (id) SetWindowLongA(control->Handle(), GWL_ID, id);
  return control;
}

// The caption given here is a first one: ApplyCaptions later replaces it for Setup, About and Exit
// with their accelerator forms, and leaves the "-" separator alone.
TMenuItem* MenuItem(TComponent* owner, const char* name, const char* caption) {
  auto* item = new TMenuItem(owner);
  item->SetName(name);
  item->Caption = caption;
  return item;
}

}  // namespace

// Two or more arguments give false even when the first one matches, and so does an empty list.
bool OnlyArgumentIs(const char* word) {
  return ParamStr.size() == 1 && ParamStr[0] == word;
}

// BuildControls runs first because every later step goes through the control pointers it sets: the
// tray icon, the mixer, the track bars and the captions.
TForm1::TForm1(TComponent* AOwner) : TForm(AOwner, "TForm1") {
  SetName("Form1");
  BuildControls();
  SetUpSkypeLists();

  // 1. The fields, the three registered messages, the mute word.
  FMsgDeviceChange = RegisterWindowMessageA("winmm_devicechange");
  FMsgDiscover = RegisterWindowMessageA("VEDEVIWiredUIDiscover");
  FMsgAttach = RegisterWindowMessageA("VEDEVIWiredUIAttach");
  GetCursorPos(&FMenuPos);
  MuteWord = 0;
  // 2. Which Windows this is, and the name that marks the handset's devices.
  FIsXp = GetOsClass() == 2;
  FNameFilter = "USB";
  // 3. Without arguments the panel brings the bridge along.
  if (ParamStr.empty()) StartBridge();
  // 4. to 6.
  ApplyCaptions();
  // All three start empty before RestoreChoices runs.
  FChoiceOut = FChoiceIn = FChoiceRing = "";
  RestoreChoices();
  // Index 0 is the first image added, the transparent mark. BuildControls already chose it, so
  // this call changes nothing, because SetTrayIcon skips an equal index.
  SetTrayIcon(0);
  TrayIconSts->RestoreOn = imNone;
  // 7. to 9.
  AudioMixerUsb->Enum();
  GetCursorPos(&FMenuPos);
  suiTrackBarVolOut->SetPosition(0);
  suiTrackBarVolOut->SetEnabled(true);
  // SetRange replaces the 0xFFFF maximum set in BuildControls. The speaker bar stops at 0xC000
  // (49152), three quarters of the mixer's 0 to 65535 scale, while the microphone bar spans all of
  // it.
  suiTrackBarVolOut->SetRange(0, 0xC000);
  suiTrackBarVolIn->SetPosition(0);
  suiTrackBarVolIn->SetEnabled(true);
  suiTrackBarVolIn->SetRange(0, 0xFFFF);
  // 10. Both groups start enabled, so both take their disabling path now.
  SetVolumeGroup(false);
  SetSkypeGroup(false);
  // 11. and 12.
  suiPageControl1->SetActivePageIndex(0);
  Announce();

  OnCreate = Method(this, &TForm1::FormCreate);
  OnDestroy = Method(this, &TForm1::FormDestroy);
  OnClose = Method(this, &TForm1::FormClose);
}

// What the form description holds: the controls, their places, first captions and events.
void TForm1::BuildControls() {
  // This style gives only a caption and a system menu, with no sizing border and no minimise or
  // maximise boxes. The window is centred: left = (1024 - 488) / 2 = 268, and top = (768 - 295) /
  // 2 = 236, since integer division drops the half.
  SetWindowLongA(Handle(), GWL_STYLE, WS_CAPTION | WS_SYSMENU);
  SetBounds((kScreenWidth - kClientWidth) / 2, (kScreenHeight - kClientHeight) / 2, kClientWidth,
            kClientHeight);

  suiPageControl1 = Named(new TPageControl(this, this), "suiPageControl1", kIdPageControl);
  suiPageControl1->SetBounds(0, 0, kClientWidth, kClientHeight);
  suiTabSheetAudio =
      Named(new TTabSheet(this, suiPageControl1), "suiTabSheetAudio", kIdTabSheetAudio);
  suiTabSheetAbout =
      Named(new TTabSheet(this, suiPageControl1), "suiTabSheetAbout", kIdTabSheetAbout);
  // The About tab stays disabled, yet ItemAboutClick still selects it by index.
  suiTabSheetAbout->SetEnabled(false);
  suiPageControl1->OnChange = Method(this, &TForm1::suiPageControl1Change);

  suiGroupBoxVol = Named(new TGroupBox(this, suiTabSheetAudio), "suiGroupBoxVol", kIdGroupBoxVol);
  suiGroupBoxVol->SetBounds(8, 8, 468, 96);
  LabelVolOut = Named(new TLabel(this, suiGroupBoxVol), "LabelVolOut", kIdLabelVolOut);
  suiTrackBarVolOut =
      Named(new TTrackBar(this, suiGroupBoxVol), "suiTrackBarVolOut", kIdTrackBarVolOut);
  suiCheckBoxVolOut =
      Named(new TCheckBox(this, suiGroupBoxVol), "suiCheckBoxVolOut", kIdCheckBoxVolOut);
  LabelVolIn = Named(new TLabel(this, suiGroupBoxVol), "LabelVolIn", kIdLabelVolIn);
  suiTrackBarVolIn =
      Named(new TTrackBar(this, suiGroupBoxVol), "suiTrackBarVolIn", kIdTrackBarVolIn);
  suiCheckBoxVolIn =
      Named(new TCheckBox(this, suiGroupBoxVol), "suiCheckBoxVolIn", kIdCheckBoxVolIn);
  // A page step of 4096 divides the full 0 to 65535 scale into 16 steps, with a tick mark at each
  // one. A line step of 1 moves a single unit.
  for (TTrackBar* bar : {suiTrackBarVolOut, suiTrackBarVolIn}) {
    bar->SetMax(0xFFFF);
    bar->SetPageSize(4096);
    bar->SetLineSize(1);
    bar->SetFrequency(4096);
  }
  suiCheckBoxVolOut->SetCaption("Mute");
  suiCheckBoxVolIn->SetCaption("Mute");
  // The mute box and its bar share one handler, so a slider move and a mute click take the same
  // write path.
  suiTrackBarVolOut->OnChange = Method(this, &TForm1::suiTrackBarVolOutChange);
  suiCheckBoxVolOut->OnClick = Method(this, &TForm1::suiTrackBarVolOutChange);
  suiTrackBarVolIn->OnChange = Method(this, &TForm1::suiTrackBarVolInChange);
  suiCheckBoxVolIn->OnClick = Method(this, &TForm1::suiTrackBarVolInChange);

  suiGroupBoxSkype =
      Named(new TGroupBox(this, suiTabSheetAudio), "suiGroupBoxSkype", kIdGroupBoxSkype);
  suiGroupBoxSkype->SetBounds(8, 112, 468, 120);
  LabelSkypeOut = Named(new TLabel(this, suiGroupBoxSkype), "LabelSkypeOut", kIdLabelSkypeOut);
  suiComboBoxSkypeOut =
      Named(new TComboBox(this, suiGroupBoxSkype), "suiComboBoxSkypeOut", kIdComboBoxSkypeOut);
  LabelSkypeIn = Named(new TLabel(this, suiGroupBoxSkype), "LabelSkypeIn", kIdLabelSkypeIn);
  suiComboBoxSkypeIn =
      Named(new TComboBox(this, suiGroupBoxSkype), "suiComboBoxSkypeIn", kIdComboBoxSkypeIn);
  LabelSkypeRing = Named(new TLabel(this, suiGroupBoxSkype), "LabelSkypeRing", kIdLabelSkypeRing);
  suiComboBoxSkypeRing =
      Named(new TComboBox(this, suiGroupBoxSkype), "suiComboBoxSkypeRing", kIdComboBoxSkypeRing);
  // One handler serves all three lists, so inside it only the sender tells them apart.
  for (TComboBox* list : {suiComboBoxSkypeOut, suiComboBoxSkypeIn, suiComboBoxSkypeRing})
    list->OnChange = Method(this, &TForm1::suiComboBoxSkypeOutChange);

  LabelSysAudioOut =
      Named(new TLabel(this, suiTabSheetAudio), "LabelSysAudioOut", kIdLabelSysAudioOut);
  suiButtonSysAudioOut =
      Named(new TButton(this, suiTabSheetAudio), "suiButtonSysAudioOut", kIdButtonSysAudioOut);
  suiButtonSysAudioOut->SetCaption("Setup");
  suiButtonSysAudioOut->OnClick = Method(this, &TForm1::suiButtonSysAudioOutClick);

  // This button's parent is the form, not a tab, which puts it over the tab strip's right end. It
  // starts disabled, and suiPageControl1Change shows it only on the first page.
  suiButtonDefault = Named(new TButton(this, this), "suiButtonDefault", kIdButtonDefault);
  suiButtonDefault->SetBounds(400, 2, 80, 20);
  suiButtonDefault->SetEnabled(false);
  suiButtonDefault->OnClick = Method(this, &TForm1::suiButtonDefaultClick);

  // The order of the images fixes the indices SetTrayIcon uses: 0 for the transparent mark and 1
  // for the mark on red.
  ImageListTrayIcon = new TImageList(this, 32, 32);
  ImageListTrayIcon->SetName("ImageListTrayIcon");
  ImageListTrayIcon->Add("light mark, transparent");
  ImageListTrayIcon->Add("light mark on red");

  suiPopupMenuTrayIcon = new TPopupMenu(this);
  suiPopupMenuTrayIcon->SetName("suiPopupMenuTrayIcon");
  // With AutoPopup off and PopupMenuOn set to imNone, the menu opens only from TimerMouseUpTimer.
  suiPopupMenuTrayIcon->AutoPopup = false;
  ItemSetup = MenuItem(this, "ItemSetup", "Setup");
  ItemAbout = MenuItem(this, "ItemAbout", "About");
  ItemBar1 = MenuItem(this, "ItemBar1", "-");
  ItemExit = MenuItem(this, "ItemExit", "Exit");
  for (TMenuItem* item : {ItemSetup, ItemAbout, ItemBar1, ItemExit})
    suiPopupMenuTrayIcon->Items()->Add(item);
  ItemSetup->OnClick = Method(this, &TForm1::ItemSetupClick);
  ItemAbout->OnClick = Method(this, &TForm1::ItemAboutClick);
  ItemExit->OnClick = Method(this, &TForm1::ItemExitClick);
  suiPopupMenuTrayIcon->OnPopup = Method(this, &TForm1::suiPopupMenuTrayIconPopup);

  TrayIconSts = new TTrayIcon(this);
  TrayIconSts->SetName("TrayIconSts");
  TrayIconSts->SetIcons(ImageListTrayIcon);
  TrayIconSts->RestoreOn = imNone;
  TrayIconSts->PopupMenuOn = imNone;
  TrayIconSts->PopupMenu = suiPopupMenuTrayIcon;
  TrayIconSts->OnMinimize = Method(this, &TForm1::TrayIconStsMinimize);
  TrayIconSts->OnRestore = Method(this, &TForm1::TrayIconStsRestore);
  TrayIconSts->OnMouseUp = Method(this, &TForm1::TrayIconStsMouseUp);
  TrayIconSts->SetIconIndex(0);
  TrayIconSts->SetVisible(true);

  AudioMixerUsb = new TAudioMixer(this);
  AudioMixerUsb->SetName("AudioMixerUsb");
  AudioMixerUsb->OnLineChange = Method(this, &TForm1::AudioMixerUsbLineChange);
  AudioMixerUsb->OnCtrlChange = Method(this, &TForm1::AudioMixerUsbCtrlChange);
  AudioMixerUsb->OnPropertyChange = Method(this, &TForm1::AudioMixerUsbPropertyChange);

  // Each timer gets its interval, starting state and handler in one place.
  auto timer = [this](const char* name, UINT interval, bool enabled,
                      void (TForm1::*handler)(TObject*)) {
    auto* t = new TTimer(this);
    t->SetName(name);
    t->SetInterval(interval);
    t->SetEnabled(enabled);
    t->OnTimer = Method(this, handler);
    return t;
  };
  // Only the 3 s driver check runs from the start. The other three stay off until something
  // restarts them, and each of those disables itself when it fires.
  TimerDrvCheck = timer("TimerDrvCheck", 3000, true, &TForm1::TimerDrvCheckTimer);
  TimerDevChg = timer("TimerDevChg", 1000, false, &TForm1::TimerDevChgTimer);
  TimerKeyRepeat = timer("TimerKeyRepeat", 300, false, &TForm1::TimerKeyRepeatTimer);
  TimerMouseUp = timer("TimerMouseUp", 500, false, &TForm1::TimerMouseUpTimer);
}

void TForm1::ApplyCaptions() {
  SetCaption("");
  suiTabSheetAudio->SetCaption("Setup");
  suiTabSheetAbout->SetCaption("About");
  suiGroupBoxVol->SetCaption("USB Phone");
  LabelVolOut->SetCaption("Speaker Volume:");
  LabelVolIn->SetCaption("Mic. Volume:");
  suiGroupBoxSkype->SetCaption("Skype Sound Device");
  LabelSkypeOut->SetCaption("Output:");
  LabelSkypeIn->SetCaption("Input:");
  LabelSkypeRing->SetCaption("Ringing:");
  LabelSysAudioOut->SetCaption("Windows default sound device:");
  suiButtonDefault->SetCaption("Default");
  ItemSetup->Caption = "&Setup";
  ItemAbout->Caption = "&About";
  ItemExit->Caption = "E&xit";
  TrayIconSts->SetHint("");
}

void TForm1::FormCreate(TObject*) {
  // The form's handle is stored as a property of the application window under kFormProperty, and
  // FormDestroy removes it.
  if (Application) SetPropA(Application->Handle(), kFormProperty, Handle());
  FSearchMode = false;
  if (OnlyArgumentIs(kSearchSwitch)) {
    FSearchMode = true;
  } else if (OnlyArgumentIs(kDestroySwitch)) {
    if (Application) Application->Terminate();
  }
}

void TForm1::FormDestroy(TObject*) {
  // The choices are handled before Detach, and the property goes last.
  ChoicesHook();
  Detach();
  if (Application) RemovePropA(Application->Handle(), kFormProperty);
}

void TForm1::FormClose(TObject*, TCloseAction& Action) {
  // Unless Exit or a genuine close request set FExiting, closing only sends the window to the
  // tray: caNone cancels the close.
  if (FExiting) return;
  TrayIconSts->Minimize();
  Action = caNone;
}

namespace {
// ReplyMessage releases a thread blocked in SendMessage at once, and Result carries the same 1
// back along Dispatch's own return.
void Reply(TMessage& m) {
  m.Result = 1;
  ReplyMessage(1);
}
}  // namespace

// Registered messages get their numbers only at run time, so they cannot be case labels and are
// compared first.
void TForm1::Dispatch(TMessage& m) {
  if (m.Msg == FMsgDeviceChange) {
    EnumDevices();
    // The devices are listed now, and the 1 s timer is restarted for one full refresh once the
    // changes settle.
    TimerDevChg->Restart();
    Reply(m);
    return;
  }
  if (m.Msg == FMsgDiscover) {
    DiscoveryArrived(reinterpret_cast<HWND>(m.WParam));
    Reply(m);
    return;
  }
  // Answered with 1 and otherwise ignored.
  if (m.Msg == FMsgAttach) {
    Reply(m);
    return;
  }
  switch (m.Msg) {
    case vz::bridge::WM_LINK_STATUS:
      StatusArrived(m);
      return;
    case WM_INSTANCE_CLOSE:
    case WM_INSTANCE_SHOW:
      InstanceRequest(m);
      return;
    case WM_COPYDATA:
      WMCopyData(m);
      return;
  }
  TForm::Dispatch(m);
}

void TForm1::InstanceRequest(TMessage& m) {
  // Both values must match exactly. Any other request still gets its reply of 1 but does nothing.
  const bool genuine = m.WParam == kRequestWParam && m.LParam == kRequestLParam;
  if (genuine && m.Msg == WM_INSTANCE_CLOSE) {
    FExiting = true;
    Close();
  } else if (genuine) {
    ShowPanel();
  }
  Reply(m);
}

// A reply from the client, forwarded by the bridge. Only the bridge the panel linked to
// is listened to: another window's text would move the retry counters.
void TForm1::WMCopyData(TMessage& m) {
  const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(m.LParam);
  const HWND sender = reinterpret_cast<HWND>(m.WParam);
  // An empty or missing block, no linked bridge, or another sender all go to the base handling,
  // unanswered.
  if (!block || block->cbData == 0 || !block->lpData || !FBridgeWndCopy ||
      sender != FBridgeWndCopy) {
    TForm::Dispatch(m);
    return;
  }
  const std::string reply = copydata_text(block);
  // A text that holds several words (a device named "AUDIO_OUT 2") counts for the first
  // of input, output and ringing.
  for (TSkypeList* list : {&FSkypeIn, &FSkypeOut, &FSkypeRing}) {
    // The word plus a space may appear anywhere in the text, not only at its start. The lists are
    // tried as input, output, ringing, which is not the order SkypeLists() uses.
    const std::string prefix = std::string(list->Word) + " ";
    if (reply.find(prefix) == std::string::npos) continue;
    CheckReply(reply, prefix, *list);
    Reply(m);
    return;
  }
  // A text naming none of the three words falls through without a reply.
  TForm::Dispatch(m);
}

void TForm1::SetTrayIcon(int index) {
  if (TrayIconSts->IconIndex() != index) TrayIconSts->SetIconIndex(index);
}

void TForm1::UpdateTrayIcon() {
  // Index 1, the red mark, while the status word's high byte is nonzero.
  SetTrayIcon(HandsetPresent() ? 1 : 0);
}

// Brings the settings window up the way a restore from the tray does.
void TForm1::ShowPanel() {
  TrayIconSts->Restore();
}

// When the window is already in front, this returns at once, without ShowWindow. Otherwise the two
// threads' input is attached only for the SetForegroundWindow call, then detached. The result is
// that call's, and ShowWindow runs in both branches, restoring a minimised window.
bool TForm1::BringToFront(HWND window) {
  const HWND foreground = GetForegroundWindow();
  if (foreground == window) return true;
  const DWORD from = GetWindowThreadProcessId(foreground, nullptr);
  const DWORD to = GetWindowThreadProcessId(window, nullptr);
  bool done;
  if (from != to) {
    AttachThreadInput(from, to, TRUE);
    done = SetForegroundWindow(window);
    AttachThreadInput(from, to, FALSE);
  } else {
    done = SetForegroundWindow(window);
  }
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  return done;
}

void TForm1::suiPageControl1Change(TObject*) {
  suiButtonDefault->SetVisible(suiPageControl1->ActivePageIndex() == 0);
}

void TForm1::TrayIconStsRestore(TObject*) {
  if (!Visible()) Show();
  // The flag is raised before the output, input and ringing queries go out.
  FReapplyPending = true;
  QueryAudioOut();
  QueryAudioIn();
  QueryRinger();
  BringToFront(Handle());
}

void TForm1::TrayIconStsMinimize(TObject*) {
  Hide();
  // Going back to page 0 means an About page opened from the menu does not persist into the next
  // restore.
  suiPageControl1->SetActivePageIndex(0);
}

// A click on the icon opens the menu where it happened, once the click is over.
void TForm1::TrayIconStsMouseUp(TObject*, TMouseButton Button, int, int) {
  // The middle button is ignored. The position is taken at mouse-up, and restarting the timer
  // means repeated clicks open one menu, 500 ms after the last.
  if (Button != mbLeft && Button != mbRight) return;
  GetCursorPos(&FMenuPos);
  TimerMouseUp->Restart();
}

void TForm1::TimerMouseUpTimer(TObject*) {
  TimerMouseUp->SetEnabled(false);
  if (TrayIconSts->PopupMenu) TrayIconSts->PopupMenu->Popup(FMenuPos.x, FMenuPos.y);
}

void TForm1::suiPopupMenuTrayIconPopup(TObject*) {
  // The window is brought to the foreground before the popup opens.
  SetForegroundWindow(Handle());
}

void TForm1::ItemSetupClick(TObject*) {
  ShowPanel();
}

void TForm1::ItemAboutClick(TObject*) {
  // The About page is selected before the window is shown, so it comes up on that page.
  suiPageControl1->SetActivePageIndex(1);
  ShowPanel();
}

void TForm1::ItemExitClick(TObject*) {
  // Setting this first lets FormClose allow the close instead of minimising.
  FExiting = true;
  Close();
}

void TForm1::EnumDevices() {
  AudioMixerUsb->Enum();
}

bool TForm1::MixerActive() const {
  return AudioMixerUsb->Active();
}

// A sound device came or went: one refresh once the changes have settled.
void TForm1::AudioMixerUsbLineChange(TObject*, uint32_t, uint32_t) {
  // A burst of changes keeps pushing the timer back, so one refresh runs 1 s after the last
  // change.
  TimerDevChg->Restart();
}

void TForm1::TimerDevChgTimer(TObject*) {
  // This is a one-shot: it stops itself, lists the devices, reopens the handset's mixer with
  // refill, then queries input, output and ringing.
  TimerDevChg->SetEnabled(false);
  EnumDevices();
  OpenHandsetMixer(true);
  QueryAudioIn();
  QueryAudioOut();
  QueryRinger();
}

}  // namespace vz::panel
