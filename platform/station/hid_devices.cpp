/*
 * Keeps the virtual HID devices by id, the paths of those plugged in, and open handles by id, with
 * no I/O of its own: read outcomes are appended to a caller's vector of ReadCompletion. A device
 * removed while handles remain stays in devices_ marked not present, so those handles only report
 * ERROR_DEVICE_NOT_CONNECTED; the entry is erased when its last handle closes. Input goes, per
 * readable handle, to its oldest pending read, else to its armed connection, else into a bounded
 * ring. Output reports are numbered and the latest kLogSize kept. handle_of and device_of fail for
 * a pid that does not own the handle.
 */
#include "station/hid_devices.h"

#include <algorithm>
#include <cstdio>

#include "protocol/text.h"
#include "station/errors.h"
#include "station/window_table.h"

namespace vz::station {

namespace {

constexpr size_t kMaxPath = 512;

// Keeps a report for a reader that is behind. A full ring first lets go of a report
// that only repeats the one before it (a key still held, sent again, tells the reader
// nothing new), and only then of the oldest.
void keep(std::deque<std::vector<uint8_t>>& ring, std::vector<uint8_t> report) {
  // Example with a full ring [A, B, B, C]: a new C is dropped as a repeat of the newest, and a new
  // D erases the first B, giving [A, B, C, D]. With no adjacent repeat, A goes instead.
  if (ring.size() >= HidDevices::kRingSize) {
    if (ring.back() == report) return;
    auto repeat = std::adjacent_find(ring.begin(), ring.end());
    ring.erase(repeat != ring.end() ? repeat : ring.begin());
  }
  ring.push_back(std::move(report));
}

}  // namespace

uint32_t HidDevices::add(proto::HidRecord rec, std::string& error) {
  // Lengths are checked first. Either may be 0, which later makes writes or input fail with
  // kErrorInvalidFunction.
  if (rec.input_length > proto::kMaxHidReport || rec.output_length > proto::kMaxHidReport) {
    error = "report lengths above " + std::to_string(proto::kMaxHidReport) + " bytes";
    return 0;
  }
  // A record with no collections gets one top collection built from its own usage page and usage,
  // with parent 0.
  if (rec.collections.empty()) rec.collections.push_back({rec.usage_page, rec.usage, 0, 1});
  for (const auto& c : rec.collections) {
    // Each parent is an index into this same list, so any value below its size passes, 0 included.
    if (c.parent >= rec.collections.size()) {
      error = "a link collection names no parent";
      return 0;
    }
  }
  uint32_t id = next_device_;  // taken only once the record is accepted
  if (rec.path.empty()) {
    // The form Windows gives a HID interface: device instance, then the class GUID.
    char path[160];
    // next_instance_ advances each time a path is generated, even when the record is then refused.
    // The last field is the device's id less one.
    std::snprintf(path, sizeof path, "\\\\?\\hid#vid_%04x&pid_%04x#7&%08x&0&%04x#%s", rec.vendor_id,
                  rec.product_id, next_instance_++, id - 1, kHidInterfaceGuid);
    rec.path = path;
  }
  // Only device paths can be opened ("\\?\..." or "\\.\...").
  bool device_path = rec.path.size() > 4 && rec.path[0] == '\\' && rec.path[1] == '\\' &&
                     (rec.path[2] == '?' || rec.path[2] == '.') && rec.path[3] == '\\';
  // Beyond the prefix check, the path must be at most kMaxPath bytes with no embedded NUL; the
  // bare four-character prefix alone fails.
  if (!device_path || rec.path.size() > kMaxPath || rec.path.find('\0') != std::string::npos) {
    error = "bad device path '" + rec.path + "'";
    return 0;
  }
  std::string key = ascii_lower(rec.path);
  // Paths compare without regard to case, and only among present devices, so a removed device's
  // path is free again.
  if (present_paths_.contains(key)) {
    error = "a device with path " + rec.path + " is already present";
    return 0;
  }
  present_paths_.emplace(std::move(key), id);
  ++next_device_;
  rec.id = id;
  // open_handles is reset whatever the record said; only handles opened here count.
  rec.open_handles = 0;
  // A new Device starts present, with an empty output log and nothing written.
  devices_[id].rec = std::move(rec);
  return id;
}

void HidDevices::add_profile_devices(const std::vector<machine::HidDevice>& devices) {
  // A refused profile device is reported on stderr and skipped. The rest are still added, and only
  // accepted ones take ids.
  for (const auto& d : devices) {
    proto::HidRecord rec;
    rec.vendor_id = d.vendor_id;
    rec.product_id = d.product_id;
    rec.version = d.version;
    rec.usage_page = d.usage_page;
    rec.usage = d.usage;
    for (const auto& c : d.link_collections)
      rec.collections.push_back({c.usage_page, c.usage, c.parent, c.collection_type});
    rec.input_length = d.input_report_length;
    rec.output_length = d.output_report_length;
    rec.path = d.path;
    std::string error;
    if (!add(std::move(rec), error))
      std::fprintf(stderr, "vz-station: HID device %04x:%04x left out: %s\n", d.vendor_id,
                   d.product_id, error.c_str());
  }
}

const proto::HidRecord* HidDevices::find(uint32_t id) const {
  auto it = devices_.find(id);
  // A removed device kept for its open handles is hidden, just like an unknown id.
  return it == devices_.end() || !it->second.present ? nullptr : &it->second.rec;
}

std::vector<proto::HidRecord> HidDevices::list() const {
  std::vector<proto::HidRecord> out;
  for (const auto& [id, d] : devices_)
    if (d.present) out.push_back(d.rec);
  return out;
}

std::vector<ReadCompletion> HidDevices::remove(uint32_t id) {
  std::vector<ReadCompletion> done;
  auto it = devices_.find(id);
  // An unknown or already removed device yields no completions.
  if (it == devices_.end() || !it->second.present) return done;
  it->second.present = false;
  // The path is freed so it can be plugged again under a new id while old handles still point at
  // the old entry.
  present_paths_.erase(ascii_lower(it->second.rec.path));
  for (auto& [hid, h] : handles_) {
    if (h.device != id) continue;
    h.ring.clear();
    fail_reads(hid, h, kErrorDeviceNotConnected, done);
    // The armed reader hears of the removal through one tag-0 completion. Its credit is then
    // cleared so it takes nothing unasked.
    if (h.armed_conn) done.push_back({h.armed_conn, hid, 0, kErrorDeviceNotConnected, {}});
    h.armed_conn = h.armed_credit = 0;
  }
  // While handles are open the entry stays, marked absent, so close can count them down; the last
  // close erases it.
  if (it->second.rec.open_handles == 0) devices_.erase(it);
  return done;
}

uint32_t HidDevices::open(const std::string& path, uint32_t conn, pid_t pid, bool read,
                          bool write) {
  // Only a present device's path opens; a removed device's path fails like an unknown one.
  auto found = present_paths_.find(ascii_lower(path));
  if (found == present_paths_.end()) return 0;
  // Handle ids grow from 1 and are not reused.
  uint32_t handle = next_handle_++;
  Handle& h = handles_[handle];
  h.device = found->second;
  h.conn = conn;
  h.pid = pid;
  h.read = read;
  // Access flags are stored as asked; read, check_write and input enforce them later.
  h.write = write;
  ++devices_.at(found->second).rec.open_handles;
  return handle;
}

HidDevices::Handle* HidDevices::handle_of(uint32_t handle, pid_t pid) {
  auto it = handles_.find(handle);
  // A handle of another pid gets nullptr, the same as an unknown id.
  return it == handles_.end() || it->second.pid != pid ? nullptr : &it->second;
}

void HidDevices::fail_reads(uint32_t handle, Handle& h, uint32_t error,
                            std::vector<ReadCompletion>& done) {
  for (const PendingRead& r : h.reads) done.push_back({r.conn, handle, r.tag, error, {}});
  h.reads.clear();
}

bool HidDevices::close(uint32_t handle, pid_t pid, std::vector<ReadCompletion>& done) {
  Handle* h = handle_of(handle, pid);
  if (!h) return false;
  fail_reads(handle, *h, kErrorOperationAborted, done);
  auto dit = devices_.find(h->device);
  // When the device was removed earlier and this was its last handle, the device entry goes as
  // well.
  if (dit != devices_.end() && --dit->second.rec.open_handles == 0 && !dit->second.present)
    devices_.erase(dit);
  handles_.erase(handle);
  return true;
}

bool HidDevices::cancel(uint32_t handle, pid_t pid, uint32_t conn,
                        std::vector<ReadCompletion>& done) {
  Handle* h = handle_of(handle, pid);
  if (!h) return false;
  // Arming is left as it is; only this connection's queued reads end.
  for (const PendingRead& r : h->reads)
    if (r.conn == conn) done.push_back({r.conn, handle, r.tag, kErrorOperationAborted, {}});
  std::erase_if(h->reads, [&](const PendingRead& r) { return r.conn == conn; });
  return true;
}

void HidDevices::close_all_of(pid_t pid) {
  // The ids are gathered first because close erases from handles_, which would break a loop over
  // it.
  std::vector<uint32_t> mine;
  for (const auto& [id, h] : handles_)
    if (h.pid == pid) mine.push_back(id);
  std::vector<ReadCompletion> ignored;  // nobody is left to tell
  for (uint32_t id : mine) close(id, pid, ignored);
}

void HidDevices::forget_conn(uint32_t conn) {
  for (auto& [id, h] : handles_) {
    std::erase_if(h.reads, [&](const PendingRead& r) { return r.conn == conn; });
    // Handles stay open, since they belong to the pid; only the gone connection's reads and arming
    // end.
    if (h.armed_conn == conn) h.armed_conn = h.armed_credit = 0;
  }
}

void HidDevices::read(uint32_t handle, pid_t pid, uint32_t conn, uint64_t tag, uint32_t credit,
                      std::vector<ReadCompletion>& done) {
  Handle* h = handle_of(handle, pid);
  // Each failure becomes a completion rather than a return value, checked in this order: unknown
  // handle, device absent, no read access.
  if (!h) {
    done.push_back({conn, handle, tag, kErrorInvalidHandle, {}});
    return;
  }
  auto dit = devices_.find(h->device);
  if (dit == devices_.end() || !dit->second.present) {
    done.push_back({conn, handle, tag, kErrorDeviceNotConnected, {}});
    return;
  }
  if (!h->read) {
    done.push_back({conn, handle, tag, kErrorAccessDenied, {}});
    return;
  }
  // A new credit replaces any earlier arming, even another connection's, and is capped at
  // kRingSize.
  if (credit > 0) {
    h->armed_conn = conn;
    h->armed_credit = static_cast<uint32_t>(std::min<size_t>(credit, kRingSize));
  }
  // Example with ring [A, B, C]: tag 5 without credit gets A, leaving [B, C]. With credit 2, A and
  // B go out tagged 0 and C answers tag 5, and those two do not use up the credit.
  if (tag != 0 && h->ring.empty()) {
    h->reads.push_back({conn, tag});
  } else if (tag != 0) {
    // An armed reader gets every waiting report, the newest last as the answer to its
    // read: it keeps what came unasked in order and answers its read with the oldest.
    while (credit > 0 && h->ring.size() > 1) take_ring(handle, *h, conn, 0, done);
    take_ring(handle, *h, conn, tag, done);
  }
  // An armed reader then drains the ring while its credit lasts, one unit per report; a tag-0 read
  // from the armed connection does only this.
  while (h->armed_conn == conn && h->armed_credit > 0 && !h->ring.empty()) {
    take_ring(handle, *h, conn, 0, done);
    --h->armed_credit;
  }
}

void HidDevices::take_ring(uint32_t handle, Handle& h, uint32_t conn, uint64_t tag,
                           std::vector<ReadCompletion>& done) {
  // The ring must not be empty: the oldest report is moved out, then its slot is popped.
  done.push_back({conn, handle, tag, 0, std::move(h.ring.front())});
  h.ring.pop_front();
}

uint32_t HidDevices::write(uint32_t handle, pid_t pid, const std::vector<uint8_t>& report) {
  uint32_t device = 0;
  uint32_t err = check_write(handle, pid, report.size(), device);
  if (!err) log_output(device, report);
  return err;
}

uint32_t HidDevices::check_write(uint32_t handle, pid_t pid, size_t size, uint32_t& device) {
  Handle* h = handle_of(handle, pid);
  // The checks run in this order, so a bad handle outranks a missing device, which outranks
  // access, support for output and length.
  if (!h) return kErrorInvalidHandle;
  auto dit = devices_.find(h->device);
  if (dit == devices_.end() || !dit->second.present) return kErrorDeviceNotConnected;
  if (!h->write) return kErrorAccessDenied;
  if (dit->second.rec.output_length == 0) return kErrorInvalidFunction;
  // The class driver takes whole reports only.
  if (size != dit->second.rec.output_length) return kErrorInvalidUserBuffer;
  device = h->device;
  return 0;
}

void HidDevices::log_output(uint32_t device, std::vector<uint8_t> report) {
  auto dit = devices_.find(device);
  // The device need not be present: a removed device still holding handles keeps logging, though
  // output_log no longer shows it.
  if (dit == devices_.end()) return;
  Device& d = dit->second;
  d.log.push_back(std::move(report));
  // written counts every report, so numbering carries on after the oldest are dropped; the 1001st
  // report pushes out report 1.
  ++d.written;
  if (d.log.size() > kLogSize) d.log.pop_front();
}

uint32_t HidDevices::input(uint32_t id, std::vector<uint8_t> report,
                           std::vector<ReadCompletion>& done) {
  auto dit = devices_.find(id);
  if (dit == devices_.end() || !dit->second.present) return kErrorNotFound;
  if (dit->second.rec.input_length == 0) return kErrorInvalidFunction;
  // A reader always gets whole reports of the declared length.
  report.resize(dit->second.rec.input_length, 0);
  for (auto& [hid, h] : handles_) {
    // Each readable handle on the device gets its own copy; a handle opened without read access
    // gets nothing.
    if (h.device != id || !h.read) continue;
    // A queued read takes the report first, oldest read first, without using the armed credit.
    // Arming comes next, and only then the ring.
    if (!h.reads.empty()) {
      done.push_back({h.reads.front().conn, hid, h.reads.front().tag, 0, report});
      h.reads.pop_front();
      continue;
    }
    if (h.armed_credit > 0) {
      done.push_back({h.armed_conn, hid, 0, 0, report});
      --h.armed_credit;
      continue;
    }
    keep(h.ring, report);
  }
  // This succeeds even when no handle is open; the report is then kept nowhere.
  return 0;
}

const std::deque<std::vector<uint8_t>>* HidDevices::output_log(uint32_t id, uint64_t* first) const {
  auto it = devices_.find(id);
  if (it == devices_.end() || !it->second.present) return nullptr;
  const Device& d = it->second;
  // Numbers start at 1: with 1500 written and 1000 kept, first is 501, and an empty log gives
  // written + 1.
  if (first) *first = d.written - d.log.size() + 1;
  return &d.log;
}

uint32_t HidDevices::device_of(uint32_t handle, pid_t pid) const {
  auto it = handles_.find(handle);
  // This answers even for a removed device, as long as the handle is open and owned by pid.
  return it == handles_.end() || it->second.pid != pid ? 0 : it->second.device;
}

std::vector<uint32_t> HidDevices::handles_of(uint32_t device) const {
  std::vector<uint32_t> out;
  // Handles are included regardless of the pid that owns them.
  for (const auto& [id, h] : handles_)
    if (h.device == device) out.push_back(id);
  return out;
}

}  // namespace vz::station
