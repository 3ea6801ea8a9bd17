/*
 * Serves the window requests of client connections. Each handle() checks its request against the
 * caller's connection, the limits and the WindowTable it owns, then applies the change through the
 * table and tells the DisplayArea about changes a display shows. Growth is checked first through
 * room_for(), against both the process's and the station's held bytes. Desktop handles are counted
 * per process. remove_unused_desktops() runs after closes and process exits, and every window
 * removal goes through destroy() so each removed window is reported.
 */
#include "station/window_area.h"

#include "protocol/text.h"
#include "station/errors.h"
#include "station/limits.h"

namespace vz::station {

namespace {

// A listed window is its record: fourteen numbers and three texts with their lengths.
// Records are listed a page at a time, so a listing fits one reply whatever the windows
// hold: a page stops short of kListPage, and one more record always fits beside it.
constexpr size_t kListedNumbers = 17 * sizeof(uint32_t);
// Each page of records is capped at 8 MiB. The assertion keeps such a page, plus one more record
// with its largest texts and 4096 further bytes, below the packet limit.
constexpr size_t kListPage = 8u << 20;
static_assert(kListPage + kListedNumbers + 2 * kMaxName + kMaxTitle + 4096 < transport::kMaxPacket);

// The record's fixed numbers plus its three texts. A 10-byte desktop name, a 6-byte class and a
// 20-byte title count 68 + 36 = 104.
size_t listed_size(const proto::WindowRecord& r) {
  return kListedNumbers + r.desktop_name.size() + r.class_name.size() + r.title.size();
}

// The child style bit: a window with it must be made with a parent.
constexpr uint32_t kWsChild = 0x40000000;
constexpr int32_t kGwlWndProc = -4;
// The window longs a display shows: the style (visible, enabled, a control's kind), the
// extended style and the control id.
constexpr int32_t kGwlStyle = -16;
constexpr int32_t kGwlExStyle = -20;
constexpr int32_t kGwlId = -12;
// A positive index, so for a dialog class it lands among the extra window longs that WindowTable
// keeps.
constexpr int32_t kDwlpDlgProc = 8;

bool matches(const std::string& want, const std::string& have) {
  return ascii_lower(want) == ascii_lower(have);
}

}  // namespace

// Both must hold with `more` added: the process's own bytes and the station-wide total.
bool WindowArea::room_for(uint32_t pid, size_t more) const {
  return table_.usage(pid).bytes + more <= kMaxHeldBytesPerProcess &&
         table_.total().bytes + more <= kMaxHeldBytesTotal;
}

// The table keeps only the desktop id; the name comes from the desktop and stays empty if that
// desktop is gone.
proto::WindowRecord WindowArea::record_of(const Window& w) {
  proto::WindowRecord r = w.rec;
  if (Desktop* d = table_.desktop(r.desktop)) r.desktop_name = d->name;
  return r;
}

uint32_t WindowArea::handle(Conn& c, const proto::CreateWindow& req,
                            proto::CreateWindowReply& rep) {
  // A class name is required, and texts over their limits are refused before anything changes.
  if (req.class_name.empty() || req.class_name.size() > kMaxName || req.title.size() > kMaxTitle)
    return kErrorInvalidParameter;
  proto::WindowRecord r;
  r.desktop = c.desktop;
  // A child goes on its parent's desktop, not the caller's.
  if (req.parent) {
    Window* p = table_.find(req.parent);
    if (!p) return kErrorInvalidWindowHandle;
    r.desktop = p->rec.desktop;
  } else if (req.style & kWsChild) {
    return kErrorTlwWithWsChild;
  }
  // The owner must exist even for a child, whose owner is then cleared, since only top-level
  // windows are owned.
  if (req.owner && !table_.find(req.owner)) return kErrorInvalidWindowHandle;
  r.conn = c.id;
  r.pid = static_cast<uint32_t>(c.pid);
  r.tid = c.tid;
  r.class_name = req.class_name;
  r.title = req.title;
  r.style = req.style;
  r.exstyle = req.exstyle;
  r.parent = req.parent;
  r.owner = req.parent ? 0 : req.owner;
  r.id = req.id;
  r.x = req.x;
  r.y = req.y;
  r.width = req.width;
  r.height = req.height;
  // The window count is checked before bytes. The cost checked is what held_bytes gives a fresh
  // window that has no properties or extra longs.
  Usage used = table_.usage(r.pid);
  if (used.windows >= kMaxWindowsPerProcess) return kErrorNoMoreUserHandles;
  if (!room_for(r.pid, WindowTable::kWindowCost + r.title.size() + r.class_name.size()))
    return kErrorNotEnoughMemory;
  rep.hwnd = table_.create(std::move(r));
  // 0 means the table has given out every handle.
  if (!rep.hwnd) return kErrorNoMoreUserHandles;
  displays_.changed(proto::kDisplayWindow, rep.hwnd);
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::DestroyWindow& req, proto::HandleList& rep) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (w->rec.conn != c.id) return kErrorAccessDenied;  // only the owning thread may destroy
  // The reply lists every removed window, deepest first, including children and owned windows.
  rep.handles = destroy(req.hwnd);
  return 0;
}

