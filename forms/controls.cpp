/*
 * Wraps native windows in TWinControl objects through a mutex-guarded, process-wide table from
 * handle to object and fallback procedure. Framework-class windows are bound in StdWndProc at
 * WM_NCCREATE; built-in controls are subclassed after creation, keeping their class procedure for
 * default handling. WndProc first reflects child notifications and menu commands, otherwise it
 * runs a handler set with SetMessageHandler or the saved procedure. Destruction detaches the
 * object before destroying the window, and WM_NCDESTROY removes the entry.
 */
#include "forms/controls.h"

#include <mutex>
#include <set>
#include <stdexcept>

#include "forms/menus.h"
#include "window_threads.h"

namespace vz::forms {

namespace {

// Windows of this process that the framework drives: the object (null once it is
// being destroyed) and the class procedure messages fall back to.
struct Binding {
  TWinControl* object = nullptr;
  WNDPROC def = DefWindowProcA;
};

struct Bindings {
  std::mutex mu;
  std::unordered_map<HWND, Binding> table;
  std::set<std::string> registered_classes;
};

Bindings& bindings() {
  // Heap-allocated and never destroyed, so lookups during static teardown still find a live table.
  static auto* b = new Bindings;
  return *b;
}

void bind(HWND hwnd, TWinControl* object, WNDPROC def) {
  auto& b = bindings();
  std::lock_guard lock(b.mu);
  b.table[hwnd] = Binding{object, def};
}

bool lookup(HWND hwnd, Binding& out) {
  auto& b = bindings();
  std::lock_guard lock(b.mu);
  auto it = b.table.find(hwnd);
  if (it == b.table.end()) return false;
  out = it->second;
  return true;
}

void detach(HWND hwnd) {
  auto& b = bindings();
  std::lock_guard lock(b.mu);
  auto it = b.table.find(hwnd);
  // The entry stays with a null object, so messages sent while the window is being destroyed still
  // reach the saved class procedure until WM_NCDESTROY erases it.
  if (it != b.table.end()) it->second.object = nullptr;
}

void unbind(HWND hwnd) {
  auto& b = bindings();
  std::lock_guard lock(b.mu);
  b.table.erase(hwnd);
}

// Classes that are not built in are registered once per process, with the framework's
// procedure.
bool ensure_class(const std::string& name) {
  WNDCLASSA existing{};
  // An existing class counts as the framework's only if its procedure is StdWndProc; system
  // classes return false, so their windows get subclassed.
  if (GetClassInfoA(nullptr, name.c_str(), &existing)) return existing.lpfnWndProc == StdWndProc;
  auto& b = bindings();
  std::lock_guard lock(b.mu);
  if (b.registered_classes.count(name)) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = StdWndProc;
  wc.lpszClassName = name.c_str();
  if (!RegisterClassA(&wc)) return false;
  b.registered_classes.insert(name);
  return true;
}

// Set per thread by each window creation here or in the application; IsWindowThread reports it for
// the calling thread only.
thread_local bool t_window_thread = false;

}  // namespace

void MarkWindowThread() {
  t_window_thread = true;
}
bool IsWindowThread() {
  return t_window_thread;
}

LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Binding b;
  // Messages before WM_NCCREATE find no entry and get DefWindowProcA. At WM_NCCREATE the object
  // passed as lpCreateParams is bound and given its handle, so its handlers work before
  // CreateWindowExA returns.
  if (msg == WM_NCCREATE && !lookup(hwnd, b)) {
    // A window of a framework class: its object comes with the creation record.
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    auto* object = cs ? static_cast<TWinControl*>(cs->lpCreateParams) : nullptr;
    if (object) {
      object->FHandle = hwnd;
      bind(hwnd, object, DefWindowProcA);
    }
  }
  if (!lookup(hwnd, b)) return DefWindowProcA(hwnd, msg, wParam, lParam);
  LRESULT result = 0;
  if (!b.object) {
    result = CallWindowProcA(b.def, hwnd, msg, wParam, lParam);
  } else {
    TMessage m{msg, wParam, lParam, 0};
    try {
      b.object->WndProc(m);
    } catch (...) {
      HandleException(b.object);
    }
    result = m.Result;
  }
  // WM_NCDESTROY is a window's last message: the entry goes, and a still-bound object loses its
  // handle, so its destructor skips DestroyWindow.
  if (msg == WM_NCDESTROY) {
    if (b.object) b.object->FHandle = nullptr;
    unbind(hwnd);
  }
  return result;
}

TWinControl::TWinControl(TComponent* AOwner, TWinControl* AParent, const TCreateParams& params)
    : TComponent(AOwner), FParent(AParent) {
  bool own_class = ensure_class(params.ClassName);
  HWND parent = params.ParentWindow;
  HMENU id = reinterpret_cast<HMENU>(static_cast<intptr_t>(params.Id));
  HWND hwnd = CreateWindowExA(params.ExStyle, params.ClassName.c_str(), params.Caption.c_str(),
                              params.Style, params.X, params.Y, params.Width, params.Height, parent,
                              id, nullptr, own_class ? this : nullptr);
  if (!hwnd) throw std::runtime_error("Cannot create a window of class " + params.ClassName);
  if (!own_class) {
    // A built-in control: the framework's procedure goes in front of the class's.
    FHandle = hwnd;
    FDefWndProc = reinterpret_cast<WNDPROC>(GetWindowLongA(hwnd, GWL_WNDPROC));
    // Bound before the procedure is swapped, so the first message through StdWndProc already finds
    // the saved class procedure.
    bind(hwnd, this, FDefWndProc);
    SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(StdWndProc));
  }
  MarkWindowThread();
}

