// Handset keys: each key is reported to the panel, then becomes client commands by the
// handset state (normal table) or, in key mode, by the short key-mode table.
#include <utility>

#include "main.h"

namespace vz::bridge {

using namespace vz::handset;

namespace {

// The digit keys and the character each dials or presses.
constexpr std::pair<Key, char> kDigits[] = {
    {kDigit1, '1'}, {kDigit2, '2'}, {kDigit3, '3'}, {kDigit4, '4'}, {kDigit5, '5'}, {kDigit6, '6'},
    {kDigit7, '7'}, {kDigit8, '8'}, {kDigit9, '9'}, {kDigit0, '0'}, {kHash, '#'}};

char digit_of(uint8_t code) {
  for (auto [key, digit] : kDigits)
    if (key == code) return digit;
  return 0;
}

}  // namespace

void TDialbridgeForm::WMHandsetKey(TMessage& m) {
  FKeyBudget.Handled();
  const auto code = static_cast<uint8_t>(m.WParam & 0xFF);
  UpdateStatusWord();
  PostKeyStatus();
  if (code == kNoKey) return;
  const uint8_t state = HandsetState;
  if (KeyMode != 0) {
    ActInKeyMode(code, state);
    return;
  }
  if (code != kModeKey) SendToClient("FOCUS");
  ActNormal(code, state);
}

void TDialbridgeForm::ActNormal(uint8_t code, uint8_t state) {
  if (char digit = digit_of(code)) {
    if (state == kTalking)
      SendToClient("SET CALL " + FCurrentCallId + " DTMF " + digit);
    else
      SendToClient(std::string("btn_released ") + digit);
    return;
  }
  switch (code) {
    case kStar:
      if (state == kTalking)
        SendToClient("SET CALL " + FCurrentCallId + " DTMF *");
      else if (state != kMuted)
        SendToClient("btn_released *");
      return;
    case kUp:
      SendToClient("btn_released up");
      return;
    case kDown:
      SendToClient("btn_released down");
      return;
    case kMute:
      if (InCall(state)) SendToClient(FMuted ? "SET MUTE OFF" : "SET MUTE ON");
      return;
    case kNo:
      SendToClient(state == kTalking ? "hook on" : "btn_released no");
      return;
    case kYes:
      if (InCall(state)) {
        if (FMultiCall) {
          SendToClient("SET CALL " + FHeldCallId + " STATUS ONHOLD");
          SendToClient("SET CALL " + FCurrentCallId + " STATUS INPROGRESS");
        } else {
          SendToClient("btn_released yes");
        }
      } else if (state == kRinging) {
        SendToClient("SET CALL " + FRingingCallId + " STATUS INPROGRESS");
      } else {
        SendToClient("btn_released yes");
      }
      return;
    case kRingTone:
      if (state == kStandby) RingToneStep();
      return;
    case kSkype:
      SendToClient("btn_released skype");
      KeyMode = 0;
      return;
    case kModeKey:
      KeyMode = 1;
      return;
    case kPlus:
      if (state != kTalking) {
        SendToClient("btn_released no");
        SendToClient("btn_released +");
      }
      return;
    default:
      return;  // no meaning here: only the "FOCUS" already sent
  }
}

void TDialbridgeForm::ActInKeyMode(uint8_t code, uint8_t state) {
  switch (code) {
    case kNo:
      SendToClient(state == kTalking ? "hook on" : "btn_released no");
      return;
    case kYes:
      if (state == kRinging) SendToClient("SET CALL " + FRingingCallId + " STATUS INPROGRESS");
      return;
    case kSkype:
      KeyMode = 0;
      SendToClient("btn_released skype");
      return;
    case kModeKey:
      KeyMode = 1;
      return;
    default:
      return;
  }
}

// The low two bits count 0 to 3; bits 2 and 3 are cleared; the upper four are kept.
void TDialbridgeForm::RingToneStep() {
  RingTone = static_cast<uint8_t>((RingTone + 1) & 0xF3);
  SetHandsetState(kStandby);
  StoreRingTone(RingTone);
}

}  // namespace vz::bridge
