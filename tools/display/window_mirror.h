// The station's visible top-level windows as desktop windows, their children of the
// built-in classes as the matching Qt widgets, kept in step with what the display
// hears; a person's input goes back to the program as Windows would send it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "display/station_link.h"

namespace vz::display {

class WindowMirror {
 public:
  // trace: say each change shown on standard output, one line each (for tests).
  WindowMirror(StationLink& link, bool trace) : link_(link), trace_(trace) {}
  ~WindowMirror();

  // Shows everything anew, as after a resync.
  void resync();
  void on_event(const proto::DisplayEvent& e);
  // The top-level window shown last, while it is on screen; null otherwise.
  QWidget* last_shown() const;

 private:
  struct Shown {
    proto::WindowRecord rec;
    QPointer<QWidget> widget;
    uint32_t top = 0;
  };

  void window_changed(uint32_t hwnd);
  void destroyed(uint32_t hwnd);
  // Makes or updates a top-level window and every descendant.
  void sync_top(const proto::WindowRecord& rec);
  void remove_top(uint32_t hwnd);
  QWidget* make_widget(const proto::WindowRecord& r, QWidget* parent);
  void apply_record(Shown& s, const proto::WindowRecord& r);
  void apply_state(Shown& s);
  // The top-level window that hwnd lies in, 0 when none is on screen.
  uint32_t top_of(const proto::WindowRecord& r);
  void trace(const std::string& line) const;
  void trace_places(uint32_t top) const;
  // Gives the controls of a window that the program left unsized a place of their own.
  void lay_out(uint32_t top);
  static bool unsized(const Shown& s);

  StationLink& link_;
  bool trace_;
  std::map<uint32_t, Shown> shown_;  // every window on screen, top-level or not
  uint32_t last_shown_ = 0;
};

// Whether a top-level window is one the desktop shows: visible, with a size (a program's
// hidden main window may be visible and empty), and not a popup menu (menus are shown
// as menus).
bool shown_on_desktop(const proto::WindowRecord& r);

}  // namespace vz::display
