#include "USBDevice.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vz::bridge {

std::atomic<uint8_t> HandsetState{0};
std::atomic<uint8_t> KeyMode{0};
std::atomic<uint8_t> RingTone{0};
std::atomic<uint32_t> LastKeyWord{0};

namespace {

constexpr DWORD kWaitSliceMs = 200;
// How long a reader waits before it tries again to open a device that refused.
constexpr unsigned kOpenRetryMs = 500;

// The completion routine: the wait that runs it is what tells the reader the read is done.
void CALLBACK ReadDone(DWORD, DWORD, LPOVERLAPPED) {}

}  // namespace

void TUSBPhoneDataReadThread::Execute() {
  const DWORD length = HidDevice->Caps.InputReportByteLength;
  // Allocated once per run: nothing is allocated per report.
  std::vector<uint8_t> report(std::max(handset::kInputReportLength, size_t{length}), 0);
  OVERLAPPED overlapped{};
  // A removed device ends its reader at once, whether the form has heard of the
  // removal yet or not: it will never send another report.
  bool gone = false;
  while (!Terminated() && !gone) {
    if (!OpenReadHandle()) {
      if (GetLastError() == ERROR_FILE_NOT_FOUND) break;  // removed before we opened it
      PauseUnlessTerminated(kOpenRetryMs);                // a stop ends the pause at once
      continue;
    }
    overlapped = OVERLAPPED{};
    overlapped.hEvent = this;
    if (!ReadFileEx(ReadHandle, report.data(), length, &overlapped, ReadDone) &&
        GetLastError() == ERROR_DEVICE_NOT_CONNECTED)
      break;
    bool completed = false;
    while (!completed && !Terminated())
      completed = SleepEx(kWaitSliceMs, TRUE) == WAIT_IO_COMPLETION;
    if (Terminated()) break;
    DWORD bytes = 0;
    gone = !GetOverlappedResult(ReadHandle, &overlapped, &bytes, FALSE) &&
           GetLastError() == ERROR_DEVICE_NOT_CONNECTED;
    // A failed read leaves the previous report in the buffer, which reads as the same key.
    const uint8_t key = report[handset::kKeyByte];
    LastKeyWord.store(key | (KeyMode.load() ? kKeyModeBit : 0u));
    KeyEvents events = FDecoder.Report(key, GetTickCount(), HandsetState.load());
    for (int i = 0; i < events.count; ++i)
      if (FOnKey) HandOn(events.codes[i]);
  }
  CloseReadHandle();  // cancels the outstanding read before the buffer goes
  if (!Terminated()) EndWithDevice();
}

void TUSBPhoneDataReadThread::HandOn(uint8_t code) {
  if (FBudget) {
    uint32_t& slot = FTickets[FKeysHandedOn % TKeyBudget::kKeysInFlight];
    if (FKeysHandedOn >= TKeyBudget::kKeysInFlight) {
      const DWORD since = GetTickCount();
      while (!FBudget->IsHandled(slot) && GetTickCount() - since < TKeyBudget::kMaxHoldMs &&
             PauseUnlessTerminated(1)) {
      }
    }
    slot = FBudget->Take();
    ++FKeysHandedOn;
  }
  FOnKey(code);
}

TUSBPhoneDevice::TUSBPhoneDevice() {
  Setup();
}

bool TUSBPhoneDevice::AcceptDevice(THidDevice& device) {
  const auto& vendors = handset::kVendorIds;
  return std::find(std::begin(vendors), std::end(vendors), device.VendorID) != std::end(vendors) &&
         (device.ProductID & handset::kProductIdMask) == handset::kProductIdBase;
}

void TUSBPhoneDevice::WriteIndicator(uint8_t value) {
  for (unsigned i = 0; i < DeviceCount(); ++i) {
    THidDevice* device = Device(i);
    if (!device->FOpen) continue;
    const DWORD length = device->Caps.OutputReportByteLength;
    std::array<uint8_t, handset::kOutputReportLength> fixed{};
    std::vector<uint8_t> longer;
    uint8_t* report = fixed.data();
    if (length > fixed.size()) {
      longer.assign(length, 0);
      report = longer.data();
    }
    report[handset::kStatusTagByte] = handset::kStatusTag;
    report[handset::kIndicationByte] = value;
    report[handset::kRingToneByte] = RingTone.load();
    DWORD written = 0;
    WriteFile(device->Handle, report, length, &written, nullptr);
  }
}

}  // namespace vz::bridge
