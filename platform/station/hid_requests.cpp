// Requests about the virtual HID devices, and the device-change, session and power
// notices the station sends to windows.
#include <algorithm>
#include <cstring>

#include "dbt.h"
#include "station/errors.h"
#include "station/server.h"
#include "winuser.h"

namespace vz::station {

namespace {

// Class GUID written into every interface record and matched, byte for byte, against the
// class_guid of interface registrations.
constexpr GUID kHidGuid = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// HidOpen refuses paths longer than this before they reach hid_.
constexpr size_t kMaxPathRequest = 1024;
// Cap on a report injected through HidInput; HidWrite is held to proto::kMaxHidReport instead.
constexpr size_t kMaxInjectedReport = 64 * 1024;
constexpr uint32_t kNotifyForAllSessions = 1;

// The GUID's raw object bytes, the same form a client sends as class_guid, so the two compare as
// plain strings.
std::string guid_bytes(const GUID& g) {
  return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

std::vector<uint8_t> interface_record(const std::string& path) {
  // Sized for the header up to dbcc_name, then the path, then one zero byte: a 40-byte path gives
  // that offset plus 41. The zero fill supplies the terminator.
  std::vector<uint8_t> rec(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + path.size() + 1,
                           0);
  DEV_BROADCAST_DEVICEINTERFACE_A head{};
  head.dbcc_size = static_cast<DWORD>(rec.size());
  head.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  head.dbcc_classguid = kHidGuid;
  std::memcpy(rec.data(), &head, offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name));
  std::memcpy(rec.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name), path.data(),
              path.size());
  return rec;
}

// Fixed-size record that hands the client back the handle and notify values it gave when it
// registered.
std::vector<uint8_t> handle_record(uint64_t client_handle, uint64_t client_notify) {
  DEV_BROADCAST_HANDLE h{};
  h.dbch_size = sizeof h;
  h.dbch_devicetype = DBT_DEVTYP_HANDLE;
  h.dbch_handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(client_handle));
  h.dbch_hdevnotify = reinterpret_cast<HDEVNOTIFY>(static_cast<uintptr_t>(client_notify));
  std::vector<uint8_t> rec(sizeof h);
  std::memcpy(rec.data(), &h, sizeof h);
  return rec;
}

// A registration for all classes takes every HID notice; otherwise its class GUID must equal
// kHidGuid.
bool wants_hid(const std::string& class_guid, bool all_classes) {
  return all_classes || class_guid == guid_bytes(kHidGuid);
}

}  // namespace

void Server::add_profile_devices(const machine::Profile& profile) {
  hid_.add_profile_devices(profile.hid_devices);
}

// ---- notices ----

void Server::notify_arrival(const proto::HidRecord& device) {
  // Windows are gathered first, so the walk over notices_ ends before any send_from_station runs.
  std::vector<uint32_t> targets;
  for (const auto& [id, n] : notices_)
    if (n.type == proto::kNotifyInterface && wants_hid(n.class_guid, n.all_classes))
      targets.push_back(n.hwnd);
  for (uint32_t hwnd : targets)
    send_from_station(hwnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 1, interface_record(device.path));
}

// HidRemove uses this as the number of answers a query must wait for.
uint32_t Server::count_handle_notices(uint32_t device) const {
  uint32_t count = 0;
  for (const auto& [id, n] : notices_)
    if (n.type == proto::kNotifyHandle && n.device == device) ++count;
  return count;
}

// done_each, when given, goes with every send, so the caller hears of each window's answer
// separately.
void Server::notify_handles(uint32_t device, uint32_t event, SendDone done_each) {
  std::vector<Notice> targets;
  for (const auto& [id, n] : notices_)
    if (n.type == proto::kNotifyHandle && n.device == device) targets.push_back(n);
  for (const Notice& n : targets)
    send_from_station(n.hwnd, WM_DEVICECHANGE, event, 1,
                      handle_record(n.client_handle, n.client_notify), done_each);
}

void Server::complete_removal(uint32_t device, bool pending) {
  const proto::HidRecord* rec = hid_.find(device);
  if (!rec) return;
  // The path is copied out before remove, since rec refers to the very record being removed.
  std::string path = rec->path;
  // Reads fail first, as the driver fails them when the device goes; the notices follow.
  auto failed = hid_.remove(device);
  push_completions(failed);
  // pending puts REMOVEPENDING ahead of REMOVECOMPLETE, and both go only to handle registrations
  // on this device; interface registrations hear just the completion, with the path as it was.
  if (pending) notify_handles(device, DBT_DEVICEREMOVEPENDING);
  notify_handles(device, DBT_DEVICEREMOVECOMPLETE);
  std::vector<uint32_t> targets;
  for (const auto& [id, n] : notices_)
    if (n.type == proto::kNotifyInterface && wants_hid(n.class_guid, n.all_classes))
      targets.push_back(n.hwnd);
  for (uint32_t hwnd : targets)
    send_from_station(hwnd, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 1, interface_record(path));
}

