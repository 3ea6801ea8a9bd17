// Turns the key codes of a handset's successive input reports into key events: one
// event per press and per release, repeats of keys 17 and 31 while they stay down,
// and a second code after a long press of 23 (0xE0) or, during a call, of 28 (21).
// The decoder has no clock of its own: each report brings its tick count, and repeats
// and long presses fire only when reports arrive.
#pragma once

#include <cstdint>

#include "vedazaze/dialbridge.h"

namespace vz::bridge {

// At most two events come of one report: a repeat or long press, then a change of key.
struct KeyEvents {
  uint8_t codes[2] = {0, 0};
  int count = 0;
  void add(uint8_t code) { codes[count++] = code; }
};

class TKeyDecoder {
 public:
  static constexpr uint32_t kRepeatMs = 250, kLongPressMs = 600;

  // One report with this key at tick `now`; handset_state is the bridge's state then.
  KeyEvents Report(uint8_t key, uint32_t now, uint8_t handset_state);

  uint8_t LastKey = 0;

 private:
  bool FDownHeld = false, FUpHeld = false, FZeroHeld = false, FStarHeld = false;
  uint32_t FDownRepeat = 0, FUpRepeat = 0, FLongPressTime = 0;
};

}  // namespace vz::bridge
