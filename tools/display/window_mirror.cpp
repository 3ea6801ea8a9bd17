/*
 * Mirrors the station's windows as Qt widgets, keyed in shown_ by handle, where each entry keeps
 * the last record, a guarded widget pointer and the handle of the top-level window it belongs to.
 * Events arrive through on_event and lead to sync_top, which makes or refreshes a whole tree, or
 * to the removal of one widget or one tree. After each change, lay_out places the controls that
 * the program left without a size. With trace on, every change prints one line on standard output,
 * so a test can follow what is shown.
 */
#include "display/window_mirror.h"

#include <QCloseEvent>
#include <cstdio>
#include <set>

#include "display/controls.h"
#include "display/layout.h"

namespace vz::display {

namespace {

// A top-level window: its close box asks the program (WM_CLOSE), which decides.
class TopWindow : public QWidget {
 public:
  TopWindow(StationLink& link, uint32_t hwnd) : link_(link), hwnd_(hwnd) {}

 protected:
  // Qt would hide the window if the event were accepted; it is ignored so that the program alone
  // decides, and the window goes only when the station reports it destroyed.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    link_.close(hwnd_);
  }

 private:
  StationLink& link_;
  uint32_t hwnd_;
};

std::string handle_text(uint32_t hwnd) {
  // Sixteen bytes hold "0x", up to eight hex digits for a 32-bit handle, and the terminating NUL.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", hwnd);
  return text;
}

}  // namespace

bool shown_on_desktop(const proto::WindowRecord& r) {
  return !is_child(r) && is_visible(r) && r.width > 0 && r.height > 0 &&
         !is_class(r, proto::kMenuClass);
}

WindowMirror::~WindowMirror() {
  // Only entries without a parent are deleted, because child widgets are Qt children and go with
  // them; their QPointers turn null, so none is deleted twice.
  for (auto& [hwnd, s] : shown_)
    if (!s.rec.parent && s.widget) delete s.widget.data();
}

QWidget* WindowMirror::last_shown() const {
  // Answers null once that window has been removed from shown_.
  auto it = shown_.find(last_shown_);
  return it == shown_.end() ? nullptr : it->second.widget.data();
}

void WindowMirror::trace(const std::string& line) const {
  // Empty lines are never printed, so callers can pass show_state's result unchecked.
  if (!trace_ || line.empty()) return;
  std::printf("%s\n", line.c_str());
  // Flushed at once so that a test reading the pipe sees each line as it is written.
  std::fflush(stdout);
}

void WindowMirror::resync() {
  // The top-level handles are gathered first because remove_top erases entries from shown_, which
  // would break a loop running over the map itself.
  std::set<uint32_t> tops;
  for (const auto& [hwnd, s] : shown_)
    if (s.top == hwnd) tops.insert(hwnd);
  for (uint32_t hwnd : tops) remove_top(hwnd);
  for (const proto::WindowRecord& r : link_.top_levels())
    if (shown_on_desktop(r)) sync_top(r);
}

void WindowMirror::on_event(const proto::DisplayEvent& e) {
  switch (e.change) {
    case proto::kDisplayWindow:
      return window_changed(e.hwnd);
    case proto::kDisplayDestroyed:
      return destroyed(e.hwnd);
    case proto::kDisplayControl:
      // A control's change only makes its state be read again, and only for a window already on
      // screen.
      if (auto it = shown_.find(e.hwnd); it != shown_.end()) apply_state(it->second);
      return;
    case proto::kDisplayResync:
      return resync();
  }
}

