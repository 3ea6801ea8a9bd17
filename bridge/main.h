// Dialbridge's hidden main window. Every handler of the bridge is a method of this form
// and runs on its thread: the client link, the call tracker, the key dispatcher and the
// bridge side of the panel link.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "USBDevice.h"
#include "forms/vcl.h"
#include "vedazaze/dialbridge.h"

namespace vz::bridge {

using vz::forms::TComponent;
using vz::forms::TMessage;
using vz::forms::TObject;

// The panel link's state (module globals of the bridge).
extern std::atomic<uint8_t> PanelMuteFlag;  // the panel's microphone mute as last reported
extern uint16_t StatusWord;                 // bit 0 client attached, 0x100 handset present
extern HWND PanelWnd;                       // the attached panel, 0 for none
extern UINT MsgPanelDiscover;
extern UINT MsgPanelAttach;
extern const char* const RegKeyPath;  // under HKEY_CURRENT_USER

// A text that should be a number is not one.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDialbridgeForm : public vz::forms::TForm {
 public:
  explicit TDialbridgeForm(TComponent* AOwner);

  // The diagnostics surface; the window is never shown.
  vz::forms::TLabel* Label1;
  vz::forms::TMemo* Memo1;
  vz::forms::TLabel* Label2;
  vz::forms::TMemo* Memo2;
  vz::forms::TLabel* Label3;
  vz::forms::TMemo* Memo3;
  vz::forms::TEdit* Edit1;
  vz::forms::TButton* Button1;
  vz::forms::TPopupMenu* PopupMenu1;
  vz::forms::TMenuItem* Exit1;
  vz::forms::TTimer* CheckTalkingTimer;
  // A discovery held back after repeated refusals (client_link.cpp).
  vz::forms::TTimer* RediscoverTimer;

  // Lifecycle (main.cpp).
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void DevicesChanged();
  void KeyArrived(uint8_t code);
  void CheckTalkingTimerTimer(TObject* Sender);
  void WMEndSession(TMessage& m);
  void Exit1Click(TObject* Sender);
  void Button1Click(TObject* Sender);

  // Client link (client_link.cpp).
  void DiscoverClient();
  void SendToClient(const std::string& text);
  void RediscoverTimerTimer(TObject* Sender);
  void WMCopyData(TMessage& m);
  // Whether a text from this sender is taken: commands ("!") only from the attached
  // panel, everything else only from the attached client.
  bool AcceptsText(HWND sender, const std::string& text) const;

  // Call tracker (call_tracker.cpp).
  void ParseNotification(const std::string& text);
  void SetHandsetState(uint8_t state);
  void WMCallQuery(TMessage& m);

  // Key dispatch (key_dispatch.cpp).
  void WMHandsetKey(TMessage& m);

  // Panel link (panel_link.cpp).
  void WMLinkStatus(TMessage& m);

  // What the call tracker keeps; read by the key dispatcher (public so tests can see it).
  HWND FClientWnd = nullptr;
  std::string FRingingCallId;
  std::string FCurrentCallId;
  std::string FHeldCallId;
  bool FMultiCall = false;
  bool FDoNotDisturb = false;
  bool FMuted = false;
  TUSBPhoneDevice* FDevice = nullptr;
  TKeyBudget FKeyBudget;  // keys the readers have posted and WMHandsetKey has taken

 private:
  static LRESULT CALLBACK FormWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT ClientAttach(HWND client, LPARAM status);   // client_link.cpp
  LRESULT PanelAttach(HWND panel, LPARAM status);     // panel_link.cpp
  void PostPeriodicStatus();                          // panel_link.cpp
  void PostKeyStatus();                               // panel_link.cpp
  void PassThroughToClient(const std::string& text);  // panel_link.cpp
  void ForwardToPanel(const std::string& text);       // panel_link.cpp
  void UpdateStatusWord();                            // panel_link.cpp
  uint8_t MuteIndication() const;                     // call_tracker.cpp
  void RingToneStep();                                // key_dispatch.cpp
  void ActNormal(uint8_t code, uint8_t state);        // key_dispatch.cpp
  void ActInKeyMode(uint8_t code, uint8_t state);     // key_dispatch.cpp

  void ClientRefused();  // client_link.cpp

  unsigned FRefusals = 0;  // commands refused in a row
  UINT FMsgClientDiscover = 0;
  UINT FMsgClientAttach = 0;
  WNDPROC FOldWndProc = nullptr;
};

extern TDialbridgeForm* DialbridgeForm;

// The pause before the discovery that follows the n-th refusal in a row: none for the
// first, then doubling up to a second, so a client that refuses everything but attaches
// again costs little while one that recovers is attached again within a second or so.
unsigned RediscoveryPauseMs(unsigned refusals_in_a_row);
// The diagnostics list keeps this many lines; the oldest go.
inline constexpr int kMaxDiagnosticLines = 1000;

// The ring-tone setting in the registry (ring_tone_setting.cpp).
void CreateRingToneSetting();  // the value "RingTone" := 128 when missing
void StoreRingTone(uint8_t value);

}  // namespace vz::bridge