TWinControl::~TWinControl() {
  // Owned controls go first, while this window (their parent) still exists.
  DestroyComponents();
  if (HWND hwnd = FHandle) {
    detach(hwnd);  // from here on messages reach only the class procedure
    FHandle = nullptr;
    DestroyWindow(hwnd);
  }
}

TWinControl* TWinControl::FromHandle(HWND hwnd) {
  Binding b;
  return lookup(hwnd, b) ? b.object : nullptr;
}

std::string TWinControl::Caption() const {
  int n = GetWindowTextLengthA(FHandle);
  // One extra byte for the terminator GetWindowTextA writes; the reported length may exceed the
  // text, so the string is cut to what was copied.
  std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  int got = GetWindowTextA(FHandle, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

void TWinControl::SetCaption(const std::string& text) {
  SetWindowTextA(FHandle, text.c_str());
}

bool TWinControl::Enabled() const {
  return IsWindowEnabled(FHandle);
}
void TWinControl::SetEnabled(bool enabled) {
  EnableWindow(FHandle, enabled ? TRUE : FALSE);
}

bool TWinControl::Visible() const {
  return (GetWindowLongA(FHandle, GWL_STYLE) & WS_VISIBLE) != 0;
}
void TWinControl::SetVisible(bool visible) {
  ShowWindow(FHandle, visible ? SW_SHOW : SW_HIDE);
}

namespace {
RECT rect_of(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}
}  // namespace

int TWinControl::Left() const {
  return rect_of(FHandle).left;
}
int TWinControl::Top() const {
  return rect_of(FHandle).top;
}
int TWinControl::Width() const {
  RECT r = rect_of(FHandle);
  return r.right - r.left;
}
int TWinControl::Height() const {
  RECT r = rect_of(FHandle);
  return r.bottom - r.top;
}
void TWinControl::SetLeft(int x) {
  SetBounds(x, Top(), Width(), Height());
}
void TWinControl::SetTop(int y) {
  SetBounds(Left(), y, Width(), Height());
}
void TWinControl::SetBounds(int x, int y, int width, int height) {
  MoveWindow(FHandle, x, y, width, height, TRUE);
}

void TWinControl::SetMessageHandler(UINT msg, std::function<void(TMessage&)> handler) {
  FMessageTable[msg] = std::move(handler);
}

void TWinControl::RemoveMessageHandler(UINT msg) {
  FMessageTable.erase(msg);
}

LRESULT TWinControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(FHandle, msg, wParam, lParam);
}

bool TWinControl::Reflect(TMessage& m) {
  // These notifications carry the child's handle in lParam; a bound child whose Notification
  // accepts it consumes the message with result 0.
  const bool from_control = m.Msg == WM_COMMAND || m.Msg == WM_HSCROLL || m.Msg == WM_VSCROLL;
  if (from_control && m.LParam) {
    TWinControl* child = FromHandle(reinterpret_cast<HWND>(m.LParam));
    if (child && child != this && child->Notification(m.Msg, m.WParam)) {
      m.Result = 0;
      return true;
    }
  }
  if (m.Msg == WM_COMMAND && m.LParam == 0 && HIWORD(m.WParam) == 0) {
    if (TMenuItem* item = TMenuItem::FindByCommand(LOWORD(m.WParam))) {
      item->Click();
      m.Result = 0;
      return true;
    }
  }
  return false;
}

void TWinControl::WndProc(TMessage& m) {
  if (!Reflect(m)) Dispatch(m);
}

void TWinControl::Dispatch(TMessage& m) {
  auto it = FMessageTable.find(m.Msg);
  if (it == FMessageTable.end()) {
    DefaultHandler(m);
    return;
  }
  auto handler = it->second;  // the handler may change the table
  handler(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
  m.Result = CallWindowProcA(FDefWndProc, FHandle, m.Msg, m.WParam, m.LParam);
}

TWinControl::TCreateParams ChildParams(const char* className, TWinControl* parent, DWORD style) {
  // The style always adds WS_CHILD and WS_VISIBLE to the caller's bits.
  if (!parent) throw std::invalid_argument(std::string("A ") + className + " needs a parent");
  TWinControl::TCreateParams p;
  p.ClassName = className;
  p.Style = WS_CHILD | WS_VISIBLE | style;
  p.ParentWindow = parent->Handle();
  return p;
}

// The framework's own class name, so ensure_class registers it with StdWndProc and its messages
// reach the object.
TWinControl::TCreateParams UtilWindowParams() {
  TWinControl::TCreateParams p;
  p.ClassName = "vzFormsUtilWindow";
  return p;
}

}  // namespace vz::forms
