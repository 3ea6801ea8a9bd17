// The panel's side of the link with the bridge: the announce, the bridge's discovery and
// status messages, the watchdog, the mute word, the commands for the client, the detach.
#include "Unit1.h"
#include "vedazaze/copydata_text.h"

namespace vz::panel {

using vz::bridge::kAttachAvailable;
using vz::bridge::kAttachSuccess;
using vz::bridge::kPeriodicStatus;
using vz::bridge::WM_LINK_STATUS;

uint32_t MuteWord = 0;

namespace {
constexpr UINT kSendTimeoutMs = 500;
constexpr uint32_t kStatusValueCleared = 0xFF00;  // bits the panel does not keep
}  // namespace

// Sends that could block give up on a hung receiver, and none is made while the panel
// is itself answering another thread's send.
LRESULT TForm1::SendToWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (BOOL inside = InSendMessage()) return inside;
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
  return static_cast<LRESULT>(result);
}

void TForm1::Announce() {
  SendToWindow(HWND_BROADCAST, FMsgAttach, reinterpret_cast<WPARAM>(Handle()), kAttachAvailable);
}

void TForm1::DiscoveryArrived(HWND bridge) {
  const HWND old = FBridgeWnd;
  FBridgeWnd = FBridgeWndCopy = bridge;
  FSearchMode = false;
  TimerDrvCheck->Restart();
  const WPARAM self = reinterpret_cast<WPARAM>(Handle());
  if (old) PostMessageA(old, FMsgAttach, self, kAttachSuccess);
  if (FBridgeWnd) PostMessageA(FBridgeWnd, FMsgAttach, self, kAttachSuccess);
  PostMuteStatus();
}

void TForm1::StatusArrived(TMessage& m) {
  FBridgeWnd = FBridgeWndCopy;
  m.Result = 1;
  ReplyMessage(1);
  TimerDrvCheck->Restart();
  FStatusValue = static_cast<uint32_t>(m.LParam) & ~kStatusValueCleared;
  FStatusWord = static_cast<uint32_t>(m.WParam);
  const uint8_t code = FStatusValue & 0xFF;
  if (code != kPeriodicStatus) {
    if (HandsetPresent()) {
      KeyStatus(code);
    } else {
      EndKeyRepeat();  // the key reported without a handset is not held any more
    }
    return;
  }
  PostMuteStatus();
  ReapplyChoices();
  SetVolumeGroup(HandsetPresent());
  SetSkypeGroup(ClientAttached());
  const bool usable = HandsetPresent() && ClientAttached() && MixerActive();
  if (suiButtonDefault->Enabled() != usable) suiButtonDefault->SetEnabled(usable);
  UpdateTrayIcon();
}

void TForm1::TimerDrvCheckTimer(TObject*) {
  FBridgeWnd = nullptr;  // the copy stays: the bridge's next status links again
  EndKeyRepeat();
  SetVolumeGroup(false);
  SetSkypeGroup(false);
  suiButtonDefault->SetEnabled(false);
  TimerDrvCheck->SetEnabled(false);
  SetTrayIcon(0);
  if (FSearchMode) {
    FExiting = true;
    Close();
  }
}

void TForm1::Detach() {
  if (FBridgeWnd) SendToWindow(FBridgeWnd, FMsgAttach, 0, kAttachSuccess);
}

void TForm1::PostMuteStatus() {
  MuteWord = (MuteWord & ~1u) | (suiCheckBoxVolIn->Checked() ? 1u : 0u);
  if (FBridgeWnd) PostMessageA(FBridgeWnd, WM_LINK_STATUS, MuteWord, 0);
}

void TForm1::SendBridgeCommand(const std::string& text) {
  if (!FBridgeWnd || text.empty()) return;
  CopyDataText block("!" + text);
  SendToWindow(FBridgeWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()), block.lparam());
}

}  // namespace vz::panel
