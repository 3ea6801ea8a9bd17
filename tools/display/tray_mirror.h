// The station's tray icons as the desktop's tray icons (QSystemTrayIcon, which speaks
// the StatusNotifierItem protocol where the desktop has it), and its open popup menus
// as menus whose choice goes back to the station.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "display/station_link.h"

namespace vz::display {

class TrayMirror {
 public:
  TrayMirror(StationLink& link, bool trace) : link_(link), trace_(trace) {}
  ~TrayMirror();

  // Reads the icons, or the open menus, again and shows what changed.
  void sync_icons();
  void sync_menus();

 private:
  struct Icon {
    proto::TrayRecord rec;
    std::unique_ptr<QSystemTrayIcon> icon;
  };
  struct Menu {
    QPointer<QMenu> menu;
    bool answered = false;  // an item was picked, or the station closed it
  };
  void popup(const proto::MenuRecord& m);
  void trace(const std::string& line) const;

  StationLink& link_;
  bool trace_;
  std::map<std::pair<uint32_t, uint32_t>, Icon> icons_;  // by owner window and id
  std::map<uint32_t, Menu> menus_;                       // by menu window
};

// The picture for what an icon's program says it shows ("light mark on red").
QIcon tray_picture(const std::string& image);

}  // namespace vz::display
