// The panel link's messages and values, with keys and timer ticks between them. The
// input is a list of records: a kind (1 byte), a word (4 bytes) and, for texts, the
// text's length (1 byte) and bytes.
//   kind % 7 = 0  the panel's status message, the word as its mute word
//              1  the panel's attach message, the word's low byte picking the window
//                 (the panel, none, another) and the rest as the status
//              2  a "!" command from the panel (then the length and the text)
//              3  a handset key, the word as wParam
//              4  a tick of the one-second timer
//              5  the client's attach message, the word as the status
//              6  a status message with this word in the key word shared with readers
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bridge_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& h = vz::fuzz::TBridgeHarness::Get();
  auto* form = h.Form();
  static const UINT panel_attach = RegisterWindowMessageA("VEDEVIWiredUIAttach");
  static const UINT client_attach = RegisterWindowMessageA("SkypeControlAPIAttach");
  size_t at = 0;
  while (at + 5 <= size) {
    const uint8_t kind = data[at] % 7;
    uint32_t word = 0;
    std::memcpy(&word, data + at + 1, 4);
    at += 5;
    switch (kind) {
      case 0:
        if (SendMessageA(h.Bridge(), vz::bridge::WM_LINK_STATUS, word, 0) != 1) std::abort();
        break;
      case 1: {
        const HWND windows[] = {h.Panel(), nullptr, h.Stranger(), h.Bridge()};
        SendMessageA(h.Bridge(), panel_attach, reinterpret_cast<WPARAM>(windows[word & 3]),
                     static_cast<LPARAM>(word >> 8));
        break;
      }
      case 2: {
        if (at >= size) return 0;
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const std::string text =
            "!" + std::string(reinterpret_cast<const char*>(data + at + 1), length);
        at += 1 + length;
        if (h.SendBlock(h.Panel(), text) != 1) std::abort();
        break;
      }
      case 3:
        SendMessageA(h.Bridge(), vz::bridge::WM_HANDSET_KEY, word, 0);
        break;
      case 4:
        form->CheckTalkingTimerTimer(form->CheckTalkingTimer);
        break;
      case 5:
        SendMessageA(h.Bridge(), client_attach, reinterpret_cast<WPARAM>(h.Client()),
                     static_cast<LPARAM>(word));
        break;
      case 6:
        vz::bridge::LastKeyWord = word;
        form->CheckTalkingTimerTimer(form->CheckTalkingTimer);
        break;
    }
    h.Pump();
    h.CheckState();
  }
  // Back to the panel and client this harness started with, for the next input.
  SendMessageA(h.Bridge(), panel_attach, reinterpret_cast<WPARAM>(h.Panel()), 0);
  SendMessageA(h.Bridge(), client_attach, reinterpret_cast<WPARAM>(h.Client()), 0);
  h.Pump();
  return 0;
}
