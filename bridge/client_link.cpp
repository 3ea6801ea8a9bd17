// The link to the softphone client: discovery and attach, one command per WM_COPYDATA
// block, and every received text into the one parser.
#include <cstring>

#include "main.h"

namespace vz::bridge {

void TDialbridgeForm::DiscoverClient() {
  // Releases a sender waiting on the message being handled before the broadcast waits.
  ReplyMessage(1);
  SendMessageA(HWND_BROADCAST, FMsgClientDiscover, reinterpret_cast<WPARAM>(Handle()), 0);
}

LRESULT TDialbridgeForm::ClientAttach(HWND client, LPARAM status) {
  if (status == kAttachAvailable) {
    DiscoverClient();
  } else if (status == kAttachSuccess) {
    FClientWnd = client;
    SendToClient("SEARCH ACTIVECALLS");
    SendToClient("GET MUTE");
    SendToClient("GET USERSTATUS");
  }
  return FDevice && FDevice->DeviceCount() != 0 ? 1 : 0;
}

void TDialbridgeForm::SendToClient(const std::string& text) {
  if (!IsWindow(FClientWnd)) return;
  // A block of its own for this one send: a nested handler may send meanwhile.
  std::string data = text;
  COPYDATASTRUCT block{};
  block.dwData = 0;
  block.cbData = static_cast<DWORD>(data.size() + 1);
  block.lpData = data.data();
  LRESULT r = SendMessageA(FClientWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()),
                           reinterpret_cast<LPARAM>(&block));
  if (r == 0) {
    Memo2->Lines.Add("ERROR");
    DiscoverClient();
  }
}

bool TDialbridgeForm::AcceptsText(HWND sender, const std::string& text) const {
  if (!text.empty() && text[0] == '!') return sender && sender == PanelWnd && IsWindow(PanelWnd);
  return sender && sender == FClientWnd && IsWindow(FClientWnd);
}

void TDialbridgeForm::WMCopyData(TMessage& m) {
  m.Result = 1;
  const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(m.LParam);
  if (!block || block->cbData == 0 || !block->lpData) return;
  const char* data = static_cast<const char*>(block->lpData);
  try {
    std::string text(data, strnlen(data, block->cbData));
    if (AcceptsText(reinterpret_cast<HWND>(m.WParam), text)) ParseNotification(text);
  } catch (...) {
    // A text that cannot be handled is dropped; the sender still gets 1.
  }
}

}  // namespace vz::bridge
