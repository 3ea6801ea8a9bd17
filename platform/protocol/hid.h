// The virtual HID devices: plugging and unplugging them, opening, reading and writing
// them, and the device-change notices windows register for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/basics.h"

namespace vz::proto {

struct HidCollection {
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  uint16_t parent = 0;
  uint8_t collection_type = 1;
  VZ_FIELDS(usage_page, usage, parent, collection_type)
};
struct HidRecord {
  uint32_t id = 0;
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t version = 0;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  std::vector<HidCollection> collections;  // never empty: the first is the top collection
  uint16_t input_length = 0;               // bytes, report id included
  uint16_t output_length = 0;
  std::string path;
  uint32_t open_handles = 0;
  VZ_FIELDS(id, vendor_id, product_id, version, usage_page, usage, collections, input_length,
            output_length, path, open_handles)
};
// Longest report a device may declare; a completion packet has room for one.
inline constexpr uint16_t kMaxHidReport = 1024;
// Input reports an open handle keeps unread, the oldest dropped first.
inline constexpr uint32_t kHidRingSize = 32;

struct HidDeviceList {
  std::vector<HidRecord> devices;
  VZ_FIELDS(devices)
};
struct HidList {
  using Reply = HidDeviceList;
  VZ_FIELDS()
};
// Plugs a device in (id and open_handles are ignored; an empty path gets a made-up
// one) and tells the windows registered for HID interfaces.
struct HidAdd {
  using Reply = HidRecord;
  HidRecord device;
  VZ_FIELDS(device)
};
struct HidRemoved {
  uint8_t denied = 0;  // a window answered the query with BROADCAST_QUERY_DENY
  VZ_FIELDS(denied)
};
// Unplugs a device. With query, the windows registered for its handles are asked
// first and the reply waits for their answers; pending adds a remove-pending notice
// before remove-complete.
struct HidRemove {
  using Reply = HidRemoved;
  uint32_t id = 0;
  uint8_t query = 0;
  uint8_t pending = 0;
  VZ_FIELDS(id, query, pending)
};
// An input report from the device, cut or zero-filled to its input report length.
struct HidInput {
  using Reply = Empty;
  uint32_t id = 0;
  std::vector<uint8_t> report;
  VZ_FIELDS(id, report)
};
struct HidReports {
  uint64_t first = 0;  // the number of reports[0]; a device's reports are numbered from 1
  std::vector<std::vector<uint8_t>> reports;  // oldest first
  std::vector<uint64_t> times_us;             // when each was written (wall clock)
  VZ_FIELDS(first, reports, times_us)
};
// The output reports still kept (the latest ones) whose numbers are above `after`.
struct HidOutputLog {
  using Reply = HidReports;
  uint32_t id = 0;
  uint64_t after = 0;
  VZ_FIELDS(id, after)
};

// Hearing one device's reports as they come (vzctl hid reports --follow, hid record):
// the calling connection gets a HidEvent for each input report put into the device
// (with inputs) and each output report written to it (with outputs), and a last one
// with `gone` set when the device is removed. It ends with the connection.
struct HidWatch {
  using Reply = Empty;
  uint32_t id = 0;
  uint8_t inputs = 0;
  uint8_t outputs = 0;
  VZ_FIELDS(id, inputs, outputs)
};
struct HidEvent {
  uint32_t id = 0;
  uint8_t output = 0;    // an output report (else an input report)
  uint8_t gone = 0;      // the device was removed: no report, nothing more comes
  uint64_t number = 0;   // an output report's number, as HidOutputLog counts them
  uint64_t time_us = 0;  // wall clock
  std::vector<uint8_t> report;
  VZ_FIELDS(id, output, gone, number, time_us, report)
};

struct HidOpened {
  uint32_t handle = 0;
  HidRecord device;
  VZ_FIELDS(handle, device)
};
// Opens a device by interface path (letter case ignored).
struct HidOpen {
  using Reply = HidOpened;
  std::string path;
  uint8_t read = 0;
  uint8_t write = 0;
  VZ_FIELDS(path, read, write)
};
struct HidClose {
  using Reply = Empty;
  uint32_t handle = 0;
  VZ_FIELDS(handle)
};
// Fails the handle's pending reads with ERROR_OPERATION_ABORTED.
struct HidCancel {
  using Reply = Empty;
  uint32_t handle = 0;
  VZ_FIELDS(handle)
};
struct HidWrite {
  using Reply = Empty;
  uint32_t handle = 0;
  std::vector<uint8_t> report;
  VZ_FIELDS(handle, report)
};

// Fixed-layout packets of the read path: copied rather than encoded, so a reading
// thread neither encodes nor decodes into fresh memory for every report. The first
// wire_size() bytes of the record follow the Header (see transport::frame_fixed).
//
// A read may also keep the handle's reads armed: `credit` is how many further reports
// the station may send the thread unasked, as completions with tag 0, so a reader that
// keeps reading makes no request per report. A packet with tag 0 only renews the
// credit. A completion with tag 0 and an error ends the reads armed that way.
struct HidReadStart {
  uint32_t handle = 0;
  uint32_t credit = 0;  // at most kHidRingSize; 0 leaves the armed reads alone
  uint64_t tag = 0;     // the client's name for this read; 0: no read, only the credit
  size_t wire_size() const { return sizeof *this; }
};
static_assert(sizeof(HidReadStart) == 16);
struct HidReadDone {
  uint32_t handle = 0;
  uint32_t error = 0;  // Windows error code, 0 on success
  uint64_t tag = 0;
  uint32_t length = 0;
  uint32_t reserved = 0;
  uint8_t report[kMaxHidReport] = {};
  // Only the part of the report that holds data travels.
  size_t wire_size() const { return offsetof(HidReadDone, report) + length; }
};
static_assert(sizeof(HidReadDone) == 24 + kMaxHidReport);

// Device-change registrations (RegisterDeviceNotificationA).
enum NotifyKind : uint8_t { kNotifyInterface = 5, kNotifyHandle = 6 };
struct NotifyRegistered {
  uint32_t id = 0;
  VZ_FIELDS(id)
};
struct NotifyRegister {
  using Reply = NotifyRegistered;
  uint32_t hwnd = 0;
  uint8_t type = kNotifyInterface;
  uint8_t all_classes = 0;
  std::string class_guid;      // 16 bytes, for interface registrations
  uint32_t handle = 0;         // station handle, for handle registrations
  uint64_t client_handle = 0;  // the HANDLE value the registering process knows it by
  uint64_t client_notify = 0;  // the HDEVNOTIFY value it was given
  VZ_FIELDS(hwnd, type, all_classes, class_guid, handle, client_handle, client_notify)
};
struct NotifyUnregister {
  using Reply = Empty;
  uint32_t id = 0;
  VZ_FIELDS(id)
};

}  // namespace vz::proto