uint32_t WindowArea::handle(Conn&, const proto::WindowInfo& req, proto::WindowRecord& rep) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  rep = record_of(*w);
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::ListWindows& req, proto::WindowList& rep) {
  if (req.parent && !table_.find(req.parent)) return kErrorInvalidWindowHandle;
  // kCallerDesktop stands for the connection's own desktop.
  uint32_t desktop = req.desktop == proto::kCallerDesktop ? c.desktop : req.desktop;
  size_t bytes = 0;
  for (const Window* w : table_.list(desktop, req.parent, req.tid)) {
    // Class names match without regard to case, titles only exactly.
    if (req.match_class && !matches(req.class_name, w->rec.class_name)) continue;
    if (req.match_title && w->rec.title != req.title) continue;
    // Paging: the client passes the previous reply's more_after as after, and windows up to and
    // including it are skipped. The table lists in handle order, so the listing goes on where the
    // last page stopped.
    if (w->rec.hwnd <= req.after) continue;
    // Handle-only listings are not paged: every match goes into one reply.
    if (req.handles_only) {
      rep.handles.push_back(w->rec.hwnd);
      continue;
    }
    proto::WindowRecord r = record_of(*w);
    const size_t size = listed_size(r);
    // The first record always goes in, whatever its size. A later one that would pass kListPage
    // ends the page. For example, with 8 MiB minus 50 bytes used, a 104-byte record stops it and
    // more_after names the last record sent.
    if (!rep.windows.empty() && bytes + size > kListPage) {
      rep.more_after = rep.windows.back().hwnd;
      break;
    }
    bytes += size;
    rep.windows.push_back(std::move(r));
  }
  return 0;
}

uint32_t WindowArea::handle(Conn&, const proto::SetWindowText& req, proto::Empty&) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (req.title.size() > kMaxTitle) return kErrorInvalidParameter;
  // Only a longer title needs room, since a shorter one frees bytes. change() recounts the window
  // so usage follows the new title.
  if (req.title.size() > w->rec.title.size() &&
      !room_for(w->rec.pid, req.title.size() - w->rec.title.size()))
    return kErrorNotEnoughMemory;
  table_.change(*w, [&](Window& changed) { changed.rec.title = req.title; });
  displays_.changed(proto::kDisplayWindow, req.hwnd);
  return 0;
}

