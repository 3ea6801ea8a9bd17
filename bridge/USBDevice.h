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

// A handset's reader: made suspended, given its key handler, then handed to a handset
// with AttachReader, after which it owns itself and is freed when it stops.
class TUSBPhoneDataReadThread : public THidDataReadThread {
 public:
  // Called on the reader's own thread once per key event; the next read waits for it.
  void SetOnKey(TKeyEvent handler) { FOnKey = std::move(handler); }
  uint8_t LastKey() const { return FDecoder.LastKey; }

 protected:
  void Execute() override;

 private:
  TKeyEvent FOnKey;
  TKeyDecoder FDecoder;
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
