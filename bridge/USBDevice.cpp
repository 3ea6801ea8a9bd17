#include "USBDevice.h"

#include "windows.h"

namespace vz::bridge {

std::atomic<uint8_t> HandsetState{0};
std::atomic<uint8_t> KeyMode{0};
std::atomic<uint8_t> RingTone{0};
std::atomic<uint32_t> LastKeyWord{0};

TUSBPhoneDataReadThread::TUSBPhoneDataReadThread() : TThread(true) {}

// No handset is bound in this layer, so a reader has nothing to read; it stays until it
// is stopped, so the handset that holds it never points at a freed thread.
void TUSBPhoneDataReadThread::Execute() {
  while (!Terminated()) SleepEx(20, FALSE);
}

THidDevice::~THidDevice() {
  if (FReader) FReader->TerminateAndWaitFor();
}

void THidDevice::AttachReader(TUSBPhoneDataReadThread* reader) {
  if (FReader) FReader->TerminateAndWaitFor();
  FReader = reader;
  if (!reader) return;
  reader->FreeOnTerminate = true;
  reader->Resume();
}

// The inactive registry: the HID services are not bound, so nothing is listed.
TUSBPhoneDevice::TUSBPhoneDevice() = default;

TUSBPhoneDevice::~TUSBPhoneDevice() {
  for (THidDevice* device : FDevices) delete device;
}

void TUSBPhoneDevice::WriteIndicator(uint8_t value) {
  (void)value;  // no listed handset to write to
}

}  // namespace vz::bridge
