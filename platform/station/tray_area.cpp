#include "station/tray_area.h"

#include <algorithm>

#include "station/errors.h"
#include "station/limits.h"

namespace vz::station {

uint32_t TrayArea::handle(Conn&, const proto::TrayIcon& req, proto::Empty&) {
  auto it = std::find_if(icons_.begin(), icons_.end(), [&](const proto::TrayRecord& t) {
    return t.owner == req.icon.owner && t.id == req.icon.id;
  });
  switch (req.op) {
    case proto::kTrayAdd:
      if (it != icons_.end() || !windows_.find(req.icon.owner)) return kErrorInvalidParameter;
      if (req.icon.image.size() > kMaxName || req.icon.tip.size() > kMaxName)
        return kErrorInvalidParameter;
      icons_.push_back(req.icon);
      return 0;
    case proto::kTrayModify:
      if (it == icons_.end()) return kErrorInvalidParameter;
      if (req.icon.image.size() > kMaxName || req.icon.tip.size() > kMaxName)
        return kErrorInvalidParameter;
      *it = req.icon;
      return 0;
    case proto::kTrayDelete:
      if (it == icons_.end()) return kErrorInvalidParameter;
      icons_.erase(it);
      return 0;
  }
  return kErrorInvalidParameter;
}

uint32_t TrayArea::handle(Conn&, const proto::ListTray&, proto::TrayList& rep) {
  // Icons whose owner window is gone are dropped, as the shell does when it notices.
  std::erase_if(icons_, [&](const proto::TrayRecord& t) { return !windows_.find(t.owner); });
  rep.icons = icons_;
  return 0;
}

}  // namespace vz::station