// Runs once the last answer to a query is in: a denial leaves the device in place and tells its
// handles QUERYREMOVEFAILED, otherwise removal completes. Either way the requester gets the
// deferred HidRemove reply.
void Server::finish_query(uint32_t removal_id) {
  auto it = removals_.find(removal_id);
  if (it == removals_.end()) return;
  // The entry is copied before erase, so r stays valid afterwards.
  Removal r = it->second;
  removals_.erase(it);
  if (r.denied) {
    notify_handles(r.device, DBT_DEVICEQUERYREMOVEFAILED);
  } else {
    complete_removal(r.device, r.pending);
  }
  // The requester may have disconnected meanwhile; the reply is then dropped.
  if (Conn* c = find_conn(r.requester))
    queue(*c, transport::frame(proto::kHidRemove | proto::kReplyBit,
                               proto::HidRemoved{static_cast<uint8_t>(r.denied ? 1 : 0)}));
}

// Matching is by connection id, not by process, for both maps.
void Server::forget_notices_of(uint32_t conn) {
  std::erase_if(notices_, [&](const auto& n) { return n.second.conn == conn; });
  std::erase_if(session_windows_, [&](const auto& w) { return w.second.conn == conn; });
}

// ---- reads ----

void Server::push_completions(std::vector<ReadCompletion>& done) {
  for (ReadCompletion& r : done) {
    Conn* c = find_conn(r.conn);
    if (!c) continue;
    proto::HidReadDone rec;
    rec.handle = r.handle;
    rec.error = r.error;
    rec.tag = r.tag;
    // Reports longer than proto::kMaxHidReport are cut to that length, since rec.report has a
    // fixed size.
    rec.length = static_cast<uint32_t>(std::min<size_t>(r.report.size(), proto::kMaxHidReport));
    if (rec.length) std::memcpy(rec.report, r.report.data(), rec.length);
    // Only the part of the record that holds the report travels.
    size_t body = offsetof(proto::HidReadDone, report) + rec.length;
    std::vector<uint8_t> bytes(sizeof(proto::Header) + body);
    // The header's other two fields stay zero.
    proto::Header h{proto::kHidReadDone, 0, 0};
    std::memcpy(bytes.data(), &h, sizeof h);
    std::memcpy(bytes.data() + sizeof h, &rec, body);
    queue(*c, std::move(bytes));
  }
}

void Server::on_hid_read(Conn& c, const Packet& p) {
  proto::HidReadStart start;
  // The body must be exactly one HidReadStart; any other size counts as garbled.
  if (p.body_size() != sizeof start) {
    drop(c.id);  // a garbled packet: the client is broken
    return;
  }
  std::memcpy(&start, p.body(), sizeof start);
  std::vector<ReadCompletion> done;
  // Reads the device can satisfy at once come back in done and are sent straight away.
  hid_.read(start.handle, c.pid, c.id, start.tag, done);
  push_completions(done);
}

// ---- handlers ----

uint32_t Server::handle(Conn&, const proto::HidList&, proto::HidDeviceList& rep) {
  rep.devices = hid_.list();
  return 0;
}

uint32_t Server::handle(Conn&, const proto::HidAdd& req, proto::HidRecord& rep) {
  std::string error;
  uint32_t id = hid_.add(req.device, error);
  // hid_.add returns 0 when it refuses the device.
  if (!id) return kErrorInvalidParameter;
  // The reply and the arrival notices carry the record as hid_ stored it, path included.
  rep = *hid_.find(id);
  notify_arrival(rep);
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::HidRemove& req, proto::HidRemoved& rep) {
  if (!hid_.find(req.id)) return kErrorNotFound;
  // Without a query, or with no handle registrations to ask, removal completes at once and the
  // reply says it was not denied.
  uint32_t asked = req.query ? count_handle_notices(req.id) : 0;
  if (asked == 0) {
    complete_removal(req.id, req.pending != 0);
    rep.denied = 0;
    return 0;
  }
  uint32_t rid = next_removal_++;
  removals_[rid] = Removal{c.id, req.id, asked, false, req.pending != 0};
  // Each send's completion counts outstanding down, and an answered BROADCAST_QUERY_DENY marks the
  // removal denied. With two handles and one denial, outstanding goes from 2 to 1 to 0;
  // finish_query then sends QUERYREMOVEFAILED and replies with denied set to 1.
  notify_handles(req.id, DBT_DEVICEQUERYREMOVE, [this, rid](bool answered, int64_t result) {
    auto it = removals_.find(rid);
    if (it == removals_.end()) return;
    if (answered && result == BROADCAST_QUERY_DENY) it->second.denied = true;
    if (--it->second.outstanding == 0) finish_query(rid);
  });
  // finish_query sends the reply once every answer is in.
  return kReplyLater;
}

uint32_t Server::handle(Conn&, const proto::HidInput& req, proto::Empty&) {
  if (req.report.size() > kMaxInjectedReport) return kErrorInvalidParameter;
  std::vector<ReadCompletion> done;
  // Fed reports may satisfy waiting reads; those completions are sent before the error is
  // returned.
  uint32_t err = hid_.input(req.id, req.report, done);
  push_completions(done);
  return err;
}

