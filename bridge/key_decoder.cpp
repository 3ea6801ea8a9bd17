/*
 * Each report runs two passes: the first acts on a key still down (a repeat every kRepeatMs, or
 * one long-press code after kLongPressMs), the second fires only when the code differs from
 * LastKey and arms that key's flag and tick. A release arrives as kNoKey, so it is an event too.
 * Example: down at tick 1000 gives 31, and a report at 1250 repeats it.
 */
#include "key_decoder.h"

namespace vz::bridge {

using namespace vz::handset;

KeyEvents TKeyDecoder::Report(uint8_t key, uint32_t now, uint8_t handset_state) {
  KeyEvents out;
  // Tick differences are unsigned, so they stay right across the 32-bit wrap.
  switch (key) {
    case kNoKey:
      FDownHeld = FUpHeld = FZeroHeld = FStarHeld = false;
      break;
    case kDown:
      if (FDownHeld && now - FDownRepeat >= kRepeatMs) {
        out.add(kDown);
        FDownRepeat = now;
      }
      break;
    case kUp:
      if (FUpHeld && now - FUpRepeat >= kRepeatMs) {
        out.add(kUp);
        FUpRepeat = now;
      }
      break;
    case kDigit0:
      // 0 and * share FLongPressTime, and clearing the held flag makes the long press fire once
      // per hold.
      if (FZeroHeld && now - FLongPressTime >= kLongPressMs) {
        FZeroHeld = false;
        out.add(kPlus);
        FLongPressTime = 0;
      }
      break;
    case kStar:
      if (FStarHeld && InCall(handset_state) && now - FLongPressTime >= kLongPressMs) {
        FStarHeld = false;
        out.add(kMute);
        FLongPressTime = 0;
      }
      break;
  }
  if (key != LastKey) {
    out.add(key);
    switch (key) {
      case kDown:
        FDownHeld = true;
        FDownRepeat = now;
        break;
      case kUp:
        FUpHeld = true;
        FUpRepeat = now;
        break;
      case kDigit0:
        FZeroHeld = true;
        FLongPressTime = now;
        break;
      case kStar:
        if (InCall(handset_state)) {
          FStarHeld = true;
          FLongPressTime = now;
        }
        break;
    }
  }
  LastKey = key;
  return out;
}

}  // namespace vz::bridge
