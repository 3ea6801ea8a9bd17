// The link to the softphone client: discovery and attach, one command per WM_COPYDATA
// block, and every received text into the one parser.
#include <algorithm>
#include <climits>
#include <cstring>

#include "main.h"
#include "vedazaze/copydata_text.h"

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
  CopyDataText block(text);
  LRESULT r =
      SendMessageA(FClientWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()), block.lparam());
  if (r != 0) {
    FRefusals = 0;
    RediscoverTimer->SetEnabled(false);
    return;
  }
  ClientRefused();
}

// Logged, then a new discovery: at once after a single refusal, after a growing pause
// when they come in a row, so a client that refuses and attaches again cannot keep the
// two programs busy.
void TDialbridgeForm::ClientRefused() {
  Memo2->Lines.Add("ERROR");
  while (Memo2->Lines.Count() > kMaxDiagnosticLines) Memo2->Lines.Delete(0);
  if (FRefusals < UINT_MAX) ++FRefusals;
  const unsigned pause = RediscoveryPauseMs(FRefusals);
  if (pause == 0) {
    DiscoverClient();
  } else if (!RediscoverTimer->Enabled()) {
    RediscoverTimer->SetInterval(pause);
    RediscoverTimer->SetEnabled(true);
  }
}

void TDialbridgeForm::RediscoverTimerTimer(TObject*) {
  RediscoverTimer->SetEnabled(false);
  DiscoverClient();
}

unsigned RediscoveryPauseMs(unsigned refusals_in_a_row) {
  constexpr unsigned kFirstPauseMs = 100, kLongestPauseMs = 1000;
  if (refusals_in_a_row <= 1) return 0;
  unsigned pause = kFirstPauseMs;
  for (unsigned n = 2; n < refusals_in_a_row && pause < kLongestPauseMs; ++n) pause *= 2;
  return std::min(pause, kLongestPauseMs);
}

bool TDialbridgeForm::AcceptsText(HWND sender, const std::string& text) const {
  if (!text.empty() && text[0] == '!') return sender && sender == PanelWnd && IsWindow(PanelWnd);
  return sender && sender == FClientWnd && IsWindow(FClientWnd);
}

void TDialbridgeForm::WMCopyData(TMessage& m) {
  m.Result = 1;
  const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(m.LParam);
  if (!block || block->cbData == 0 || !block->lpData) return;
  try {
    std::string text = copydata_text(block);
    if (AcceptsText(reinterpret_cast<HWND>(m.WParam), text)) ParseNotification(text);
  } catch (...) {
    // A text that cannot be handled is dropped; the sender still gets 1.
  }
}

}  // namespace vz::bridge
