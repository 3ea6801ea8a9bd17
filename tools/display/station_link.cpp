/*
 * Carries the display's dealings with the station. The free helpers classify a window record by
 * its class name and style bits; StationLink talks through the calling thread's client queue.
 * attach must run first: it registers the handler that buffers DisplayEvents and asks the station
 * to accept a display, after which fd, poll and take_events feed the Qt loop. Records, lists, tray
 * icons and menus are station calls whose nonzero result counts as failure and yields nothing,
 * while control state and a person's input go straight to the program's windows as messages.
 */
#include "display/station_link.h"

#include <utility>

#include "client/thread_queue.h"
#include "commctrl.h"
#include "protocol/text.h"
#include "vedazaze.h"
#include "windows.h"
#include "winuser_controls.h"

namespace vz::display {

namespace {

// Long enough for any program that pumps; a hung one is given up at once.
constexpr UINT kAnswerMs = 2000;

HWND hwnd_of(uint32_t h) {
  // Station handles are 32 bits; widening them through uintptr_t gives the HWND that the message
  // calls take.
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(h));
}

client::ThreadQueue* queue() {
  return client::ThreadQueue::current();
}

}  // namespace

bool is_class(const proto::WindowRecord& r, const char* name) {
  // E.g. a class kept as "BUTTON" still matches "Button".
  return ascii_lower(r.class_name) == ascii_lower(name);
}

Kind kind_of(const proto::WindowRecord& r) {
  if (!is_child(r)) return Kind::kWindow;
  if (is_class(r, "Button")) {
    // Only the type bits count, so BS_DEFPUSHBUTTON and any type not listed, such as owner-drawn,
    // show as push buttons.
    switch (r.style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        return Kind::kCheckBox;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return Kind::kRadioButton;
      case BS_GROUPBOX:
        return Kind::kGroupBox;
      default:
        return Kind::kPushButton;
    }
  }
  if (is_class(r, "Static")) return Kind::kLabel;
  if (is_class(r, "Edit")) return Kind::kEdit;
  if (is_class(r, "ComboBox")) return Kind::kComboBox;
  if (is_class(r, "ListBox")) return Kind::kListBox;
  if (is_class(r, "msctls_trackbar32")) return Kind::kTrackBar;
  // Any other child class is shown as a plain container.
  return Kind::kWindow;
}

bool is_visible(const proto::WindowRecord& r) {
  return (r.style & WS_VISIBLE) != 0;
}
bool is_enabled(const proto::WindowRecord& r) {
  return (r.style & WS_DISABLED) == 0;
}
bool is_child(const proto::WindowRecord& r) {
  // WS_CHILD alone is not enough: a record with parent 0 counts as top-level.
  return (r.style & WS_CHILD) != 0 && r.parent != 0;
}
bool is_vertical(const proto::WindowRecord& r) {
  return (r.style & TBS_VERT) != 0;
}

std::string StationLink::attach(std::function<void()> events_waiting) {
  // Stored before the handler is registered, so the first event already finds it.
  events_waiting_ = std::move(events_waiting);
  client::ThreadQueue* q = queue();
  if (!q) return VzStationError();
  client::ThreadQueue::register_handler(proto::kind_of<proto::DisplayEvent>,
                                        [this](client::ThreadQueue&, const transport::Packet& p) {
                                          proto::DisplayEvent e;
                                          if (!p.decode(e)) return;
                                          bool was_empty = events_.empty();
                                          events_.push_back(e);
                                          // Only the first event after take_events emptied the
                                          // list signals, so a burst of events gives one call.
                                          if (was_empty && events_waiting_) events_waiting_();
                                        });
  proto::Empty rep;
  if (uint32_t err = q->call(proto::DisplayAttach{}, rep))
    return "the station refused a display (error " + std::to_string(err) + ")";
  return {};
}

int StationLink::fd() const {
  client::ThreadQueue* q = client::ThreadQueue::existing();
  return q ? q->fd() : -1;
}

bool StationLink::poll() {
  client::ThreadQueue* q = client::ThreadQueue::existing();
  return q && q->poll_packets();
}

std::deque<proto::DisplayEvent> StationLink::take_events() {
  return std::exchange(events_, {});
}

std::optional<proto::WindowRecord> StationLink::window(uint32_t hwnd) {
  proto::WindowRecord r;
  client::ThreadQueue* q = queue();
  if (!q || q->call(proto::WindowInfo{hwnd}, r)) return std::nullopt;
  return r;
}

std::vector<proto::WindowRecord> StationLink::list(uint32_t parent) {
  std::vector<proto::WindowRecord> all;
  client::ThreadQueue* q = queue();
  proto::ListWindows req;
  req.parent = parent;
  // The station answers in pages, more_after being where the next page resumes; a failed page ends
  // the loop and returns what was gathered so far.
  for (;;) {
    proto::WindowList rep;
    if (!q || q->call(req, rep)) break;
    for (auto& w : rep.windows) all.push_back(std::move(w));
    if (!rep.more_after) break;
    req.after = rep.more_after;
  }
  return all;
}

