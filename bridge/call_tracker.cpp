// The call tracker: every received text passes ParseNotification, which keeps the call
// identifiers, the mute and do-not-disturb flags and the handset state, and asks the
// client for more with WM_CALL_QUERY where a notification does not say enough.
#include "main.h"
#include "tokens.h"

namespace vz::bridge {

using namespace vz::handset;

namespace {

// Whether a call list ("CALLS 5, 7") names this call; entries end in a comma but the last.
bool Lists(const TTokens& list, const std::string& call) {
  for (int i = 1; i < list.n; ++i) {
    std::string_view entry = list.t[static_cast<size_t>(i)];
    if (entry.ends_with(',')) entry.remove_suffix(1);
    if (!call.empty() && entry == call) return true;
  }
  return false;
}

}  // namespace

uint8_t TDialbridgeForm::MuteIndication() const {
  return PanelMuteFlag != 0 || HandsetState == kMuted ? kIndicationMuted : kIndicationOff;
}

void TDialbridgeForm::SetHandsetState(uint8_t state) {
  HandsetState = state;
  if (FDevice) FDevice->WriteIndicator(MuteIndication());
}

void TDialbridgeForm::ParseNotification(const std::string& text) {
  const TTokens tk = SplitTokens(text);
  if (tk.n == 0) return;
  const auto& t = tk.t;
  if (text[0] == '!') {
    PassThroughToClient(text);
    return;
  }
  if (text.compare(0, 5, "AUDIO") == 0 && IsWindow(PanelWnd)) ForwardToPanel(text);

  if (SameText(t[0], "CALL") && tk.n >= 4) {
    if (t[2] == "STATUS") {
      if (t[3] == "INPROGRESS") {
        FCurrentCallId = t[1];
        SetHandsetState(kTalking);
      } else if (t[3] == "RINGING") {
        PostMessageA(Handle(), WM_CALL_QUERY, kQueryCallType,
                     static_cast<LPARAM>(StrToInt32(t[1])));
      } else if (t[3] != "ROUTING") {
        PostMessageA(Handle(), WM_CALL_QUERY, kQueryActiveCalls, 0);
      }
      return;
    }
    if (t[2] == "TYPE") {
      if (HandsetState == kTalking) return;
      const std::string type = UpperCaseAZ(t[3]);
      if (type.find("INCOMING") != std::string::npos) {
        FRingingCallId = t[1];
        SetHandsetState(kRinging);
        if (FDoNotDisturb) KeyMode = 0;
        return;
      }
      if (type.find("OUTGOING") != std::string::npos) {
        SetHandsetState(kCallingOut);
        return;
      }
    }
  }

  if (SameText(t[0], "CALLS")) {
    if (tk.n == 1) {
      FMultiCall = false;
      FMuted = false;
      SetHandsetState(kStandby);
      return;
    }
    if (tk.n == 2) {
      FMultiCall = false;
      FCurrentCallId = t[1];
    } else {
      FMultiCall = true;
      const std::string& held = t[static_cast<size_t>(tk.n - 2)];
      FHeldCallId = held.substr(0, held.size() - 1);
      FCurrentCallId = t[static_cast<size_t>(tk.n - 1)];
    }
    // Ringing lasts while the ringing call is listed; once it is gone (ended, or taken
    // by another device) the state follows the calls that remain.
    if (HandsetState == kRinging && Lists(tk, FRingingCallId))
      SetHandsetState(kRinging);
    else
      SetHandsetState(FMuted ? kMuted : kTalking);
    return;
  }

  if (SameText(t[0], "MUTE")) {
    if (SameText(t[1], "ON")) {
      FMuted = true;
      SetHandsetState(kMuted);
    } else if (SameText(t[1], "OFF")) {
      FMuted = false;
      PostMessageA(Handle(), WM_CALL_QUERY, kQueryActiveCalls, 0);
    }
  }
  if (SameText(t[0], "USERSTATUS")) FDoNotDisturb = SameText(t[1], "DND");
}

void TDialbridgeForm::WMCallQuery(TMessage& m) {
  if (m.WParam == kQueryCallType)
    SendToClient("GET CALL " + std::to_string(static_cast<int32_t>(m.LParam)) + " TYPE");
  else if (m.WParam == kQueryActiveCalls)
    SendToClient("SEARCH ACTIVECALLS");
}

}  // namespace vz::bridge