uint32_t WindowMirror::top_of(const proto::WindowRecord& r) {
  if (!is_child(r)) return r.hwnd;
  if (auto it = shown_.find(r.parent); it != shown_.end()) return it->second.top;
  // A parent not on screen (hidden, or made a moment ago): ask up the chain.
  std::optional<proto::WindowRecord> up = link_.window(r.parent);
  // Each step climbs one parent through the station until an ancestor on screen is found; the cap
  // of 64 steps ends the walk even if the parent links form a cycle.
  for (int depth = 0; up && is_child(*up) && depth < 64; ++depth) {
    if (auto it = shown_.find(up->parent); it != shown_.end()) return it->second.top;
    up = link_.window(up->parent);
  }
  // The walk stops at a record that is not a child; that top-level window counts only if it is on
  // screen, otherwise the answer is 0.
  return up && shown_.contains(up->hwnd) ? up->hwnd : 0;
}

void WindowMirror::window_changed(uint32_t hwnd) {
  std::optional<proto::WindowRecord> r = link_.window(hwnd);
  // No record means the window no longer exists, so it is handled as destroyed.
  if (!r) return destroyed(hwnd);
  if (!is_child(*r)) {
    if (shown_on_desktop(*r))
      sync_top(*r);
    else
      remove_top(hwnd);
    return;
  }
  auto it = shown_.find(hwnd);
  if (it != shown_.end()) {
    apply_record(it->second, *r);
    // Its size or visibility may have changed, so the whole window is laid out again.
    return lay_out(it->second.top);
  }
  // A new child of a window on screen: its window takes it in with its tree.
  if (uint32_t top = top_of(*r); top)
    if (auto t = link_.window(top)) sync_top(*t);
}

void WindowMirror::destroyed(uint32_t hwnd) {
  auto it = shown_.find(hwnd);
  if (it == shown_.end()) return;
  // A top-level window takes every entry of its tree with it.
  if (it->second.top == hwnd) return remove_top(hwnd);
  delete it->second.widget.data();  // its children's widgets go with it
  // Deleting the widget nulls the QPointers of the window and of all its descendants, so every
  // entry with a null widget is dropped, whichever window it is.
  std::erase_if(shown_, [](const auto& entry) { return entry.second.widget.isNull(); });
}

void WindowMirror::remove_top(uint32_t hwnd) {
  auto it = shown_.find(hwnd);
  if (it == shown_.end()) return;
  delete it->second.widget.data();
  // Every entry belonging to this top-level window goes, children included, because their widgets
  // went with the top one.
  std::erase_if(shown_, [hwnd](const auto& entry) { return entry.second.top == hwnd; });
  trace("hidden " + handle_text(hwnd));
}

void WindowMirror::sync_top(const proto::WindowRecord& rec) {
  auto it = shown_.find(rec.hwnd);
  if (it == shown_.end()) {
    auto* w = new TopWindow(link_, rec.hwnd);
    // With delete-on-close off, Qt never deletes the widget itself; deletion is left to remove_top
    // and destroyed.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    it = shown_.emplace(rec.hwnd, Shown{rec, w, rec.hwnd}).first;
    // The position is set once at creation; later moves come from apply_record.
    w->move(rec.x, rec.y);
  }
  apply_record(it->second, rec);
  // The tree, parents before children (the station lists windows in creation order).
  std::set<uint32_t> present{rec.hwnd};
  for (const proto::WindowRecord& r : link_.descendants(rec.hwnd)) {
    present.insert(r.hwnd);
    auto child = shown_.find(r.hwnd);
    if (child != shown_.end()) {
      apply_record(child->second, r);
      continue;
    }
    auto parent = shown_.find(r.parent);
    // A child whose parent has no widget is skipped, because it would have nothing to sit in.
    if (parent == shown_.end() || !parent->second.widget) continue;
    QWidget* w = make_control(r, parent->second.widget, link_);
    auto& s = shown_.emplace(r.hwnd, Shown{r, w, rec.hwnd}).first->second;
    apply_record(s, r);
    apply_state(s);
  }
  // Entries of this tree that the station no longer lists are deleted; if a parent was deleted
  // first, its child's widget pointer is already null and deleting it does nothing.
  std::erase_if(shown_, [&](auto& entry) {
    if (entry.second.top != rec.hwnd || present.contains(entry.first)) return false;
    delete entry.second.widget.data();
    return true;
  });
  lay_out(rec.hwnd);
  QWidget* top = it->second.widget;
  // Only the first showing counts as "shown": last_shown_ changes and trace lines are printed only
  // then, not on later updates.
  if (top && !top->isVisible()) {
    top->show();
    last_shown_ = rec.hwnd;
    trace("shown " + handle_text(rec.hwnd) + " " + rec.title);
    trace_places(rec.hwnd);
  }
}

