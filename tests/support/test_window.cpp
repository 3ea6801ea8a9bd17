/*
 * Win32 window helpers for tests. One registered class sends each message to a per-window handler
 * kept in a global map. WindowThread creates a window on its own thread and runs its message loop
 * there. The file also holds a locked line log, a helper that runs work while pumping messages,
 * and a way to pass window handles between processes as raw integers over a descriptor.
 */
#include "support/test_window.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>

namespace vz::test {

namespace {

std::mutex g_mu;
std::map<HWND, Handler>& handlers() {
  static auto* h = new std::map<HWND, Handler>;
  return *h;
}
// make_window sets this before CreateWindowExA, so messages sent during creation, before the
// handle is known, still find their handler.
thread_local Handler* t_pending = nullptr;  // the handler of a window being created

LRESULT CALLBACK test_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kQuitPump) {
    PostQuitMessage(0);
    return 0;
  }
  Handler handler;
  {
    std::lock_guard lock(g_mu);
    auto it = handlers().find(h);
    // The first message for an unknown handle files the pending handler under that handle.
    if (it == handlers().end() && t_pending) it = handlers().emplace(h, *t_pending).first;
    if (it != handlers().end()) handler = it->second;
  }
  // The handler is copied and then called after the lock is released, so it can create windows or
  // send messages that re-enter test_proc.
  if (handler) return handler(h, m, w, l);
  return DefWindowProcA(h, m, w, l);
}

void register_class() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = test_proc;
    wc.lpszClassName = "VzTestWindow";
    RegisterClassA(&wc);
  });
}

}  // namespace

HWND make_window(Handler handler, const char* title, DWORD style, HWND parent, int id) {
  register_class();
  t_pending = &handler;
  HWND h = CreateWindowExA(0, "VzTestWindow", title, style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  t_pending = nullptr;
  return h;
}

void pump() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

WindowThread::WindowThread(Handler handler, std::function<void()> setup) {
  thread_ = std::thread([this, handler = std::move(handler), setup = std::move(setup)] {
    if (setup) setup();
    tid_ = GetCurrentThreadId();
    hwnd_ = make_window(handler);
    pump();
  });
  while (!hwnd_) std::this_thread::yield();
}

WindowThread::~WindowThread() {
  PostMessageA(hwnd_, kQuitPump, 0, 0);
  thread_.join();
}

void Log::add(std::string line) {
  std::lock_guard lock(mu_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> Log::lines() {
  std::lock_guard lock(mu_);
  return lines_;
}

void Log::clear() {
  std::lock_guard lock(mu_);
  lines_.clear();
}

// fn runs on another thread while this one pumps about every millisecond, so fn may wait on
// messages this thread must dispatch; a last pump handles whatever arrived at the end.
void run_while_pumping(const std::function<void()>& fn, const std::function<void()>& pump) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    fn();
    done = true;
  });
  while (!done) {
    pump();
    Sleep(1);
  }
  t.join();
  pump();
}

void send_handle(int fd, HWND h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (::write(fd, &v, sizeof v) != sizeof v) _exit(90);
}

HWND receive_handle(int fd) {
  uintptr_t v = 0;
  if (::read(fd, &v, sizeof v) != sizeof v) return nullptr;
  return reinterpret_cast<HWND>(v);
}

std::string handle_text(HWND h) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)));
  return b;
}

}  // namespace vz::test
