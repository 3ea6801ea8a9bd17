// Handset keys into client commands: the normal table by state, the key-mode table, and
// the ring-tone key with its stored setting.
#include "fixture.h"

namespace vz::bridge_test {
namespace {

using namespace vz::bridge;

struct KeyRow {
  uint8_t code;
  uint8_t state;
  Texts sent;
};

class KeyDispatch : public BridgeTest {
 protected:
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
    SendMessageA(bridge(), WM_HANDSET_KEY, code, 0);
    return client_->received();
  }
  void Check(const KeyRow& r) {
    EXPECT_EQ(Press(r.code, r.state), r.sent) << "key " << int{r.code} << " state " << int{r.state};
  }
};

TEST_F(KeyDispatch, DigitsDialWhileTalkingAndPressOtherwise) {
  const std::pair<uint8_t, const char*> digits[] = {{35, "1"}, {30, "2"}, {25, "3"}, {20, "4"},
                                                    {34, "5"}, {29, "6"}, {24, "7"}, {19, "8"},
                                                    {33, "9"}, {23, "0"}, {18, "#"}};
  for (auto [code, digit] : digits) {
    Check({code, 6, {"FOCUS", std::string("SET CALL 12 DTMF ") + digit}});
    for (uint8_t state : {0, 1, 2, 4})
      Check({code, state, {"FOCUS", std::string("btn_released ") + digit}});
  }
}

TEST_F(KeyDispatch, OtherKeysByState) {
  const KeyRow rows[] = {
      {28, 6, {"FOCUS", "SET CALL 12 DTMF *"}},
      {28, 2, {"FOCUS"}},
      {28, 1, {"FOCUS", "btn_released *"}},
      {28, 0, {"FOCUS", "btn_released *"}},
      {28, 4, {"FOCUS", "btn_released *"}},
      {17, 6, {"FOCUS", "btn_released up"}},
      {17, 0, {"FOCUS", "btn_released up"}},
      {31, 2, {"FOCUS", "btn_released down"}},
      {31, 4, {"FOCUS", "btn_released down"}},
      {21, 6, {"FOCUS", "SET MUTE ON"}},
      {21, 2, {"FOCUS", "SET MUTE ON"}},
      {21, 1, {"FOCUS"}},
      {21, 0, {"FOCUS"}},
      {21, 4, {"FOCUS"}},
      {22, 6, {"FOCUS", "hook on"}},
      {22, 2, {"FOCUS", "btn_released no"}},
      {22, 1, {"FOCUS", "btn_released no"}},
      {22, 0, {"FOCUS", "btn_released no"}},
      {22, 4, {"FOCUS", "btn_released no"}},
      {27, 6, {"FOCUS", "btn_released yes"}},
      {27, 2, {"FOCUS", "btn_released yes"}},
      {27, 1, {"FOCUS", "SET CALL 30 STATUS INPROGRESS"}},
      {27, 0, {"FOCUS", "btn_released yes"}},
      {27, 4, {"FOCUS", "btn_released yes"}},
      {26, 6, {"FOCUS"}},
      {26, 1, {"FOCUS"}},
      {26, 2, {"FOCUS"}},
      {26, 4, {"FOCUS"}},
      {224, 6, {"FOCUS"}},
      {224, 2, {"FOCUS", "btn_released no", "btn_released +"}},
      {224, 1, {"FOCUS", "btn_released no", "btn_released +"}},
      {224, 0, {"FOCUS", "btn_released no", "btn_released +"}},
      {224, 4, {"FOCUS", "btn_released no", "btn_released +"}},
      {40, 6, {"FOCUS"}},
      {37, 0, {"FOCUS"}},
      {38, 0, {"FOCUS"}},
      {0, 6, {}},  // a release reaches only the panel
  };
  for (const KeyRow& r : rows) Check(r);
  EXPECT_EQ(KeyMode, 0);
}

TEST_F(KeyDispatch, MuteAndAnswerFollowTheTrackersFlags) {
  form_->FMuted = true;
  Check({21, 6, {"FOCUS", "SET MUTE OFF"}});
  Check({21, 2, {"FOCUS", "SET MUTE OFF"}});
  form_->FMultiCall = true;
  Check({27, 6, {"FOCUS", "SET CALL 11 STATUS ONHOLD", "SET CALL 12 STATUS INPROGRESS"}});
  Check({27, 2, {"FOCUS", "SET CALL 11 STATUS ONHOLD", "SET CALL 12 STATUS INPROGRESS"}});
  Check({27, 1, {"FOCUS", "SET CALL 30 STATUS INPROGRESS"}});
  // Only the low byte of wParam is the key.
  HandsetState = 6;
  client_->clear();
  SendMessageA(bridge(), WM_HANDSET_KEY, 0x100 + 22, 0);
  EXPECT_EQ(client_->received(), (Texts{"FOCUS", "hook on"}));
}

TEST_F(KeyDispatch, KeyModeActsOnlyOnItsFourKeys) {
  Check({36, 0, {}});  // the mode key sends nothing, not even FOCUS
  EXPECT_EQ(KeyMode, 1);
  const KeyRow rows[] = {
      {35, 6, {}},
      {28, 0, {}},
      {21, 6, {}},
      {26, 0, {}},
      {224, 0, {}},
      {40, 0, {}},
      {22, 6, {"hook on"}},
      {22, 1, {"btn_released no"}},
      {22, 0, {"btn_released no"}},
      {27, 1, {"SET CALL 30 STATUS INPROGRESS"}},
      {27, 6, {}},
      {27, 0, {}},
      {36, 4, {}},
  };
  for (const KeyRow& r : rows) Check(r);
  EXPECT_EQ(KeyMode, 1);
  Check({32, 2, {"btn_released skype"}});
  EXPECT_EQ(KeyMode, 0);
  Check({35, 0, {"FOCUS", "btn_released 1"}});

  // The skype key in the normal table also ends the mode (and keeps FOCUS first).
  Check({36, 6, {}});
  KeyMode = 0;
  Check({32, 6, {"FOCUS", "btn_released skype"}});
  EXPECT_EQ(KeyMode, 0);
}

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
  const std::pair<uint8_t, DWORD> steps[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {1, 1}};
  for (auto [tone, stored] : steps) {
    Check({26, 0, {"FOCUS"}});
    EXPECT_EQ(RingTone, tone);
    EXPECT_EQ(HandsetState, 0);
    EXPECT_EQ(StoredRingTone(), stored);
  }
  // The upper four bits are carried, bits 2 and 3 cleared.
  RingTone = 0xF7;
  Check({26, 0, {"FOCUS"}});
  EXPECT_EQ(RingTone, 0xF0);
  EXPECT_EQ(StoredRingTone(), 0xF0u);
  // Outside standby the key changes nothing.
  Check({26, 4, {"FOCUS"}});
  EXPECT_EQ(RingTone, 0xF0);
}

class RingToneSetting : public BridgeTest {};

TEST_F(RingToneSetting, CreatedWith128AndEveryStartBeginsAtZero) {
  StopBridge();
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VEDEVI\\VID_IDORA_R58");
  RingTone = 2;
  StartBridge();
  EXPECT_EQ(StoredRingTone(), 128u);
  EXPECT_EQ(RingTone, 0);

  HandsetState = 0;
  SendMessageA(bridge(), WM_HANDSET_KEY, 26, 0);
  EXPECT_EQ(StoredRingTone(), 1u);
  // A stored value is kept by the next start, which still begins with tone 0.
  StopBridge();
  StartBridge();
  EXPECT_EQ(StoredRingTone(), 1u);
  EXPECT_EQ(RingTone, 0);
}

}  // namespace
}  // namespace vz::bridge_test