uint32_t WindowArea::handle(Conn&, const proto::GetWindowLong& req, proto::LongValue& rep) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  auto v = table_.get_long(*w, req.index);
  if (!v) return kErrorInvalidIndex;
  rep.value = *v;
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::SetWindowLong& req, proto::LongValue& rep) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  // Procedure addresses (the window's, a dialog's) mean nothing outside their own
  // process, and letting another process set one would let it choose what runs there.
  bool procedure = req.index == kGwlWndProc ||
                   (req.index == kDwlpDlgProc && ascii_lower(w->rec.class_name) == "#32770");
  // Only a thread of the window's own process may set these.
  if (procedure && w->rec.pid != static_cast<uint32_t>(c.pid)) return kErrorAccessDenied;
  // A positive index the window does not hold yet adds one extra long at kExtraCost, so room is
  // checked. Fixed longs and already-held extras cost nothing more.
  if (req.index >= 0 && !w->extra.contains(req.index) &&
      !room_for(w->rec.pid, WindowTable::kExtraCost))
    return kErrorNotEnoughMemory;
  auto old = table_.set_long(*w, req.index, req.value);
  if (!old) return kErrorInvalidIndex;
  rep.value = *old;
  // Displays are told only when a long they show really changed value.
  const bool shown = req.index == kGwlStyle || req.index == kGwlExStyle || req.index == kGwlId;
  if (shown && *old != req.value) displays_.changed(proto::kDisplayWindow, req.hwnd);
  return 0;
}

uint32_t WindowArea::handle(Conn&, const proto::SetProp& req, proto::Empty&) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (req.name.empty() || req.name.size() > kMaxName) return kErrorInvalidParameter;
  // Properties are keyed by lower-case name, but the name as given is kept for listing. The cost
  // counts both the key and the name.
  std::string key = ascii_lower(req.name);
  // Replacing an existing property needs no check: lower-casing keeps the length, so the key and
  // name cost the same and the value is not counted.
  if (!w->props.contains(key) &&
      !room_for(w->rec.pid, WindowTable::kPropCost + key.size() + req.name.size()))
    return kErrorNotEnoughMemory;
  table_.change(*w, [&](Window& changed) { changed.props[key] = {req.name, req.value}; });
  return 0;
}

uint32_t WindowArea::handle(Conn&, const proto::GetProp& req, proto::PropValue& rep) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  auto it = w->props.find(ascii_lower(req.name));
  // A missing property leaves rep as it was and still succeeds.
  if (it != w->props.end()) rep = {1, it->second.value};
  return 0;
}

uint32_t WindowArea::handle(Conn&, const proto::RemoveProp& req, proto::PropValue& rep) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  auto it = w->props.find(ascii_lower(req.name));
  if (it != w->props.end()) {
    rep = {1, it->second.value};
    // Erased inside change() so the process's usage drops by the property's cost.
    table_.change(*w, [&](Window& changed) { changed.props.erase(it); });
  }
  return 0;
}

uint32_t WindowArea::handle(Conn&, const proto::ListProps& req, proto::PropList& rep) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  for (const auto& [key, prop] : w->props) rep.props.push_back(prop);
  return 0;
}

uint32_t WindowArea::handle(Conn&, const proto::RegisterMessage& req, proto::MessageNumber& rep) {
  if (req.name.empty() || req.name.size() > kMaxName) return kErrorInvalidParameter;
  rep.msg = table_.register_message(req.name);
  // 0 from the table means the message numbers are used up.
  return rep.msg ? 0 : kErrorNotEnoughMemory;
}

