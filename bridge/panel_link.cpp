// The bridge side of the panel link: the panel's announce and attach, the status words
// posted to it, its mute word, its "!" commands and the "AUDIO" replies forwarded to it.
#include "main.h"
#include "vedazaze/copydata_text.h"

namespace vz::bridge {

std::atomic<uint8_t> PanelMuteFlag{0};
uint16_t StatusWord = 0;
HWND PanelWnd = nullptr;
UINT MsgPanelDiscover = 0;
UINT MsgPanelAttach = 0;

namespace {

// Commands passed through to the client are cut to this many characters.
constexpr size_t kMaxPassThrough = 255;

}  // namespace

void TDialbridgeForm::UpdateStatusWord() {
  StatusWord =
      static_cast<uint16_t>((IsWindow(FClientWnd) ? kStatusClientAttached : 0) |
                            (FDevice && FDevice->DeviceCount() != 0 ? kStatusHandsetPresent : 0));
}

void TDialbridgeForm::PostPeriodicStatus() {
  if (!IsWindow(PanelWnd)) return;
  const uint32_t taken = LastKeyWord.exchange(0);
  const uint32_t value =
      kPeriodicStatus | (taken & kKeyModeBit) | (uint32_t{HandsetState} << kStateShift);
  PostMessageA(PanelWnd, WM_LINK_STATUS, StatusWord, static_cast<LPARAM>(value));
}

void TDialbridgeForm::PostKeyStatus() {
  if (!IsWindow(PanelWnd)) return;
  const uint32_t value =
      (LastKeyWord & (kKeyModeBit | 0xFF)) | (uint32_t{HandsetState} << kStateShift);
  PostMessageA(PanelWnd, WM_LINK_STATUS, StatusWord, static_cast<LPARAM>(value));
}

LRESULT TDialbridgeForm::PanelAttach(HWND panel, LPARAM status) {
  if (status == kAttachAvailable) {
    ReplyMessage(1);
    SendMessageA(HWND_BROADCAST, MsgPanelDiscover, reinterpret_cast<WPARAM>(Handle()), 0);
  } else if (status == kAttachSuccess) {
    PanelWnd = panel;  // 0 detaches
  }
  return 0;
}

void TDialbridgeForm::WMLinkStatus(TMessage& m) {
  PanelMuteFlag = m.WParam & 1;
  try {
    if (FDevice) FDevice->WriteIndicator(MuteIndication());
  } catch (...) {
    // A failed write to the handsets is not the panel's concern.
  }
  m.Result = 1;
}

void TDialbridgeForm::PassThroughToClient(const std::string& text) {
  SendToClient(text.substr(1, kMaxPassThrough));
}

void TDialbridgeForm::ForwardToPanel(const std::string& text) {
  CopyDataText block(text);
  SendMessageA(PanelWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()), block.lparam());
}

}  // namespace vz::bridge
