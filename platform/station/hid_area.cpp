/*
 * Carries the station's HID requests into the HidDevices bookkeeping and turns what it returns
 * into packets, log lines, monitor events and device-change notices. A handler returns 0, a
 * Windows error code, or kReplyLater when it queues the reply itself. That happens for a removal
 * that must first hear from registered windows (kept in removals_ until every answer is in), for a
 * write handed to a backend that owns the device, and for a notice registration whose device is
 * already gone. Read completions are gathered into a vector and sent by push_completions to
 * whichever connections still exist. plug, feed and pull give a backend the same path that
 * requests take.
 */
#include "station/hid_area.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dbt.h"
#include "protocol/station_dir.h"
#include "station/errors.h"
#include "station/limits.h"
#include "winuser.h"

namespace vz::station {

// Profile devices go straight into the bookkeeping. Unlike plug, nothing is logged, shown to
// monitors or announced to registered windows.
void HidArea::add_profile_devices(const std::vector<machine::HidDevice>& devices) {
  devices_.add_profile_devices(devices);
}

uint32_t HidArea::plug(proto::HidRecord rec, std::string& error, uint32_t conn) {
  uint32_t id = devices_.add(std::move(rec), error);
  // A refused record takes no id. The reason goes to the log with control characters escaped, and
  // the caller gets 0 with error still set.
  if (!id) {
    log_.write("refused a HID device: " + escape_controls(error));
    return 0;
  }
  // Read back from the table rather than from rec, since add fills in the id and, when it is
  // empty, the path.
  const proto::HidRecord& added = *devices_.find(id);
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", added.vendor_id, added.product_id);
  log_.write("HID device " + std::to_string(id) + " added (" + ids +
             "): " + escape_controls(added.path));
  // Monitors hear of the arrival before windows registered for device-interface notices do.
  show(proto::kWatchDevice, conn, id, {}, DBT_DEVICEARRIVAL, added.path);
  notices_.interface_event(DBT_DEVICEARRIVAL, added.path);
  return id;
}

uint32_t HidArea::feed(uint32_t device, std::vector<uint8_t> report, uint32_t conn) {
  // Monitors see the report as injected, before its length is adjusted. A report for an id that is
  // not present now is not shown.
  if (devices_.find(device)) show(proto::kWatchHidInput, conn, device, report);
  // The copy is needed because input takes report by value and pads or cuts it. delivered is cut
  // the same way below, so watchers see what readers got: a 3-byte report for a device with
  // input_length 8 becomes 8 bytes ending in five zeros.
  std::vector<uint8_t> delivered = report;
  std::vector<ReadCompletion> done;
  uint32_t err = devices_.input(device, std::move(report), done);
  push_completions(done);
  if (!err) {
    // What the device delivered, for its watchers: the report at its input length.
    delivered.resize(devices_.find(device)->input_length, 0);
    // false marks input. The third argument is the log number that record_output passes for output
    // reports; input has none, so it is 0.
    watchers_.report(device, false, 0, wall_clock_us(), delivered);
  }
  return err;
}

// ---- removals ----

void HidArea::show(proto::WatchKind kind, uint32_t conn, uint32_t device,
                   const std::vector<uint8_t>& report, uint32_t event, const std::string& path) {
  // Nothing is built when no monitor is watching.
  if (!monitors_.watching()) return;
  proto::WatchEvent e;
  e.kind = kind;
  Conn* c = conns_.find(conn);
  // When conns_ has no connection for conn, the event is shown as coming from the station itself.
  e.from = c ? monitors_.thread(*c) : MonitorArea::station();
  e.id = device;
  e.event = event;
  e.text = path;
  // data_size keeps the full length while data holds at most kWatchDataMax bytes, so a monitor can
  // tell that the report was cut.
  e.data_size = static_cast<uint32_t>(report.size());
  e.data.assign(report.begin(),
                report.begin() + std::min<size_t>(report.size(), proto::kWatchDataMax));
  monitors_.show(std::move(e));
}

void HidArea::complete_removal(uint32_t device, bool pending, uint32_t requester) {
  const proto::HidRecord* rec = devices_.find(device);
  // An id that is absent or already removed does nothing, so pulling the same device a second time
  // has no effect.
  if (!rec) return;
  // The path is copied out because remove erases the record when no handle is open, which would
  // leave rec dangling.
  std::string path = rec->path;
  // Reads fail first, as the driver fails them when the device goes; the notices follow.
  auto failed = devices_.remove(device);
  if (backend_) backend_->removed(device);
  log_.write("HID device " + std::to_string(device) + " removed: " + escape_controls(path));
  show(proto::kWatchDevice, requester, device, {}, DBT_DEVICEREMOVECOMPLETE, path);
  watchers_.gone(device, wall_clock_us());
  // Completions go out after the log line, monitor event and watcher notice, and before any window
  // hears of the removal.
  push_completions(failed);
  // Only a removal asked for as pending gets DBT_DEVICEREMOVEPENDING, and it always comes ahead of
  // DBT_DEVICEREMOVECOMPLETE.
  if (pending) notices_.handle_event(device, DBT_DEVICEREMOVEPENDING);
  notices_.handle_event(device, DBT_DEVICEREMOVECOMPLETE);
  notices_.interface_event(DBT_DEVICEREMOVECOMPLETE, path);
}

void HidArea::finish_query(uint32_t removal_id) {
  auto it = removals_.find(removal_id);
  if (it == removals_.end()) return;
  // The removal is copied and erased before anything is acted on. Callbacks of later answers for
  // this id then find nothing and cannot finish it twice.
  Removal r = it->second;
  removals_.erase(it);
  if (r.denied) {
    log_.write("HID device " + std::to_string(r.device) + " stays: a window denied its removal");
    // The device stays plugged in, and windows registered on it hear that the query failed.
    notices_.handle_event(r.device, DBT_DEVICEQUERYREMOVEFAILED);
  } else {
    // If the device vanished while windows were being asked, complete_removal does nothing, and
    // the reply below still reports denied 0.
    complete_removal(r.device, r.pending, r.requester);
  }
  // This is the reply that HidRemove promised with kReplyLater, queued by the requester's
  // connection id.
  conns_.queue(r.requester, transport::frame_reply<proto::HidRemove>(
                                proto::HidRemoved{static_cast<uint8_t>(r.denied ? 1 : 0)}));
}

// ---- reads ----

void HidArea::push_completions(std::vector<ReadCompletion>& done) {
  for (ReadCompletion& r : done) {
    Conn* c = conns_.find(r.conn);
    // The reader's connection has gone, so its completion is dropped.
    if (!c) continue;
    proto::HidReadDone rec;
    rec.handle = r.handle;
    rec.error = r.error;
    rec.tag = r.tag;
    // The report is cut to kMaxHidReport bytes to fit the fixed record. Length 0, for an error or
    // an empty report, copies nothing.
    rec.length = static_cast<uint32_t>(std::min<size_t>(r.report.size(), proto::kMaxHidReport));
    if (rec.length) std::memcpy(rec.report, r.report.data(), rec.length);
    std::vector<uint8_t> bytes;
    transport::frame_fixed(rec, bytes);
    conns_.queue(*c, std::move(bytes));
  }
}

bool HidArea::on_read(Conn& c, const Packet& p) {
  proto::HidReadStart start;
  // Only an undecodable packet returns false. A bad handle, a missing device or no read access
  // comes back to the reader as an error completion.
  if (!p.decode(start)) return false;
  std::vector<ReadCompletion> done;
  // The pid is used for the handle lookup, and the connection id decides where completions go.
  devices_.read(start.handle, c.pid, c.id, start.tag, start.credit, done);
  push_completions(done);
  return true;
}

void HidArea::thread_gone(uint32_t conn) {
  // The thread's pending reads and armed credits end, and watchers_ and notices_ are told. Its
  // handles stay open until process_gone closes what the pid holds.
  devices_.forget_conn(conn);
  watchers_.thread_gone(conn);
  notices_.thread_gone(conn);
}

void HidArea::process_gone(pid_t pid) {
  // Each of the pid's handles is closed: its pending reads are aborted with their completions
  // discarded, and a removed device whose last handle this was is forgotten.
  devices_.close_all_of(pid);
}

// ---- handlers ----

uint32_t HidArea::handle(Conn&, const proto::HidList&, proto::HidDeviceList& rep) {
  rep.devices = devices_.list();
  return 0;
}

uint32_t HidArea::handle(Conn& c, const proto::HidAdd& req, proto::HidRecord& rep) {
  std::string error;
  // The reason in error is dropped here. The caller only learns kErrorInvalidParameter, while the
  // station log keeps the reason.
  uint32_t id = plug(req.device, error, c.id);
  if (!id) return kErrorInvalidParameter;
  // The reply carries the record as stored, with its assigned id and any generated path.
  rep = *devices_.find(id);
  return 0;
}

uint32_t HidArea::handle(Conn& c, const proto::HidRemove& req, proto::HidRemoved& rep) {
  // This check comes first, so an absent device gets kErrorNotFound even when no query was asked
  // for.
  if (!devices_.find(req.id)) return kErrorNotFound;
  // Without query, or with nobody registered on the device, asked is 0 and the device goes at
  // once.
  uint32_t asked = req.query ? notices_.handle_registrations(req.id) : 0;
  if (asked == 0) {
    complete_removal(req.id, req.pending != 0, c.id);
    rep.denied = 0;
    return 0;
  }
  // Removal ids start at 1 and tell apart the queries still waiting for answers.
  uint32_t rid = next_removal_++;
  removals_[rid] = Removal{c.id, req.id, asked, false, req.pending != 0};
  // Each callback counts outstanding down, and only an answered BROADCAST_QUERY_DENY sets denied.
  // Example: asked is 3 and one window denies, so the third answer brings the count to 0 and
  // finish_query keeps the device and replies denied 1.
  notices_.handle_event(req.id, DBT_DEVICEQUERYREMOVE, [this, rid](bool answered, int64_t result) {
    auto it = removals_.find(rid);
    // A removal that has already finished ignores later calls.
    if (it == removals_.end()) return;
    if (answered && result == BROADCAST_QUERY_DENY) it->second.denied = true;
    if (--it->second.outstanding == 0) finish_query(rid);
  });
  return kReplyLater;
}

uint32_t HidArea::handle(Conn& c, const proto::HidInput& req, proto::Empty&) {
  // The size is checked before feed, which then pads or cuts the report to the device's input
  // length.
  if (req.report.size() > kMaxInjectedReport) return kErrorInvalidParameter;
  return feed(req.id, req.report, c.id);
}

uint32_t HidArea::handle(Conn&, const proto::HidOutputLog& req, proto::HidReports& rep) {
  uint64_t first = 0;
  const auto* log = devices_.output_log(req.id, &first);
  if (!log) return kErrorNotFound;
  // after is the number of the last report the caller has, and skip counts the kept reports up to
  // it. Example: 10 written and 4 kept gives first 7 (reports 7..10). after 8 skips 2 and returns
  // 9 and 10; after 20 skips all 4 with rep.first 11; after 3 skips none.
  uint64_t skip = req.after >= first ? std::min<uint64_t>(req.after - first + 1, log->size()) : 0;
  rep.first = first + skip;
  rep.reports.assign(log->begin() + static_cast<ptrdiff_t>(skip), log->end());
  const auto* times = devices_.output_times(req.id);
  // The same skip is applied to the times list.
  rep.times_us.assign(times->begin() + static_cast<ptrdiff_t>(skip), times->end());
  return 0;
}

uint32_t HidArea::handle(Conn& c, const proto::HidWatch& req, proto::Empty&) {
  // Only a present device can be watched.
  if (!devices_.find(req.id)) return kErrorNotFound;
  watchers_.add(c.id, req);
  return 0;
}

uint32_t HidArea::handle(Conn& c, const proto::HidOpen& req, proto::HidOpened& rep) {
  // An empty or overlong path gets the same error as a path that no present device has.
  if (req.path.empty() || req.path.size() > kMaxPathRequest) return kErrorFileNotFound;
  rep.handle = devices_.open(req.path, c.id, c.pid, req.read != 0, req.write != 0);
  if (!rep.handle) return kErrorFileNotFound;
  // find is not null here, because open only succeeds for a path in present_paths_, whose device
  // is present.
  rep.device = *devices_.find(devices_.device_of(rep.handle, c.pid));
  return 0;
}

uint32_t HidArea::handle(Conn& c, const proto::HidClose& req, proto::Empty&) {
  std::vector<ReadCompletion> done;
  // This fails unless the handle belongs to the caller's pid; reads pending on it end aborted.
  if (!devices_.close(req.handle, c.pid, done)) return kErrorInvalidHandle;
  push_completions(done);
  return 0;
}

uint32_t HidArea::handle(Conn& c, const proto::HidCancel& req, proto::Empty&) {
  std::vector<ReadCompletion> done;
  // Only reads this connection started are ended; other threads' reads on the handle keep waiting.
  if (!devices_.cancel(req.handle, c.pid, c.id, done)) return kErrorInvalidHandle;
  push_completions(done);
  return 0;
}

uint32_t HidArea::handle(Conn& c, const proto::HidWrite& req, proto::Empty&) {
  // A report over kMaxHidReport is refused before any handle check. check_write then requires
  // exactly the device's output length.
  if (req.report.size() > proto::kMaxHidReport) return kErrorInvalidUserBuffer;
  uint32_t device = 0;
  if (uint32_t err = devices_.check_write(req.handle, c.pid, req.report.size(), device)) return err;
  // A device no backend owns takes the write at once: the report is recorded and the call
  // succeeds.
  if (!backend_ || !backend_->owns(device)) {
    record_output(c.id, device, req.report);
    return 0;
  }
  // A real device takes its time: the caller hears how the write went once it has.
  backend_->write(device, req.report,
                  [this, conn = c.id, device, report = req.report](uint32_t err) {
                    // A failed write is answered with err and never reaches the output log or
                    // monitors.
                    if (err) {
                      conns_.queue(conn, transport::frame_failure<proto::HidWrite>(err));
                      return;
                    }
                    record_output(conn, device, report);
                    conns_.queue(conn, transport::frame_reply<proto::HidWrite>(proto::Empty{}));
                  });
  return kReplyLater;
}

void HidArea::record_output(uint32_t conn, uint32_t device, std::vector<uint8_t> report) {
  show(proto::kWatchHidOutput, conn, device, report);
  devices_.log_output(device, report);
  uint64_t first = 0;
  const auto* log = devices_.output_log(device, &first);
  const auto* times = devices_.output_times(device);
  // The newest report's number is the count written since plugging. With 10 written and 4 kept,
  // first is 7, and 7 + 4 - 1 gives 10. It is passed with the newest entry of times.
  if (log && times && !log->empty() && !times->empty())
    watchers_.report(device, true, first + log->size() - 1, times->back(), report);
}

uint32_t HidArea::handle(Conn& c, const proto::NotifyRegister& req, proto::NotifyRegistered& rep) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  // Only the process that owns the window may register for notices on it.
  if (w->rec.pid != static_cast<uint32_t>(c.pid)) return kErrorAccessDenied;
  Notice n;
  n.conn = c.id;
  n.pid = c.pid;
  n.hwnd = req.hwnd;
  n.type = req.type;
  n.client_handle = req.client_handle;
  n.client_notify = req.client_notify;
  if (req.type == proto::kNotifyInterface) {
    // An interface registration needs all_classes or a class GUID of exactly sizeof(GUID) bytes.
    // With all_classes set, class_guid is kept unchecked.
    if (!req.all_classes && req.class_guid.size() != sizeof(GUID)) return kErrorInvalidData;
    n.all_classes = req.all_classes != 0;
    n.class_guid = req.class_guid;
  } else if (req.type == proto::kNotifyHandle) {
    // device_of still answers for an open handle whose device was removed, so such a registration
    // is accepted; find tells the two cases apart below.
    n.device = devices_.device_of(req.handle, c.pid);
    if (!n.device) return kErrorInvalidHandle;
  } else {
    return kErrorInvalidData;
  }
  bool gone = n.type == proto::kNotifyHandle && !devices_.find(n.device);
  rep.id = notices_.add(std::move(n));
  if (!gone) return 0;
  // The device was pulled before the window asked: its removal is all there is left
  // to hear, and it comes after the reply, once the caller knows its registration.
  conns_.queue(c, transport::frame_reply<proto::NotifyRegister>(rep));
  notices_.registration_event(rep.id, DBT_DEVICEREMOVECOMPLETE);
  // kReplyLater keeps the caller from sending a second reply, since one is already queued.
  return kReplyLater;
}

uint32_t HidArea::handle(Conn& c, const proto::NotifyUnregister& req, proto::Empty&) {
  // Any refusal by notices_ for this id and pid is reported as an invalid handle.
  return notices_.remove(req.id, c.pid) ? 0 : kErrorInvalidHandle;
}

}  // namespace vz::station
