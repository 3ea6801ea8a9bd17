// The notification area: icons keyed by owner window and id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/basics.h"

namespace vz::proto {

struct TrayRecord {
  uint32_t owner = 0;
  uint32_t id = 0;
  uint32_t callback_msg = 0;
  uint64_t icon = 0;
  std::string image;  // what the icon shows, as its owner describes it
  std::string tip;
  VZ_FIELDS(owner, id, callback_msg, icon, image, tip)
};
enum TrayOp : uint8_t { kTrayAdd = 0, kTrayModify = 1, kTrayDelete = 2 };
struct TrayIcon {
  using Reply = Empty;
  uint8_t op = kTrayAdd;
  TrayRecord icon;
  VZ_FIELDS(op, icon)
};
struct TrayList {
  std::vector<TrayRecord> icons;
  VZ_FIELDS(icons)
};
struct ListTray {
  using Reply = TrayList;
  VZ_FIELDS()
};

}  // namespace vz::proto
