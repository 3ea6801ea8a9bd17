/*
 * Handles session-change registrations and raises session and power events. Windows register by
 * handle, and a raised event is first shown to monitors and then sent to the chosen windows
 * through StationSends. A registration ends when the window's owner unregisters it or when the
 * connection that made it ends.
 */
#include "station/session_area.h"

#include <vector>

#include "station/errors.h"
#include "winuser.h"

namespace vz::station {

namespace {
constexpr uint32_t kNotifyForAllSessions = 1;
}  // namespace

// Only the process that owns the window may register or unregister it. Registering again replaces
// the stored flags and connection.
uint32_t SessionArea::handle(Conn& c, const proto::SessionNotify& req, proto::Empty&) {
  Window* w = windows_.find(req.hwnd);
  if (!w) return kErrorInvalidWindowHandle;
  if (w->rec.pid != static_cast<uint32_t>(c.pid)) return kErrorAccessDenied;
  if (req.add)
    registered_[req.hwnd] = Registered{w->rec.conn, req.flags};
  else
    registered_.erase(req.hwnd);
  return 0;
}

uint32_t SessionArea::handle(Conn& c, const proto::RaiseSession& req, proto::Empty&) {
  monitors_.show_raised(proto::kWatchSession, c, req.event, req.session, 0);
  std::vector<uint32_t> targets;
  for (const auto& [hwnd, r] : registered_) {
    // Without NOTIFY_FOR_ALL_SESSIONS a window hears only of its own session.
    if (!(r.flags & kNotifyForAllSessions) && req.session != proto::kConsoleSession) continue;
    targets.push_back(hwnd);
  }
  for (uint32_t hwnd : targets) sends_.send(hwnd, WM_WTSSESSION_CHANGE, req.event, req.session, {});
  return 0;
}

uint32_t SessionArea::handle(Conn& c, const proto::RaisePower& req, proto::Empty&) {
  monitors_.show_raised(proto::kWatchPower, c, req.event, 0, req.data);
  std::vector<uint32_t> targets;
  // Every window that list() returns across all desktops is sent WM_POWERBROADCAST with the event
  // and its data.
  for (const Window* w : windows_.list(proto::kAllDesktops, 0, 0)) targets.push_back(w->rec.hwnd);
  for (uint32_t hwnd : targets) sends_.send(hwnd, WM_POWERBROADCAST, req.event, req.data, {});
  return 0;
}

void SessionArea::thread_gone(uint32_t conn) {
  std::erase_if(registered_, [&](const auto& r) { return r.second.conn == conn; });
}

}  // namespace vz::station
