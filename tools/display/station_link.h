// The display's side of the station, without Qt: attaching as a display, the changes it
// hears, reading windows, controls, tray icons and open menus, and handing a person's
// input to the program as the messages Windows would send it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/protocol.h"

namespace vz::display {

// What a window of the station is shown as.
enum class Kind {
  kWindow,  // a plain container: a top-level window, a dialog, a page
  kPushButton,
  kCheckBox,
  kRadioButton,
  kGroupBox,
  kLabel,
  kEdit,
  kComboBox,
  kListBox,
  kTrackBar,
};
Kind kind_of(const proto::WindowRecord& r);
bool is_visible(const proto::WindowRecord& r);
bool is_enabled(const proto::WindowRecord& r);
bool is_child(const proto::WindowRecord& r);
bool is_vertical(const proto::WindowRecord& r);  // a track bar standing up

// The mouse buttons a tray icon tells its program of.
enum class TrayClick { kLeft, kRight, kDouble };

// What a control keeps in its own process and shows: a button's check, a track bar's
// range and position, a list's items and selection.
struct ControlState {
  int check = 0;
  int min = 0, max = 100, pos = 0;
  std::vector<std::string> items;
  int selected = -1;
  bool operator==(const ControlState&) const = default;
};

class StationLink {
 public:
  // Connects and attaches as a display; events_waiting is called whenever events come
  // to an empty list. Returns an empty string or why it failed.
  std::string attach(std::function<void()> events_waiting);
  // The station connection, readable when events have come.
  int fd() const;
  // Takes what has arrived; false when the station is gone.
  bool poll();
  std::deque<proto::DisplayEvent> take_events();

  std::optional<proto::WindowRecord> window(uint32_t hwnd);
  // The top-level windows of the display's desktop, and every descendant of one.
  std::vector<proto::WindowRecord> top_levels();
  std::vector<proto::WindowRecord> descendants(uint32_t hwnd);
  // Asks the control; an unanswered question leaves the defaults.
  ControlState read_state(const proto::WindowRecord& r);
  std::vector<proto::TrayRecord> tray();
  std::vector<proto::MenuRecord> menus();
  void pick(uint32_t menu, uint32_t id);
  void dismiss(uint32_t menu);

  // A person's input, posted so that a busy program never holds the display: a click
  // on a button (BN_CLICKED follows), an item chosen in a list (CBN_SELCHANGE or
  // LBN_SELCHANGE), a track bar moved (WM_HSCROLL or WM_VSCROLL with the position), the
  // close box (WM_CLOSE), a click on a tray icon (its callback message).
  void click(uint32_t hwnd);
  void choose(uint32_t hwnd, int index);
  void slide(uint32_t hwnd, int pos);
  void close(uint32_t hwnd);
  void tray_click(const proto::TrayRecord& icon, TrayClick button);
  // A text typed into an edit: sent, as the text travels with the message.
  void set_text(uint32_t hwnd, const std::string& text);

 private:
  int64_t ask(uint32_t hwnd, uint32_t msg, uint64_t w = 0, int64_t l = 0);
  void post(uint32_t hwnd, uint32_t msg, uint64_t w, int64_t l);
  std::vector<proto::WindowRecord> list(uint32_t parent);
  std::string item_text(uint32_t hwnd, bool combo, int index);

  std::deque<proto::DisplayEvent> events_;
  std::function<void()> events_waiting_;
};

// Class names as the station keeps them, compared without letter case.
bool is_class(const proto::WindowRecord& r, const char* name);

}  // namespace vz::display
