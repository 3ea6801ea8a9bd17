/*
 * Mirrors the station's tray icons and open popup menus on the desktop. sync_icons keeps one
 * QSystemTrayIcon per owner and id, and sync_menus one QMenu per menu handle, each by comparing
 * the station's current list with what is shown. A person's clicks go back through StationLink,
 * and a menu's answered flag lets its program hear at most one pick or dismissal, and none when
 * the program closed the menu itself.
 */
#include "display/tray_mirror.h"

#include <QAction>
#include <QTimer>
#include <cstdio>
#include <set>

namespace vz::display {

QIcon tray_picture(const std::string& image) {
  // The panel's pictures, kept with the display: the handset, with its light mark on
  // green or red.
  if (image.find("red") != std::string::npos) return QIcon(":/icons/handset-red.png");
  if (image.find("green") != std::string::npos) return QIcon(":/icons/handset-green.png");
  return QIcon(":/icons/handset.png");
}

TrayMirror::~TrayMirror() {
  // Menus still open are deleted with the mirror; removed ones were already handed to deleteLater.
  for (auto& [hwnd, m] : menus_) delete m.menu.data();
}

void TrayMirror::trace(const std::string& line) const {
  if (!trace_) return;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void TrayMirror::sync_icons() {
  std::set<std::pair<uint32_t, uint32_t>> present;
  for (const proto::TrayRecord& rec : link_.tray()) {
    const auto key = std::make_pair(rec.owner, rec.id);
    present.insert(key);
    // operator[] adds an empty entry for a new key, which the null icon below then marks as new.
    Icon& shown = icons_[key];
    if (!shown.icon) {
      shown.icon = std::make_unique<QSystemTrayIcon>();
      QSystemTrayIcon* icon = shown.icon.get();
      QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                       [this, key](QSystemTrayIcon::ActivationReason why) {
                         // Looked up by key at click time, so a click uses the latest record, and
                         // one on an icon dropped meanwhile is ignored.
                         auto it = icons_.find(key);
                         if (it == icons_.end()) return;
                         TrayClick button = why == QSystemTrayIcon::Context ? TrayClick::kRight
                                            : why == QSystemTrayIcon::DoubleClick
                                                ? TrayClick::kDouble
                                                : TrayClick::kLeft;
                         link_.tray_click(it->second.rec, button);
                       });
    } else if (shown.rec.image == rec.image && shown.rec.tip == rec.tip) {
      // Same picture and tip: only the stored record is refreshed, with no redraw and no trace
      // line.
      shown.rec = rec;
      continue;
    }
    shown.rec = rec;
    shown.icon->setIcon(tray_picture(rec.image));
    shown.icon->setToolTip(QString::fromLocal8Bit(rec.tip.c_str()));
    shown.icon->show();
    trace("tray " + std::to_string(rec.owner) + " " + std::to_string(rec.id) + " " + rec.image);
  }
  // Dropping an entry destroys its QSystemTrayIcon, which takes it off the tray.
  std::erase_if(icons_, [&](const auto& entry) { return !present.contains(entry.first); });
}

void TrayMirror::sync_menus() {
  std::set<uint32_t> open;
  for (const proto::MenuRecord& m : link_.menus()) {
    open.insert(m.hwnd);
    if (!menus_.contains(m.hwnd)) popup(m);
  }
  // Menus the program closed itself go from the screen without an answer.
  for (auto it = menus_.begin(); it != menus_.end();) {
    if (open.contains(it->first)) {
      ++it;
      continue;
    }
    // Marked answered so that no dismissal goes out for it; deleteLater lets a signal still
    // running on the menu finish first.
    it->second.answered = true;
    if (it->second.menu) it->second.menu->deleteLater();
    it = menus_.erase(it);
  }
}

void TrayMirror::popup(const proto::MenuRecord& m) {
  auto* menu = new QMenu;
  const uint32_t hwnd = m.hwnd;
  for (const proto::MenuItemRecord& item : m.items) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(QString::fromLocal8Bit(item.text.c_str()));
    a->setCheckable(item.checked != 0);
    a->setChecked(item.checked != 0);
    a->setEnabled(item.enabled != 0);
    const uint32_t id = item.id;
    QObject::connect(a, &QAction::triggered, menu, [this, hwnd, id] {
      auto it = menus_.find(hwnd);
      if (it == menus_.end() || it->second.answered) return;
      it->second.answered = true;
      link_.pick(hwnd, id);
    });
  }
  // Closed without a choice (a click elsewhere, Escape): the program hears a dismissal.
  // The choice, when there is one, comes just after the menu hides.
  QObject::connect(menu, &QMenu::aboutToHide, menu, [this, hwnd, menu] {
    // A zero-delay timer runs after triggered has been handled, so a chosen item is answered first
    // and no dismissal follows it.
    QTimer::singleShot(0, menu, [this, hwnd] {
      auto it = menus_.find(hwnd);
      if (it == menus_.end() || it->second.answered) return;
      it->second.answered = true;
      link_.dismiss(hwnd);
    });
  });
  // Stored before popup, so the handlers above can find it.
  menus_[hwnd] = Menu{menu, false};
  menu->popup(QPoint(m.x, m.y));
  trace("menu " + std::to_string(hwnd) + " " + std::to_string(m.items.size()));
}

}  // namespace vz::display