uint32_t Server::handle(Conn&, const proto::HidOutputLog& req, proto::HidReports& rep) {
  uint64_t first = 0;
  const auto* log = hid_.output_log(req.id, &first);
  if (!log) return kErrorNotFound;
  // first is the number of log[0], and after is the last number the client has seen. With first
  // 10, five reports and after 12, skip is 3, so reports 13 and 14 are returned from 13. An after
  // of 20 caps skip at 5 and returns none, while an after below 10 returns the whole log.
  uint64_t skip = req.after >= first ? std::min<uint64_t>(req.after - first + 1, log->size()) : 0;
  rep.first = first + skip;
  rep.reports.assign(log->begin() + static_cast<ptrdiff_t>(skip), log->end());
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::HidOpen& req, proto::HidOpened& rep) {
  // An empty or overlong path is answered as not found, the same as a path that no device has.
  if (req.path.empty() || req.path.size() > kMaxPathRequest) return kErrorFileNotFound;
  rep.handle = hid_.open(req.path, c.id, c.pid, req.read != 0, req.write != 0);
  if (!rep.handle) return kErrorFileNotFound;
  // The reply carries the record of the device the new handle refers to.
  rep.device = *hid_.find(hid_.device_of(rep.handle, c.pid));
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::HidClose& req, proto::Empty&) {
  std::vector<ReadCompletion> done;
  if (!hid_.close(req.handle, c.pid, done)) return kErrorInvalidHandle;
  push_completions(done);
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::HidCancel& req, proto::Empty&) {
  std::vector<ReadCompletion> done;
  if (!hid_.cancel(req.handle, c.pid, c.id, done)) return kErrorInvalidHandle;
  push_completions(done);
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::HidWrite& req, proto::Empty&) {
  if (req.report.size() > proto::kMaxHidReport) return kErrorInvalidUserBuffer;
  return hid_.write(req.handle, c.pid, req.report);
}

uint32_t Server::handle(Conn& c, const proto::NotifyRegister& req, proto::NotifyRegistered& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  // Only the process that owns the window may register it.
  if (w->rec.pid != static_cast<uint32_t>(c.pid)) return kErrorAccessDenied;
  Notice n;
  n.conn = c.id;
  n.pid = c.pid;
  n.hwnd = req.hwnd;
  n.type = req.type;
  n.client_handle = req.client_handle;
  n.client_notify = req.client_notify;
  if (req.type == proto::kNotifyInterface) {
    // A class GUID must be exactly sizeof(GUID) bytes unless all classes are asked for, because
    // wants_hid compares it whole.
    if (!req.all_classes && req.class_guid.size() != sizeof(GUID)) return kErrorInvalidData;
    n.all_classes = req.all_classes != 0;
    n.class_guid = req.class_guid;
  } else if (req.type == proto::kNotifyHandle) {
    // A handle notice is bound to the device behind the handle at registration.
    n.device = hid_.device_of(req.handle, c.pid);
    if (!n.device) return kErrorInvalidHandle;
  } else {
    return kErrorInvalidData;
  }
  rep.id = next_notice_++;
  notices_[rep.id] = std::move(n);
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::NotifyUnregister& req, proto::Empty&) {
  auto it = notices_.find(req.id);
  // Another process's id is answered the same way as an unknown one.
  if (it == notices_.end() || it->second.pid != c.pid) return kErrorInvalidHandle;
  notices_.erase(it);
  return 0;
}

uint32_t Server::handle(Conn& c, const proto::SessionNotify& req, proto::Empty&) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (w->rec.pid != static_cast<uint32_t>(c.pid)) return kErrorAccessDenied;
  if (req.add)
    session_windows_[req.hwnd] = SessionWindow{w->rec.conn, req.flags};
  else
    session_windows_.erase(req.hwnd);
  return 0;
}

uint32_t Server::handle(Conn&, const proto::RaiseSession& req, proto::Empty&) {
  std::vector<uint32_t> targets;
  for (const auto& [hwnd, s] : session_windows_) {
    // Without NOTIFY_FOR_ALL_SESSIONS a window hears only of its own session.
    if (!(s.flags & kNotifyForAllSessions) && req.session != proto::kConsoleSession) continue;
    targets.push_back(hwnd);
  }
  for (uint32_t hwnd : targets)
    send_from_station(hwnd, WM_WTSSESSION_CHANGE, req.event, req.session, {});
  return 0;
}

uint32_t Server::handle(Conn&, const proto::RaisePower& req, proto::Empty&) {
  std::vector<uint32_t> targets;
  // Every window listed across all desktops receives the power event.
  for (const Window* w : windows_.list(proto::kAllDesktops, 0, 0)) targets.push_back(w->rec.hwnd);
  for (uint32_t hwnd : targets) send_from_station(hwnd, WM_POWERBROADCAST, req.event, req.data, {});
  return 0;
}

}  // namespace vz::station