bool WindowMirror::unsized(const Shown& s) {
  return s.rec.width <= 0 || s.rec.height <= 0;
}

void WindowMirror::lay_out(uint32_t top) {
  // Parents come before their children: handles grow, and a parent is made first.
  std::map<uint32_t, std::vector<Shown*>> children;
  for (auto& [hwnd, s] : shown_)
    if (s.top == top && hwnd != top && s.widget) children[s.rec.parent].push_back(&s);
  for (auto& [parent, kids] : children) {
    auto p = shown_.find(parent);
    if (p == shown_.end() || !p->second.widget) continue;
    QWidget* area = p->second.widget;
    // Unsized controls start below a margin, a larger one inside a group box, which leaves room
    // for its caption.
    int below = kind_of(p->second.rec) == Kind::kGroupBox ? 20 : 8;
    std::vector<Unplaced> rows;
    for (Shown* k : kids) {
      if (!unsized(*k)) {
        // Each visible sized control moves the start below itself: a control at y 10 with height
        // 20 gives 38.
        if (is_visible(k->rec)) below = std::max(below, k->rec.y + k->rec.height + 8);
        continue;
      }
      const Kind kind = kind_of(k->rec);
      if (kind == Kind::kWindow) {
        // An unsized child of the window kind fills its parent entirely, as a page does, rather
        // than taking a row.
        k->widget->setGeometry(0, 0, area->width(), area->height());  // a page
        continue;
      }
      // Each row records whether the control is a label and whether it is a track bar, combo box,
      // list box or edit box.
      rows.push_back({k->widget, kind == Kind::kLabel,
                      kind == Kind::kTrackBar || kind == Kind::kComboBox ||
                          kind == Kind::kListBox || kind == Kind::kEdit});
    }
    if (!rows.empty()) lay_out_rows(area, rows, below);
  }
}

// Where each control of a window lies on the screen, for a test to point at it.
void WindowMirror::trace_places(uint32_t top) const {
  if (!trace_) return;
  for (const auto& [hwnd, s] : shown_) {
    if (s.top != top || hwnd == top || !s.widget) continue;
    // Screen coordinates, so that a test can point at the control directly.
    const QPoint at = s.widget->mapToGlobal(QPoint(0, 0));
    trace("placed " + handle_text(hwnd) + " id=" + std::to_string(s.rec.id) + " " +
          std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
          std::to_string(s.widget->width()) + " " + std::to_string(s.widget->height()));
  }
}

void WindowMirror::apply_record(Shown& s, const proto::WindowRecord& r) {
  s.rec = r;
  if (!s.widget) return;
  show_record(s.widget, r);
  if (s.widget->isWindow()) {
    // The title bytes are decoded with the local 8-bit code page.
    s.widget->setWindowTitle(QString::fromLocal8Bit(r.title.c_str()));
    // A record without a positive size keeps the widget's current size.
    if (r.width > 0 && r.height > 0) s.widget->resize(r.width, r.height);
    if (s.widget->pos() != QPoint(r.x, r.y)) s.widget->move(r.x, r.y);
  }
}

void WindowMirror::apply_state(Shown& s) {
  // Windows of the plain window kind carry no control state to read.
  if (!s.widget || kind_of(s.rec) == Kind::kWindow) return;
  trace(show_state(s.widget, s.rec, link_.read_state(s.rec)));
}

}  // namespace vz::display
