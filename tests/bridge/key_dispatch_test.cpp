// Handset keys into client commands: the normal table by state, the key-mode table, and
// the ring-tone key with its stored setting.
#include "fixture.h"

namespace vz::bridge_test {
namespace {

using namespace vz::bridge;
using namespace vz::handset;

// A key, the HandsetState set before the press, and the texts the client must receive, in order.
struct KeyRow {
  uint8_t code;
  uint8_t state;
  Texts sent;
};

class KeyDispatch : public BridgeTest {
 protected:
  // The three call ids differ, so each expected command shows which tracked call the bridge used.
  void SetUp() override {
    BridgeTest::SetUp();
    AttachClient();
    form_->FCurrentCallId = "12";
    form_->FRingingCallId = "30";
    form_->FHeldCallId = "11";
  }
  Texts Press(uint8_t code, uint8_t state) {
    HandsetState = state;
    client_->clear();
    // The key is sent synchronously in wParam and the log is read without Pump. Only commands the
    // bridge sends while handling the key are counted.
    SendMessageA(bridge(), WM_HANDSET_KEY, code, 0);
    return client_->received();
  }
  void Check(const KeyRow& r) {
    EXPECT_EQ(Press(r.code, r.state), r.sent) << "key " << int{r.code} << " state " << int{r.state};
  }
};

TEST_F(KeyDispatch, DigitsDialWhileTalkingAndPressOtherwise) {
  const std::pair<uint8_t, const char*> digits[] = {{kDigit1, "1"}, {kDigit2, "2"}, {kDigit3, "3"},
                                                    {kDigit4, "4"}, {kDigit5, "5"}, {kDigit6, "6"},
                                                    {kDigit7, "7"}, {kDigit8, "8"}, {kDigit9, "9"},
                                                    {kDigit0, "0"}, {kHash, "#"}};
  for (auto [code, digit] : digits) {
    Check({code, 6, {"FOCUS", std::string("SET CALL 12 DTMF ") + digit}});
    for (uint8_t state : {kStandby, kRinging, kMuted, kCallingOut})
      Check({code, state, {"FOCUS", std::string("btn_released ") + digit}});
  }
}

TEST_F(KeyDispatch, OtherKeysByState) {
  // Every key except the release gets FOCUS first. Code 40 stands for a key outside the table.
  const KeyRow rows[] = {
      {kStar, kTalking, {"FOCUS", "SET CALL 12 DTMF *"}},
      {kStar, kMuted, {"FOCUS"}},
      {kStar, kRinging, {"FOCUS", "btn_released *"}},
      {kStar, kStandby, {"FOCUS", "btn_released *"}},
      {kStar, kCallingOut, {"FOCUS", "btn_released *"}},
      {kUp, kTalking, {"FOCUS", "btn_released up"}},
      {kUp, kStandby, {"FOCUS", "btn_released up"}},
      {kDown, kMuted, {"FOCUS", "btn_released down"}},
      {kDown, kCallingOut, {"FOCUS", "btn_released down"}},
      {kMute, kTalking, {"FOCUS", "SET MUTE ON"}},
      {kMute, kMuted, {"FOCUS", "SET MUTE ON"}},
      {kMute, kRinging, {"FOCUS"}},
      {kMute, kStandby, {"FOCUS"}},
      {kMute, kCallingOut, {"FOCUS"}},
      {kNo, kTalking, {"FOCUS", "hook on"}},
      {kNo, kMuted, {"FOCUS", "btn_released no"}},
      {kNo, kRinging, {"FOCUS", "btn_released no"}},
      {kNo, kStandby, {"FOCUS", "btn_released no"}},
      {kNo, kCallingOut, {"FOCUS", "btn_released no"}},
      {kYes, kTalking, {"FOCUS", "btn_released yes"}},
      {kYes, kMuted, {"FOCUS", "btn_released yes"}},
      {kYes, kRinging, {"FOCUS", "SET CALL 30 STATUS INPROGRESS"}},
      {kYes, kStandby, {"FOCUS", "btn_released yes"}},
      {kYes, kCallingOut, {"FOCUS", "btn_released yes"}},
      {kRingTone, kTalking, {"FOCUS"}},
      {kRingTone, kRinging, {"FOCUS"}},
      {kRingTone, kMuted, {"FOCUS"}},
      {kRingTone, kCallingOut, {"FOCUS"}},
      {kPlus, kTalking, {"FOCUS"}},
      {kPlus, kMuted, {"FOCUS", "btn_released no", "btn_released +"}},
      {kPlus, kRinging, {"FOCUS", "btn_released no", "btn_released +"}},
      {kPlus, kStandby, {"FOCUS", "btn_released no", "btn_released +"}},
      {kPlus, kCallingOut, {"FOCUS", "btn_released no", "btn_released +"}},
      {40, kTalking, {"FOCUS"}},
      {kVolumeDown, kStandby, {"FOCUS"}},
      {kVolumeUp, kStandby, {"FOCUS"}},
      {kNoKey, kTalking, {}},  // a release reaches only the panel
  };
  for (const KeyRow& r : rows) Check(r);
  // None of the rows, not even the skype-free table above, leaves key mode on.
  EXPECT_EQ(KeyMode, 0);
}

TEST_F(KeyDispatch, MuteAndAnswerFollowTheTrackersFlags) {
  // While FMuted is set, the mute key asks for the opposite, SET MUTE OFF.
  form_->FMuted = true;
  Check({kMute, kTalking, {"FOCUS", "SET MUTE OFF"}});
  Check({kMute, kMuted, {"FOCUS", "SET MUTE OFF"}});
  form_->FMultiCall = true;
  // With FMultiCall, yes while talking or muted puts the held call 11 on hold and resumes the
  // current call 12. While ringing, it still answers 30.
  Check({kYes, kTalking, {"FOCUS", "SET CALL 11 STATUS ONHOLD", "SET CALL 12 STATUS INPROGRESS"}});
  Check({kYes, kMuted, {"FOCUS", "SET CALL 11 STATUS ONHOLD", "SET CALL 12 STATUS INPROGRESS"}});
  Check({kYes, kRinging, {"FOCUS", "SET CALL 30 STATUS INPROGRESS"}});
  // Only the low byte of wParam is the key.
  HandsetState = kTalking;
  client_->clear();
  // 0x100 + kNo must act exactly as kNo while talking.
  SendMessageA(bridge(), WM_HANDSET_KEY, 0x100 + kNo, 0);
  EXPECT_EQ(client_->received(), (Texts{"FOCUS", "hook on"}));
}

TEST_F(KeyDispatch, KeyModeActsOnlyOnItsFourKeys) {
  Check({kModeKey, kStandby, {}});  // the mode key sends nothing, not even FOCUS
  EXPECT_EQ(KeyMode, 1);
  // In key mode no FOCUS is sent. Only no, yes while ringing, the mode key and skype act.
  const KeyRow rows[] = {
      {kDigit1, kTalking, {}},
      {kStar, kStandby, {}},
      {kMute, kTalking, {}},
      {kRingTone, kStandby, {}},
      {kPlus, kStandby, {}},
      {40, kStandby, {}},
      {kNo, kTalking, {"hook on"}},
      {kNo, kRinging, {"btn_released no"}},
      {kNo, kStandby, {"btn_released no"}},
      {kYes, kRinging, {"SET CALL 30 STATUS INPROGRESS"}},
      {kYes, kTalking, {}},
      {kYes, kStandby, {}},
      {kModeKey, kCallingOut, {}},
  };
  for (const KeyRow& r : rows) Check(r);
  EXPECT_EQ(KeyMode, 1);
  Check({kSkype, kMuted, {"btn_released skype"}});
  EXPECT_EQ(KeyMode, 0);
  Check({kDigit1, kStandby, {"FOCUS", "btn_released 1"}});

  // The skype key in the normal table also ends the mode (and keeps FOCUS first).
  Check({kModeKey, kTalking, {}});
  // The mode key was pressed from talking above, so the mode is cleared by hand before the
  // normal-table skype row.
  KeyMode = 0;
  Check({kSkype, kTalking, {"FOCUS", "btn_released skype"}});
  EXPECT_EQ(KeyMode, 0);
}

// Returns one marker value when the key cannot be opened, and another when the query fails or the
// value is not a 4-byte DWORD. A failed expectation therefore shows which case happened.
DWORD StoredRingTone() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VEDEVI\\VID_IDORA_R58", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return 0xDEAD;
  DWORD value = 0xDEAD, type = 0, size = sizeof value;
  LSTATUS rc =
      RegQueryValueExA(key, "RingTone", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == 4 ? value : 0xBEEF;
}

TEST_F(KeyDispatch, RingToneKeyStepsTheToneAndStoresIt) {
  // From tone 0, each standby press steps the tone 1, 2, 3, then back to 0, stores it, and leaves
  // the state at standby.
  const std::pair<uint8_t, DWORD> steps[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {1, 1}};
  for (auto [tone, stored] : steps) {
    Check({kRingTone, kStandby, {"FOCUS"}});
    EXPECT_EQ(RingTone, tone);
    EXPECT_EQ(HandsetState, kStandby);
    EXPECT_EQ(StoredRingTone(), stored);
  }
  // The upper four bits are carried, bits 2 and 3 cleared.
  RingTone = 0xF7;
  Check({kRingTone, kStandby, {"FOCUS"}});
  EXPECT_EQ(RingTone, 0xF0);
  EXPECT_EQ(StoredRingTone(), 0xF0u);
  // Outside standby the key changes nothing.
  Check({kRingTone, kCallingOut, {"FOCUS"}});
  EXPECT_EQ(RingTone, 0xF0);
}

class RingToneSetting : public BridgeTest {};

TEST_F(RingToneSetting, CreatedWith128AndEveryStartBeginsAtZero) {
  // The bridge is stopped before the key is deleted, so the next start finds no key. RingTone is
  // set to 2 to show that the start resets it.
  StopBridge();
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VEDEVI\\VID_IDORA_R58");
  RingTone = 2;
  StartBridge();
  EXPECT_EQ(StoredRingTone(), 128u);
  EXPECT_EQ(RingTone, 0);

  HandsetState = kStandby;
  SendMessageA(bridge(), WM_HANDSET_KEY, kRingTone, 0);
  // One press stores 1, not 129. The step starts from RingTone 0, not from the stored 128.
  EXPECT_EQ(StoredRingTone(), 1u);
  // A stored value is kept by the next start, which still begins with tone 0.
  StopBridge();
  StartBridge();
  // The restart keeps the stored 1 but resets RingTone.
  EXPECT_EQ(StoredRingTone(), 1u);
  EXPECT_EQ(RingTone, 0);
}

}  // namespace
}  // namespace vz::bridge_test
