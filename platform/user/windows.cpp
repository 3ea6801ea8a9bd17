// Creating, destroying, finding and describing windows.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "client/process_state.h"
#include "client/thread_queue.h"
#include "client/window_procs.h"
#include "user/classes.h"
#include "winbase.h"
#include "winerror.h"
#include "winuser.h"

using vz::client::handle_value;
using vz::client::LocalWindow;
using vz::client::ProcessState;
using vz::client::ThreadQueue;
using vz::client::to_hwnd;
namespace proto = vz::proto;

namespace {

// Asks the station; on failure sets the last error and returns false.
template <typename Req>
bool ask(const Req& req, typename Req::Reply& rep) {
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return false;
  // A nonzero result of call is the error code and becomes the thread's last error; zero means rep
  // was filled.
  if (uint32_t err = q->call(req, rep)) {
    SetLastError(err);
    return false;
  }
  return true;
}

bool info(HWND hwnd, proto::WindowRecord& rec) {
  // Null and HWND_BROADCAST name no single window, so they are refused with
  // ERROR_INVALID_WINDOW_HANDLE before any round trip to the station.
  if (!hwnd || hwnd == HWND_BROADCAST) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return ask(proto::WindowInfo{handle_value(hwnd)}, rec);
}

// Every window the query matches, page after page.
std::vector<proto::WindowRecord> list(proto::ListWindows req) {
  std::vector<proto::WindowRecord> all;
  for (;;) {
    proto::WindowList page;
    // A failing page ends the loop but keeps the pages already gathered, so a caller can get a
    // partial list with the last error set.
    if (!ask(req, page)) break;
    all.insert(all.end(), std::make_move_iterator(page.windows.begin()),
               std::make_move_iterator(page.windows.end()));
    // A zero more_after marks the last page; otherwise it is the cursor for the next request, e.g.
    // a page ending with more_after 7 makes the next request carry after 7.
    if (!page.more_after) break;
    req.after = page.more_after;
  }
  return all;
}

bool set_style(HWND hwnd, uint32_t style) {
  proto::LongValue old;
  // The previous value the station returns is dropped; callers only need to know whether the
  // change went through.
  return ask(proto::SetWindowLong{handle_value(hwnd), GWL_STYLE, static_cast<int32_t>(style)}, old);
}

int copy_text(const std::string& text, LPSTR out, int max) {
  // A null buffer or a size of zero or less writes nothing and returns 0.
  if (!out || max <= 0) return 0;
  // One byte is kept for the terminator: with max 4 and text "hello", n is 3, out holds "hel" and
  // 3 is returned.
  size_t n = std::min(text.size(), static_cast<size_t>(max - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

// Calls a local window's procedure if this thread owns it (used for notifications
// that Windows delivers as part of a call, such as WM_SHOWWINDOW).
void notify_own(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto lw = ProcessState::get().local_window(handle_value(hwnd));
  ThreadQueue* q = ThreadQueue::existing();
  // Only a window this process holds, owned by the calling thread's queue connection, gets the
  // call; for any other window the notification is simply skipped.
  if (lw && q && lw->conn == q->conn()) vz::client::call_window_proc(hwnd, msg, w, l);
}

// A window query matching a class and a title, either of which may be left open.
proto::ListWindows named(LPCSTR className, LPCSTR windowName) {
  proto::ListWindows req;
  // A name is copied and its match flag set only when the pointer is non-null.
  if (className) {
    req.match_class = 1;
    req.class_name = className;
  }
  if (windowName) {
    req.match_title = 1;
    req.title = windowName;
  }
  return req;
}

// Active and focus windows are kept per thread in this process only and never reach the station;
// DestroyWindow clears them when the window they hold is destroyed.
thread_local HWND t_active = nullptr;
thread_local HWND t_focus = nullptr;

}  // namespace

namespace vz::client {

LRESULT call_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto lw = ProcessState::get().local_window(handle_value(hwnd));
  // A window this process does not hold gets no procedure call and yields 0.
  if (!lw) return 0;
  // A window held without a procedure falls back to DefWindowProcA.
  WNDPROC proc = lw->proc ? lw->proc : DefWindowProcA;
  return proc(hwnd, msg, wParam, lParam);
}

}  // namespace vz::client

extern "C" {

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  vz::user::ClassInfo cls;
  // The class is looked up locally before the station is asked; a null name fails the same way as
  // an unknown one.
  if (!className || !vz::user::find_class(className, cls)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return nullptr;
  // A message-only parent is treated as no parent, both in the request and in CREATESTRUCT.
  if (parent == HWND_MESSAGE) parent = nullptr;
  proto::CreateWindow req;
  req.class_name = cls.name;
  req.title = windowName ? windowName : "";
  req.style = style;
  req.exstyle = exStyle;
  // For a child the parent handle is its parent and the menu argument carries its control id, cut
  // to 32 bits; for any other window the parent handle becomes the owner.
  if (style & WS_CHILD) {
    req.parent = handle_value(parent);
    req.id = static_cast<int32_t>(reinterpret_cast<intptr_t>(menu));
  } else {
    req.owner = handle_value(parent);
  }
  // CW_USEDEFAULT in any field becomes 0, and the same adjusted values go to CREATESTRUCT, so a
  // CW_USEDEFAULT width reaches WM_CREATE as cx 0.
  req.x = x == CW_USEDEFAULT ? 0 : x;
  req.y = y == CW_USEDEFAULT ? 0 : y;
  req.width = width == CW_USEDEFAULT ? 0 : width;
  req.height = height == CW_USEDEFAULT ? 0 : height;
  proto::CreateWindowReply rep;
  if (!ask(req, rep)) return nullptr;

  // The local record must exist before any message is sent, since call_window_proc finds the
  // procedure through ProcessState; without it WM_NCCREATE would return 0 and creation would fail.
  auto lw = std::make_shared<LocalWindow>();
  lw->hwnd = rep.hwnd;
  lw->conn = q->conn();
  lw->tid = q->tid();
  lw->proc = cls.proc;
  lw->class_name = cls.name;
  ProcessState::get().add_window(lw);
  HWND hwnd = to_hwnd(rep.hwnd);
  {
    proto::LongValue old;
    // The station is told the class procedure too; a failure here is ignored and does not stop
    // creation.
    ask(proto::SetWindowLong{rep.hwnd, GWL_WNDPROC, reinterpret_cast<intptr_t>(cls.proc)}, old);
  }

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = req.width;
  cs.cy = req.height;
  cs.x = req.x;
  cs.y = req.y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // lp points at the stack CREATESTRUCT and is valid only during the two calls below.
  LPARAM lp = reinterpret_cast<LPARAM>(&cs);
  // WM_NCCREATE returning 0 or WM_CREATE returning -1 aborts creation; the error is set after
  // DestroyWindow so it replaces anything set during destruction.
  if (!vz::client::call_window_proc(hwnd, WM_NCCREATE, 0, lp) ||
      vz::client::call_window_proc(hwnd, WM_CREATE, 0, lp) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  auto& ps = ProcessState::get();
  uint32_t h = handle_value(hwnd);
  auto lw = ps.local_window(h);
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return FALSE;
  // Only the thread whose queue connection created the window may destroy it: a window held but
  // foreign gives ERROR_ACCESS_DENIED, an unknown one ERROR_INVALID_WINDOW_HANDLE.
  if (!lw || lw->conn != q->conn()) {
    SetLastError(lw ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // WM_DESTROY goes to the window first, then to its children.
  vz::client::call_window_proc(hwnd, WM_DESTROY, 0, 0);
  // Only windows the station lists under parent h, and only those this process holds, get
  // WM_DESTROY here.
  proto::ListWindows below;
  below.parent = h;
  for (const auto& child : list(below))
    if (ps.local_window(child.hwnd))
      vz::client::call_window_proc(to_hwnd(child.hwnd), WM_DESTROY, 0, 0);

  proto::HandleList gone;
  // The reply lists the handles the station removed; each one this process holds gets
  // WM_NCDESTROY, loses its timers on this thread's queue and its local record, and is cleared
  // from this thread's active and focus slots.
  if (!ask(proto::DestroyWindow{h}, gone)) return FALSE;
  for (uint32_t g : gone.handles) {
    if (!ps.local_window(g)) continue;
    vz::client::call_window_proc(to_hwnd(g), WM_NCDESTROY, 0, 0);
    std::erase_if(q->timers(), [g](const vz::client::Timer& t) { return t.hwnd == g; });
    ps.remove_window(g);
    if (t_active == to_hwnd(g)) t_active = nullptr;
    if (t_focus == to_hwnd(g)) t_focus = nullptr;
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  proto::WindowRecord rec;
  if (!hwnd || hwnd == HWND_BROADCAST) return FALSE;
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return FALSE;
  // A known answer from process state decides at once; otherwise the station is asked, and any
  // error means not a window, without setting the last error since call is used directly.
  if (auto alive = ProcessState::get().window_alive(handle_value(hwnd)))
    return *alive ? TRUE : FALSE;
  return q->call(proto::WindowInfo{handle_value(hwnd)}, rec) == 0 ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  proto::WindowRecord rec;
  uint32_t p = handle_value(parent);
  // Climbs the parent chain from hwnd's own parent, so a window is never its own child; the walk
  // stops at a top-level window or when a lookup fails.
  for (HWND cur = hwnd; info(cur, rec) && rec.parent;) {
    if (rec.parent == p) return TRUE;
    cur = to_hwnd(rec.parent);
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  proto::WindowRecord rec;
  if (!info(hwnd, rec)) return nullptr;
  // A child answers with its parent and a popup with its owner; any other window gives null even
  // when it has an owner.
  if (rec.style & WS_CHILD) return to_hwnd(rec.parent);
  return (rec.style & WS_POPUP) ? to_hwnd(rec.owner) : nullptr;
}

HWND SetParent(HWND, HWND) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  proto::WindowRecord rec;
  if (!info(hwnd, rec)) return nullptr;
  // Only GW_OWNER and GW_CHILD are handled; every other command fails with ERROR_NOT_SUPPORTED.
  if (cmd == GW_OWNER) return to_hwnd(rec.owner);
  if (cmd == GW_CHILD) {
    proto::ListWindows req;
    req.parent = rec.hwnd;
    for (const auto& w : list(req))
      if (w.parent == rec.hwnd) return to_hwnd(w.hwnd);
    return nullptr;
  }
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  proto::WindowRecord rec;
  if (!info(hwnd, rec)) return nullptr;
  // GA_PARENT gives the direct parent, null for a top-level window; other flags climb parents
  // until rec holds the topmost reachable window.
  if (flags == GA_PARENT) return to_hwnd(rec.parent);
  while (rec.parent && info(to_hwnd(rec.parent), rec)) {
  }
  // GA_ROOTOWNER then follows owners from that root, without climbing parents again.
  if (flags == GA_ROOTOWNER)
    while (rec.owner && info(to_hwnd(rec.owner), rec)) {
    }
  return to_hwnd(rec.hwnd);
}

// No desktop window handle exists here, so null stands for the desktop.
HWND GetDesktopWindow(void) {
  return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  proto::ListWindows req = named(className, windowName);
  auto found = list(req);
  // With several matches the first in the station's order wins.
  return found.empty() ? nullptr : to_hwnd(found.front().hwnd);
}

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  proto::ListWindows req = named(className, windowName);
  req.parent = handle_value(parent);
  // Without childAfter the first match is returned; with it, the window after childAfter is: for
  // children A, B, C and childAfter B the result is C, and a childAfter never met gives null.
  bool passed = childAfter == nullptr;
  for (const auto& w : list(req)) {
    // Windows whose parent is not exactly the one asked for are skipped.
    if (w.parent != req.parent) continue;
    if (!passed) {
      passed = w.hwnd == handle_value(childAfter);
      continue;
    }
    return to_hwnd(w.hwnd);
  }
  return nullptr;
}

static BOOL enumerate(proto::ListWindows req, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return FALSE;
  // Handles only, in one request without paging, unlike list.
  req.handles_only = 1;
  proto::WindowList out;
  if (uint32_t err = q->call(req, out)) {
    SetLastError(err);
    return FALSE;
  }
  for (uint32_t h : out.handles)
    if (!proc(to_hwnd(h), lParam)) break;
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  return enumerate(proto::ListWindows{}, proc, lParam);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  // A null parent enumerates the same windows as EnumWindows.
  if (!parent) return EnumWindows(proc, lParam);
  proto::ListWindows req;
  req.parent = handle_value(parent);
  return enumerate(req, proc, lParam);
}

BOOL EnumDesktopWindows(HDESK desktop, WNDENUMPROC proc, LPARAM lParam) {
  proto::ListWindows req;
  // The desktop handle carries the station's desktop id as a pointer, the encoding CreateDesktopA
  // and OpenDesktopA produce.
  req.desktop = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desktop));
  return enumerate(req, proc, lParam);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  proto::ListWindows req;
  // All desktops are searched, so a thread's windows are found wherever they were created.
  req.desktop = proto::kAllDesktops;
  req.tid = threadId;
  return enumerate(req, proc, lParam);
}

int GetClassNameA(HWND hwnd, LPSTR className, int maxCount) {
  proto::WindowRecord rec;
  if (!info(hwnd, rec)) return 0;
  return copy_text(rec.class_name, className, maxCount);
}

int GetDlgCtrlID(HWND hwnd) {
  proto::WindowRecord rec;
  // A window without WS_CHILD reports 0 even if the station stores an id for it.
  return info(hwnd, rec) && (rec.style & WS_CHILD) ? rec.id : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  proto::ListWindows req;
  req.parent = handle_value(dialog);
  for (const auto& w : list(req))
    if (w.parent == req.parent && w.id == id) return to_hwnd(w.hwnd);
  // No matching child ends with ERROR_INVALID_WINDOW_HANDLE.
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  proto::WindowRecord rec;
  if (!info(hwnd, rec)) return 0;
  if (processId) *processId = rec.pid;
  return rec.tid;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  // Our own windows answer WM_GETTEXT; others' titles are read from the station.
  if (ProcessState::get().local_window(handle_value(hwnd)))
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(text)));
  proto::WindowRecord rec;
  if (!info(hwnd, rec)) {
    // On failure the buffer is left as an empty string.
    text[0] = 0;
    return 0;
  }
  return copy_text(rec.title, text, maxCount);
}

int GetWindowTextLengthA(HWND hwnd) {
  // As with GetWindowTextA, a window held here is asked through its procedure and any other
  // window's length is the stored title's size.
  if (ProcessState::get().local_window(handle_value(hwnd)))
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
  proto::WindowRecord rec;
  return info(hwnd, rec) ? static_cast<int>(rec.title.size()) : 0;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  // A null text is sent as an empty string, and any nonzero result counts as success.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                       : FALSE;
}

LONG_PTR GetWindowLongA(HWND hwnd, int index) {
  if (index == GWL_WNDPROC) {
    // For a window this process holds, GWL_WNDPROC is read from the local record rather than the
    // station.
    if (auto lw = ProcessState::get().local_window(handle_value(hwnd)))
      return reinterpret_cast<LONG_PTR>(lw->proc);
  }
  proto::LongValue v;
  // Failure returns 0, which a caller can only tell from a stored 0 by the last error.
  if (!ask(proto::GetWindowLong{handle_value(hwnd), index}, v)) return 0;
  return static_cast<LONG_PTR>(v.value);
}

LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value) {
  if (index == GWL_WNDPROC) {
    auto& ps = ProcessState::get();
    // The procedure can be replaced only for a window this process holds; others get
    // ERROR_ACCESS_DENIED.
    if (!ps.local_window(handle_value(hwnd))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    proto::LongValue old;
    // The station is updated first with its result ignored, and the value returned is the previous
    // procedure as set_proc reports it.
    ask(proto::SetWindowLong{handle_value(hwnd), index, value}, old);
    return reinterpret_cast<LONG_PTR>(
        ps.set_proc(handle_value(hwnd), reinterpret_cast<WNDPROC>(value)));
  }
  proto::LongValue old;
  if (!ask(proto::SetWindowLong{handle_value(hwnd), index, value}, old)) return 0;
  // Clearing the last error lets a caller tell a previous value of 0 from a failure, which sets an
  // error in ask.
  SetLastError(0);
  return static_cast<LONG_PTR>(old.value);
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  // The plain and pointer-sized forms share one path and one value width.
  return GetWindowLongA(hwnd, index);
}
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  return SetWindowLongA(hwnd, index, value);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null procedure yields 0 without a call.
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
  proto::WindowRecord rec;
  if (!info(hwnd, rec)) return FALSE;
  uint32_t style = rec.style;
  // The result is the previous visibility, not success: FALSE means either the window was hidden
  // or its lookup failed.
  const bool was_visible = style & WS_VISIBLE;
  // Each command rewrites the visible, minimize and maximize bits, e.g. a maximized window given
  // SW_SHOWMINIMIZED gains WS_MINIMIZE and WS_VISIBLE and loses WS_MAXIMIZE; commands not listed,
  // such as SW_SHOWNA, only add WS_VISIBLE.
  switch (cmdShow) {
    case SW_HIDE:
      style &= ~WS_VISIBLE;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      style = (style | WS_MINIMIZE | WS_VISIBLE) & ~WS_MAXIMIZE;
      break;
    case SW_MAXIMIZE:
      style = (style | WS_MAXIMIZE | WS_VISIBLE) & ~WS_MINIMIZE;
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      style = (style | WS_VISIBLE) & ~(WS_MINIMIZE | WS_MAXIMIZE);
      break;
    default:
      style |= WS_VISIBLE;
      break;
  }
  // The station is written only when the style changes, and WM_SHOWWINDOW goes out only when
  // visibility flips, and only to a window the calling thread owns.
  if (style != rec.style) {
    set_style(hwnd, style);
    if ((style & WS_VISIBLE) != (rec.style & WS_VISIBLE))
      notify_own(hwnd, WM_SHOWWINDOW, (style & WS_VISIBLE) ? TRUE : FALSE, 0);
  }
  return was_visible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  proto::WindowRecord rec;
  // Visible only when the window and every ancestor carry WS_VISIBLE; a failed lookup anywhere on
  // the chain gives FALSE.
  for (HWND cur = hwnd; info(cur, rec);) {
    if (!(rec.style & WS_VISIBLE)) return FALSE;
    if (!rec.parent) return TRUE;
    cur = to_hwnd(rec.parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  proto::WindowRecord rec;
  return info(hwnd, rec) && (rec.style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  proto::WindowRecord rec;
  return info(hwnd, rec) && (rec.style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  proto::WindowRecord rec;
  if (!info(hwnd, rec)) return FALSE;
  // The result is whether the window was disabled before the call.
  const bool was_disabled = rec.style & WS_DISABLED;
  uint32_t style = enable ? (rec.style & ~WS_DISABLED) : (rec.style | WS_DISABLED);
  if (style != rec.style) {
    set_style(hwnd, style);
    // WM_ENABLE is sent only when the disabled bit actually changes.
    notify_own(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return was_disabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  proto::WindowRecord rec;
  return info(hwnd, rec) && !(rec.style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  proto::Empty e;
  // The repaint flag is ignored; position and size are both always applied.
  return ask(proto::MoveWindow{handle_value(hwnd), x, y, width, height, 1, 1}, e) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  // These are the SWP_NOSIZE, SWP_NOMOVE, SWP_SHOWWINDOW and SWP_HIDEWINDOW values; the
  // insert-after window and all other flags are ignored.
  constexpr UINT kNoSize = 0x0001, kNoMove = 0x0002, kShow = 0x0040, kHide = 0x0080;
  proto::MoveWindow req{handle_value(hwnd),
                        x,
                        y,
                        cx,
                        cy,
                        static_cast<uint8_t>(!(flags & kNoMove)),
                        static_cast<uint8_t>(!(flags & kNoSize))};
  proto::Empty e;
  if (!ask(req, e)) return FALSE;
  // Showing comes before hiding, so with both flags the window ends hidden.
  if (flags & kShow) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & kHide) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  proto::WindowRecord rec;
  if (!rect || !info(hwnd, rec)) return FALSE;
  *rect = RECT{rec.x, rec.y, rec.x + rec.width, rec.y + rec.height};
  return TRUE;
}

HWND GetForegroundWindow(void) {
  proto::WindowHandle h;
  return ask(proto::GetForeground{}, h) ? to_hwnd(h.hwnd) : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  proto::Empty e;
  return ask(proto::SetForeground{handle_value(hwnd)}, e) ? TRUE : FALSE;
}

HWND GetActiveWindow(void) {
  // Per-thread values set without any check of the handle.
  return t_active;
}
HWND SetActiveWindow(HWND hwnd) {
  HWND old = t_active;
  t_active = hwnd;
  return old;
}
HWND GetFocus(void) {
  return t_focus;
}
HWND SetFocus(HWND hwnd) {
  HWND old = t_focus;
  t_focus = hwnd;
  return old;
}
BOOL BringWindowToTop(HWND hwnd) {
  // Only reports whether the handle names a window; nothing is reordered.
  return IsWindow(hwnd);
}
BOOL AttachThreadInput(DWORD, DWORD, BOOL) {
  // Always succeeds without linking any input state.
  return TRUE;
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  // A null name is refused locally without setting an error.
  if (!name) return FALSE;
  proto::Empty e;
  return ask(proto::SetProp{handle_value(hwnd), name, reinterpret_cast<uint64_t>(data)}, e) ? TRUE
                                                                                            : FALSE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  proto::PropValue v;
  // A missing property and a stored null both come back as null.
  if (!ask(proto::GetProp{handle_value(hwnd), name}, v) || !v.found) return nullptr;
  return reinterpret_cast<HANDLE>(v.value);
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  if (!name) return nullptr;
  proto::PropValue v;
  if (!ask(proto::RemoveProp{handle_value(hwnd), name}, v) || !v.found) return nullptr;
  return reinterpret_cast<HANDLE>(v.value);
}

HDESK CreateDesktopA(LPCSTR name, LPCSTR, void*, DWORD, DWORD, LPSECURITY_ATTRIBUTES) {
  proto::DesktopId d;
  // The flag 1 lets the station create the desktop; OpenDesktopA sends 0.
  if (!name || !ask(proto::OpenDesktop{name, 1}, d)) return nullptr;
  return reinterpret_cast<HDESK>(static_cast<uintptr_t>(d.desktop));
}

HDESK OpenDesktopA(LPCSTR name, DWORD, BOOL, DWORD) {
  proto::DesktopId d;
  if (!name || !ask(proto::OpenDesktop{name, 0}, d)) return nullptr;
  return reinterpret_cast<HDESK>(static_cast<uintptr_t>(d.desktop));
}

BOOL SetThreadDesktop(HDESK desktop) {
  uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desktop));
  proto::Empty e;
  if (!ask(proto::SetThreadDesktop{id}, e)) return FALSE;
  // After the station accepts the switch, the thread's queue records the desktop id too.
  ThreadQueue::current()->set_desktop(id);
  return TRUE;
}

HDESK GetThreadDesktop(DWORD threadId) {
  proto::DesktopId d;
  // A failed lookup returns null with the last error set by ask.
  if (!ask(proto::GetThreadDesktop{threadId}, d)) return nullptr;
  return reinterpret_cast<HDESK>(static_cast<uintptr_t>(d.desktop));
}

BOOL CloseDesktop(HDESK desktop) {
  proto::Empty e;
  return ask(proto::CloseDesktop{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desktop))}, e)
             ? TRUE
             : FALSE;
}

}  // extern "C"
