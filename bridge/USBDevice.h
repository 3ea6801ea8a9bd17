// The handset layer as the bridge core sees it: the registry of handsets, a reader
// thread per handset, and the four variables the window thread shares with the readers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "cHidControl.h"
#include "key_decoder.h"
#include "vedazaze/dialbridge.h"

namespace vz::bridge {

// Shared with the reader threads; each access is one atomic load, store or exchange.
extern std::atomic<uint8_t>
    HandsetState;                      // 0 standby, 1 ringing, 2 muted, 4 calling out, 6 talking
extern std::atomic<uint8_t> KeyMode;   // the key mode: only hang-up, answer and skype keys act
extern std::atomic<uint8_t> RingTone;  // ring-tone selection carried in every status report
extern std::atomic<uint32_t> LastKeyWord;  // key code of the latest report, + 0x100 in key mode

using TKeyEvent = std::function<void(uint8_t code)>;

// Keys the readers have handed to the window thread and keys it has handled. A reader
// whose last kKeysInFlight keys still wait there holds its next one back (reading
// nothing meanwhile), so a storm of keys on one handset cannot bury another handset's
// keys behind thousands of its own. The hold ends after kMaxHoldMs whatever happens,
// so a window thread that stops handling keys costs the readers a pause, never a key.
class TKeyBudget {
 public:
  static constexpr unsigned kKeysInFlight = 4;
  static constexpr DWORD kMaxHoldMs = 200;

  uint32_t Take() { return FPosted.fetch_add(1); }  // a ticket for the key about to go
  void Handled() { FHandled.fetch_add(1); }         // on the window thread, per key
  bool IsHandled(uint32_t ticket) const {
    return static_cast<int32_t>(FHandled.load() - ticket) > 0;
  }

 private:
  std::atomic<uint32_t> FPosted{0};
  std::atomic<uint32_t> FHandled{0};
};

// A handset's reader: made suspended, given its key handler, then handed to a handset
// with AttachReader, after which it owns itself and is freed when it stops.
class TUSBPhoneDataReadThread : public THidDataReadThread {
 public:
  // Called on the reader's own thread once per key event; the next read waits for it.
  void SetOnKey(TKeyEvent handler) { FOnKey = std::move(handler); }
  // The window thread's count of handled keys, shared by all readers that feed it.
  void SetKeyBudget(TKeyBudget* budget) { FBudget = budget; }
  uint8_t LastKey() const { return FDecoder.LastKey; }

 protected:
  void Execute() override;

 private:
  // Hands one key on, once this reader's earlier keys have been taken.
  void HandOn(uint8_t code);

  TKeyEvent FOnKey;
  TKeyDecoder FDecoder;
  TKeyBudget* FBudget = nullptr;
  uint32_t FTickets[TKeyBudget::kKeysInFlight] = {};
  unsigned FKeysHandedOn = 0;
};

// The handset registry: HID devices of the Consumer Control collection from the two
// vendors, product ids 0x9000 to 0x90FF.
class TUSBPhoneDevice : public THidControl {
 public:
  TUSBPhoneDevice();
  // One status report with the indication value and RingTone to every open handset.
  void WriteIndicator(uint8_t value);

 protected:
  bool AcceptDevice(THidDevice& device) override;
};

}  // namespace vz::bridge
