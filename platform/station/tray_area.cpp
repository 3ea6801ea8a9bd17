/*
 * Keeps the notification area's icons in a vector keyed by owner window and id, and applies add,
 * modify and delete requests to it. shown() reports each applied change to the displays and, when
 * a monitor is watching, to the monitors. Listing first drops icons whose owner window no longer
 * exists, then copies the rest.
 */
#include "station/tray_area.h"

#include <algorithm>

#include "station/errors.h"
#include "station/limits.h"

namespace vz::station {

uint32_t TrayArea::handle(Conn&, const proto::TrayIcon& req, proto::Empty&) {
  // Found before the switch: add needs no match, while modify and delete need one.
  auto it = std::find_if(icons_.begin(), icons_.end(), [&](const proto::TrayRecord& t) {
    return t.owner == req.icon.owner && t.id == req.icon.id;
  });
  switch (req.op) {
    case proto::kTrayAdd:
      // A duplicate (owner, id) pair, or an owner that is not a live window, is refused.
      if (it != icons_.end() || !windows_.find(req.icon.owner)) return kErrorInvalidParameter;
      if (req.icon.image.size() > kMaxName || req.icon.tip.size() > kMaxName)
        return kErrorInvalidParameter;
      icons_.push_back(req.icon);
      return shown(req.op, req.icon);
    case proto::kTrayModify:
      if (it == icons_.end()) return kErrorInvalidParameter;
      if (req.icon.image.size() > kMaxName || req.icon.tip.size() > kMaxName)
        return kErrorInvalidParameter;
      *it = req.icon;
      return shown(req.op, req.icon);
    case proto::kTrayDelete:
      if (it == icons_.end()) return kErrorInvalidParameter;
      icons_.erase(it);
      // The event is built from the request's icon, which matches the removed one by owner and id.
      return shown(req.op, req.icon);
  }
  // Any op other than the three ends here.
  return kErrorInvalidParameter;
}

uint32_t TrayArea::shown(uint8_t op, const proto::TrayRecord& icon) {
  displays_.changed(proto::kDisplayTray, icon.owner);
  if (!monitors_.watching()) return 0;
  proto::WatchEvent e;
  e.kind = proto::kWatchTray;
  e.event = op;
  e.to = monitors_.window(icon.owner);
  e.id = icon.id;
  e.msg = icon.callback_msg;
  e.text = icon.image;
  e.tip = icon.tip;
  monitors_.show(std::move(e));
  return 0;
}

uint32_t TrayArea::handle(Conn&, const proto::ListTray&, proto::TrayList& rep) {
  // Icons whose owner window is gone are dropped, as the shell does when it notices.
  std::erase_if(icons_, [&](const proto::TrayRecord& t) { return !windows_.find(t.owner); });
  rep.icons = icons_;
  return 0;
}

}  // namespace vz::station