std::vector<proto::WindowRecord> StationLink::top_levels() {
  return list(0);
}

std::vector<proto::WindowRecord> StationLink::descendants(uint32_t hwnd) {
  return list(hwnd);
}

int64_t StationLink::ask(uint32_t hwnd, uint32_t msg, uint64_t w, int64_t l) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(hwnd_of(hwnd), msg, w, l, SMTO_ABORTIFHUNG, kAnswerMs, &result))
    return -1;
  return static_cast<LRESULT>(result);
}

std::string StationLink::item_text(uint32_t hwnd, bool combo, int index) {
  const auto i = static_cast<WPARAM>(index);
  int64_t len = ask(hwnd, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i);
  if (len <= 0) return {};
  // One byte more for the terminating NUL: e.g. a length of 5 gives a buffer of 6, and when 5
  // characters come back the text keeps 5.
  std::string text(static_cast<size_t>(len) + 1, '\0');
  int64_t got =
      ask(hwnd, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

ControlState StationLink::read_state(const proto::WindowRecord& r) {
  ControlState s;
  if (is_class(r, "Button")) {
    s.check = static_cast<int>(ask(r.hwnd, BM_GETCHECK));
  } else if (is_class(r, "msctls_trackbar32")) {
    s.min = static_cast<int>(ask(r.hwnd, TBM_GETRANGEMIN));
    s.max = static_cast<int>(ask(r.hwnd, TBM_GETRANGEMAX));
    s.pos = static_cast<int>(ask(r.hwnd, TBM_GETPOS));
  } else if (is_class(r, "ComboBox") || is_class(r, "ListBox")) {
    const bool combo = is_class(r, "ComboBox");
    int64_t n = ask(r.hwnd, combo ? CB_GETCOUNT : LB_GETCOUNT);
    // A failed count of -1 runs no loop; 10000 bounds how many items are asked for, each costing
    // two sends, one for its length and one for its text.
    for (int i = 0; i < n && i < 10000; ++i) s.items.push_back(item_text(r.hwnd, combo, i));
    s.selected = static_cast<int>(ask(r.hwnd, combo ? CB_GETCURSEL : LB_GETCURSEL));
  }
  return s;
}

std::vector<proto::TrayRecord> StationLink::tray() {
  proto::TrayList rep;
  client::ThreadQueue* q = queue();
  if (!q || q->call(proto::ListTray{}, rep)) return {};
  return rep.icons;
}

std::vector<proto::MenuRecord> StationLink::menus() {
  proto::MenuList rep;
  client::ThreadQueue* q = queue();
  if (!q || q->call(proto::ListMenus{}, rep)) return {};
  return rep.menus;
}

void StationLink::pick(uint32_t menu, uint32_t id) {
  proto::Empty rep;
  if (client::ThreadQueue* q = queue()) q->call(proto::MenuPick{menu, id}, rep);
}

void StationLink::dismiss(uint32_t menu) {
  proto::Empty rep;
  if (client::ThreadQueue* q = queue()) q->call(proto::MenuDismiss{menu}, rep);
}

void StationLink::post(uint32_t hwnd, uint32_t msg, uint64_t w, int64_t l) {
  PostMessageA(hwnd_of(hwnd), msg, w, l);
}

void StationLink::click(uint32_t hwnd) {
  post(hwnd, BM_CLICK, 0, 0);
}

void StationLink::choose(uint32_t hwnd, int index) {
  // Qt reports -1 when no item is current; no message goes for that.
  if (index >= 0) post(hwnd, VZ_LIST_CHOOSE, static_cast<WPARAM>(index), 0);
}

void StationLink::slide(uint32_t hwnd, int pos) {
  // The position travels in lParam, where TBM_SETPOSNOTIFY takes it.
  post(hwnd, TBM_SETPOSNOTIFY, 0, pos);
}

void StationLink::close(uint32_t hwnd) {
  post(hwnd, WM_CLOSE, 0, 0);
}

// As the shell tells an icon's program: wParam the icon's id, lParam the mouse message.
void StationLink::tray_click(const proto::TrayRecord& icon, TrayClick button) {
  // An icon registered without a callback message gets no clicks.
  if (!icon.callback_msg) return;
  auto tell = [&](UINT mouse) { post(icon.owner, icon.callback_msg, icon.id, mouse); };
  switch (button) {
    case TrayClick::kLeft:
      tell(WM_LBUTTONDOWN);
      tell(WM_LBUTTONUP);
      break;
    case TrayClick::kRight:
      tell(WM_RBUTTONDOWN);
      tell(WM_RBUTTONUP);
      break;
    case TrayClick::kDouble:
      // A double click sends only the double-click message, with no downs or ups around it.
      tell(WM_LBUTTONDBLCLK);
      break;
  }
}

void StationLink::set_text(uint32_t hwnd, const std::string& text) {
  // Waits like any ask, up to kAnswerMs; the result is not looked at.
  ask(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace vz::display
