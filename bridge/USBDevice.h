// The handset layer as the bridge core sees it: the registry of handsets, one listed
// handset, a reader thread, and the four variables the window thread shares with the
// reader threads.
//
// This build of the layer lists no handset: the registry is inactive for its whole
// life (DeviceCount 0, WriteIndicator writes nothing, the change handler is never
// called). The registry and reader that find and drive real handsets replace this file
// and USBDevice.cpp behind the same declarations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "forms/thread.h"

namespace vz::bridge {

// Shared with the reader threads; each access is one atomic load, store or exchange.
extern std::atomic<uint8_t>
    HandsetState;                      // 0 standby, 1 ringing, 2 muted, 4 calling out, 6 talking
extern std::atomic<uint8_t> KeyMode;   // the key mode: only hang-up, answer and skype keys act
extern std::atomic<uint8_t> RingTone;  // ring-tone selection carried in every status report
extern std::atomic<uint32_t> LastKeyWord;  // key code of the latest report, + 0x100 in key mode

using TKeyEvent = std::function<void(uint8_t code)>;
using TChangeEvent = std::function<void()>;

// A reader thread: made suspended, given its key handler, then handed to a handset,
// after which it owns itself and is freed when it stops.
class TUSBPhoneDataReadThread : public vz::forms::TThread {
 public:
  TUSBPhoneDataReadThread();
  // Called on the reader's own thread once per key event.
  void SetOnKey(TKeyEvent handler) { FOnKey = std::move(handler); }

 protected:
  void Execute() override;

 private:
  TKeyEvent FOnKey;
};

// One listed handset, owned by the registry.
class THidDevice {
 public:
  THidDevice() = default;
  ~THidDevice();
  THidDevice(const THidDevice&) = delete;
  THidDevice& operator=(const THidDevice&) = delete;

  TUSBPhoneDataReadThread* Reader() const { return FReader; }
  // Stops and forgets any previous reader, then lets the new one run for this handset.
  void AttachReader(TUSBPhoneDataReadThread* reader);

 private:
  TUSBPhoneDataReadThread* FReader = nullptr;
};

// The handset registry; one instance, owned by the bridge form.
class TUSBPhoneDevice {
 public:
  TUSBPhoneDevice();
  ~TUSBPhoneDevice();
  TUSBPhoneDevice(const TUSBPhoneDevice&) = delete;
  TUSBPhoneDevice& operator=(const TUSBPhoneDevice&) = delete;

  unsigned DeviceCount() const { return static_cast<unsigned>(FDevices.size()); }
  // index below DeviceCount.
  THidDevice* Device(unsigned index) const { return FDevices.at(index); }
  // Called on the window thread after the handset list may have changed.
  void SetOnChange(TChangeEvent handler) { FOnChange = std::move(handler); }
  // One status report with the indication value and RingTone to every open handset.
  void WriteIndicator(uint8_t value);

 private:
  std::vector<THidDevice*> FDevices;
  TChangeEvent FOnChange;
};

}  // namespace vz::bridge
