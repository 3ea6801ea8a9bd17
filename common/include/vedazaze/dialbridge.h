// What Dialbridge compares and what its peers share with it, each under one name: the
// handset states, the key codes and their names, the handset's reports, the bridge's
// private messages and their kinds, the attach statuses and the Windows class.
// Header only and free of the bridge's code, so the panel and the tools include it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vz::handset {

// The handset state kept by the bridge; 3 and 5 never occur.
enum State : uint8_t {
  kStandby = 0,
  kRinging = 1,  // an incoming call rings (the buzzer)
  kMuted = 2,    // the client reports its microphone muted
  kCallingOut = 4,
  kTalking = 6,
};

// Talking or muted: a call is under way.
constexpr bool InCall(uint8_t state) {
  return state == kTalking || state == kMuted;
}

// Key codes, byte 3 of an input report.
enum Key : uint8_t {
  kNoKey = 0,  // the key was released
  kUp = 17,
  kHash = 18,
  kDigit8 = 19,
  kDigit4 = 20,
  kMute = 21,  // also what a long press of * gives during a call
  kNo = 22,    // hang up
  kDigit0 = 23,
  kDigit7 = 24,
  kDigit3 = 25,
  kRingTone = 26,
  kYes = 27,  // answer
  kStar = 28,
  kDigit6 = 29,
  kDigit2 = 30,
  kDown = 31,
  kSkype = 32,
  kDigit9 = 33,
  kDigit5 = 34,
  kDigit1 = 35,
  kModeKey = 36,
  kVolumeDown = 37,  // acted on by the panel only
  kVolumeUp = 38,    // acted on by the panel only
  kPlus = 0xE0,      // a long press of 0
};

// The names people use for the keys (tools take them instead of codes).
struct KeyName {
  std::string_view name;
  Key code;
};
inline constexpr KeyName kKeyNames[] = {
    {"answer", kYes},     {"hangup", kNo},         {"mute", kMute},   {"up", kUp},
    {"down", kDown},      {"0", kDigit0},          {"1", kDigit1},    {"2", kDigit2},
    {"3", kDigit3},       {"4", kDigit4},          {"5", kDigit5},    {"6", kDigit6},
    {"7", kDigit7},       {"8", kDigit8},          {"9", kDigit9},    {"star", kStar},
    {"hash", kHash},      {"ringtone", kRingTone}, {"skype", kSkype}, {"mode", kModeKey},
    {"volup", kVolumeUp}, {"voldown", kVolumeDown}};

constexpr std::optional<Key> KeyByName(std::string_view name) {
  for (const KeyName& k : kKeyNames)
    if (k.name == name) return k.code;
  return std::nullopt;
}

constexpr std::string_view NameOfKey(uint8_t code) {
  for (const KeyName& k : kKeyNames)
    if (k.code == code) return k.name;
  return {};
}

// The input report: its usual length, and the byte that carries the key.
inline constexpr size_t kInputReportLength = 11;
inline constexpr size_t kKeyByte = 3;

// The status report: 0x00, kStatusTag, the indication, the ring tone, zeros.
inline constexpr size_t kOutputReportLength = 21;
inline constexpr uint8_t kStatusTag = 0x40;
inline constexpr size_t kStatusTagByte = 1;
inline constexpr size_t kIndicationByte = 2;
inline constexpr size_t kRingToneByte = 3;
// The indication values the bridge writes: the mute light off and on.
inline constexpr uint8_t kIndicationOff = 0;
inline constexpr uint8_t kIndicationMuted = 6;

// How the bridge recognises a handset: Consumer Control, one of two vendors, product
// ids 0x9000 to 0x90FF.
inline constexpr uint16_t kUsagePageConsumer = 0x000C;
inline constexpr uint16_t kUsageConsumerControl = 0x0001;
inline constexpr uint32_t kVendorIds[] = {0x026A, 0x062A};
inline constexpr uint32_t kProductIdMask = 0xFF00;
inline constexpr uint32_t kProductIdBase = 0x9000;

}  // namespace vz::handset

namespace vz::bridge {

// The bridge window's private messages (numbers as the Windows programs use them).
inline constexpr unsigned WM_HANDSET_KEY = 0x464;  // wParam: key code (low byte)
inline constexpr unsigned WM_CALL_QUERY = 0x465;   // wParam: a CallQuery
inline constexpr unsigned WM_LINK_STATUS = 0x46E;  // status to the panel, mute word from it

// What a WM_CALL_QUERY asks the client; other kinds ask nothing.
enum CallQuery : uintptr_t {
  kQueryCallType = 0,     // lParam: the call number, signed 32 bits
  kQueryActiveCalls = 1,  // lParam: 0
};

// Attach statuses of the client and panel links.
inline constexpr intptr_t kAttachSuccess = 0;
inline constexpr intptr_t kAttachAvailable = 0x8001;

// The panel link's status word (wParam of the bridge's status message).
inline constexpr uint16_t kStatusClientAttached = 0x001;
inline constexpr uint16_t kStatusHandsetPresent = 0x100;
// The status value (lParam): key code or kPeriodicStatus in bits 0 to 7, the key-mode
// bit, and the handset state in bits 24 to 31.
inline constexpr uint32_t kPeriodicStatus = 0xFF;
inline constexpr uint32_t kKeyModeBit = 0x100;
inline constexpr int kStateShift = 24;

// The Windows version classes of the run-time binding; the session functions are used
// from kWindowsXpOrLater on.
enum WindowsClassValue : uint8_t {
  kWindowsOther = 0,  // Windows 95 and whatever is not listed
  kWindowsNt4 = 1,
  kWindows98 = 2,
  kWindows2000 = 3,
  kWindowsMe = 4,
  kWindowsXpOrLater = 5,
};

}  // namespace vz::bridge