uint32_t WindowArea::handle(Conn&, const proto::SetForeground& req, proto::Empty&) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  // The foreground window is kept per desktop, on the window's desktop rather than the caller's.
  if (Desktop* d = table_.desktop(w->rec.desktop)) d->foreground = req.hwnd;
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::GetForeground&, proto::WindowHandle& rep) {
  Desktop* d = table_.desktop(c.desktop);
  // A foreground handle that no longer names a window reads as 0.
  rep.hwnd = d && table_.find(d->foreground) ? d->foreground : 0;
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::OpenDesktop& req, proto::DesktopId& rep) {
  // An empty or too-long name, or one containing a backslash, is refused.
  if (req.name.empty() || req.name.size() > kMaxName || req.name.find('\\') != std::string::npos)
    return kErrorInvalidName;
  Desktop* d = table_.desktop_by_name(req.name);
  if (!d && !req.create) return kErrorFileNotFound;
  if (!d) d = table_.desktop(table_.add_desktop(req.name));
  // Each open adds one handle for the calling process. CloseDesktop takes one away, and the
  // desktop stays while any remain.
  ++d->handles[static_cast<uint32_t>(c.pid)];
  rep.desktop = d->id;
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::SetThreadDesktop& req, proto::Empty&) {
  if (!table_.desktop(req.desktop)) return kErrorInvalidHandle;
  // A thread that already owns windows cannot move to another desktop.
  if (req.desktop != c.desktop && !table_.owned_by(c.id).empty()) return kErrorBusy;
  c.desktop = req.desktop;
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::GetThreadDesktop& req, proto::DesktopId& rep) {
  // A tid of 0, or the caller's own tid, means the caller's desktop.
  if (req.tid == 0 || req.tid == c.tid) {
    rep.desktop = c.desktop;
    return 0;
  }
  Conn* other = conns_.find_thread(req.tid);
  if (!other) return kErrorInvalidParameter;
  rep.desktop = other->desktop;
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::CloseDesktop& req, proto::Empty&) {
  Desktop* d = table_.desktop(req.desktop);
  if (!d) return kErrorInvalidHandle;
  auto held = d->handles.find(static_cast<uint32_t>(c.pid));
  // The caller's process must hold a handle to this desktop.
  if (held == d->handles.end()) return kErrorInvalidHandle;
  // A desktop that a thread of the caller is on cannot be closed by it.
  for (uint32_t id : conns_.of_process(c.pid))
    if (Conn* thread = conns_.find(id); thread && thread->desktop == d->id) return kErrorBusy;
  // Erasing the entry at zero matters, because a desktop with a non-empty handle map is kept.
  if (--held->second == 0) d->handles.erase(held);
  remove_unused_desktops();
  return 0;
}

void WindowArea::remove_unused_desktops() {
  // Desktops that connections are on count as in use, alongside every window's desktop.
  table_.remove_unused_desktops(conns_.desktops());
}

uint32_t WindowArea::handle(Conn&, const proto::MoveWindow& req, proto::Empty&) {
  Window* w = table_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  // move and size choose which parts change; the displays are told even when neither is set.
  if (req.move) {
    w->rec.x = req.x;
    w->rec.y = req.y;
  }
  if (req.size) {
    w->rec.width = req.width;
    w->rec.height = req.height;
  }
  displays_.changed(proto::kDisplayWindow, req.hwnd);
  return 0;
}

uint32_t WindowArea::handle(Conn& c, const proto::Leave&, proto::Empty&) {
  // Leaving destroys the thread's windows just as its end does.
  thread_gone(c.id);
  return 0;
}

void WindowArea::thread_gone(uint32_t conn) {
  // owned_by returns its own vector, so destroying does not disturb the loop. A window already
  // taken with an earlier one's tree yields an empty destroy.
  for (uint32_t h : table_.owned_by(conn)) destroy(h);
}

std::vector<uint32_t> WindowArea::destroy(uint32_t hwnd) {
  std::vector<uint32_t> gone = table_.destroy(hwnd);
  // Each removed window is reported as destroyed, deepest first.
  for (uint32_t h : gone) displays_.changed(proto::kDisplayDestroyed, h);
  return gone;
}

void WindowArea::process_gone(pid_t pid) {
  // Handles go first, so the desktops only they kept can then be removed.
  table_.release_desktop_handles(static_cast<uint32_t>(pid));
  remove_unused_desktops();
}

}  // namespace vz::station
