#include "api_window.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "copydata.h"
#include "verbs.h"

namespace vz::skypesim {

namespace {

constexpr char kClassName[] = "vzSkypeSimApi";
constexpr UINT_PTR kDurationTimer = 1;
constexpr UINT kDurationMs = 1000;
// Sends to other programs give up on a hung or very slow receiver instead of stalling the
// client: a broadcast waits at most kBroadcastTimeoutMs per window.
constexpr UINT kSendTimeoutMs = 5000;
constexpr UINT kBroadcastTimeoutMs = 1000;

void print_text(const char* arrow, const std::string& text) {
  std::printf("%s %s\n", arrow, printable(text).c_str());
  std::fflush(stdout);
}

void say(const char* what, HWND hwnd) {
  std::printf("skypesim: %s 0x%" PRIxPTR "\n", what, reinterpret_cast<uintptr_t>(hwnd));
  std::fflush(stdout);
}

void warn(const std::string& what) {
  std::fprintf(stderr, "skypesim: %s\n", what.c_str());
  std::fflush(stderr);
}

}  // namespace

bool ApiWindow::create() {
  msg_discover_ = RegisterWindowMessageA("SkypeControlAPIDiscover");
  msg_attach_ = RegisterWindowMessageA("SkypeControlAPIAttach");
  msg_device_change_ = RegisterWindowMessageA("winmm_devicechange");
  if (msg_discover_ == 0 || msg_attach_ == 0) return false;

  WNDCLASSA wc{};
  wc.lpfnWndProc = window_proc;
  wc.lpszClassName = kClassName;
  if (!RegisterClassA(&wc)) return false;

  // A hidden top-level window, so broadcasts reach it.
  hwnd_ = CreateWindowExA(0, kClassName, "skypesim", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                          wc.hInstance, this);
  if (!hwnd_) return false;
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetTimer(hwnd_, kDurationTimer, kDurationMs, nullptr);
  return true;
}

// Sent, not posted: a running program answers the announcement with a discovery while it
// handles it (releasing this send first), so the attach follows at once. SMTO_ABORTIFHUNG and
// a per-window timeout keep one hung window from stalling the start.
void ApiWindow::announce() {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(HWND_BROADCAST, msg_attach_, reinterpret_cast<WPARAM>(hwnd_),
                      kAttachAvailable, SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &ignored);
}

int ApiWindow::run() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}

bool ApiWindow::post_line(HWND hwnd, std::string line) {
  auto copy = std::make_unique<std::string>(std::move(line));
  if (!PostMessageA(hwnd, WM_SIM_INPUT, 0, reinterpret_cast<LPARAM>(copy.get()))) return false;
  copy.release();  // the window thread owns it now
  return true;
}

void ApiWindow::post_end_of_input(HWND hwnd) {
  PostMessageA(hwnd, WM_SIM_END_OF_INPUT, 0, 0);
}

LRESULT CALLBACK ApiWindow::window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<ApiWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self && (msg == WM_NCCREATE || msg == WM_CREATE)) {
    self = static_cast<ApiWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    if (self) {
      self->hwnd_ = hwnd;
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  }
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return self->handle(msg, wParam, lParam);
}

LRESULT ApiWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == msg_discover_) {
    on_discovery(reinterpret_cast<HWND>(wParam));
    return 1;
  }
  if (msg == msg_attach_) return 0;  // our own announcement, or another client's
  if (msg == msg_device_change_ && msg != 0) {
    if (devices_) model_.set_known_devices(devices_());
    return 1;
  }
  switch (msg) {
    case WM_COPYDATA:
      return on_copy_data(reinterpret_cast<HWND>(wParam),
                          reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_TIMER:
      if (wParam == kDurationTimer) enqueue(model_.tick());
      return 0;
    case WM_SIM_FLUSH:
      flush_posted_ = false;
      flush();
      return 0;
    case WM_SIM_INPUT: {
      std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
      if (line) on_input(std::move(*line));
      return 0;
    }
    case WM_SIM_END_OF_INPUT:
      if (!stay_) quit();
      return 0;
    case WM_SIM_ANSWER_DISCOVERY:
      answer_discovery(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd_, kDurationTimer);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
  }
}

// Commands are taken only from the program that attached; the replies go back to it.
LRESULT ApiWindow::on_copy_data(HWND sender, const COPYDATASTRUCT* block) {
  std::string text = block_text(block);
  print_text("<-", text);
  if (model_.refuses_commands) return 0;
  if (!attached_ || sender != attached_) {
    warn("refused a command from a window that has not attached");
    return 0;
  }
  enqueue(model_.command(text));
  return 1;
}

// The discovery is answered from the message loop, as the real client answers once its
// user has allowed the program: status 1 (pending), then 0 (or 2, refused).
void ApiWindow::on_discovery(HWND discoverer) {
  if (discoverer == hwnd_ || !IsWindow(discoverer)) return;
  PostMessageA(hwnd_, WM_SIM_ANSWER_DISCOVERY, reinterpret_cast<WPARAM>(discoverer), 0);
}

void ApiWindow::answer_discovery(HWND discoverer) {
  if (!IsWindow(discoverer)) return;
  if (model_.refuses_attach) {
    say("refused to attach", discoverer);
    send_attach(discoverer, kAttachRefused);
    return;
  }
  send_attach(discoverer, kAttachPending);
  // Known before status 0 goes out: the program sends its first commands while handling it.
  attached_ = discoverer;
  say("attached", discoverer);
  send_attach(discoverer, kAttachSuccess);
}

void ApiWindow::on_input(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line[0] != '.') {
    enqueue({line});
    return;
  }
  // Every verb is acknowledged on standard output, so a script knows when it has taken effect.
  VerbResult r = run_verb(model_, line);
  std::printf("skypesim: %s: %s\n", printable(line).c_str(),
              r.error.empty() ? "ok" : r.error.c_str());
  std::fflush(stdout);
  enqueue(r.texts);
  if (r.announce) announce();
  if (r.quit) quit();
}

// Texts already waiting are still sent, then the window goes. Lines the input thread has
// posted meanwhile are freed here: a destroyed window's queue is dropped.
void ApiWindow::quit() {
  flush();
  MSG msg;
  while (PeekMessageA(&msg, hwnd_, WM_SIM_INPUT, WM_SIM_INPUT, PM_REMOVE)) {
    delete reinterpret_cast<std::string*>(msg.lParam);
  }
  DestroyWindow(hwnd_);
}

// Replies are not sent from inside the WM_COPYDATA handler: that would nest a send inside
// the sender's own send. They wait in the outbox, and a posted message sends them from the
// message loop, in order.
void ApiWindow::enqueue(const Texts& texts) {
  if (texts.empty()) return;
  outbox_.insert(outbox_.end(), texts.begin(), texts.end());
  if (!flush_posted_) flush_posted_ = PostMessageA(hwnd_, WM_SIM_FLUSH, 0, 0);
}

// A command arriving while a text is being sent adds its replies behind the ones waiting.
void ApiWindow::flush() {
  while (!outbox_.empty()) {
    std::string text = std::move(outbox_.front());
    outbox_.pop_front();
    deliver(text);
  }
}

void ApiWindow::deliver(const std::string& text) {
  if (attached_ && !IsWindow(attached_)) {
    say("detached from", attached_);
    attached_ = nullptr;
  }
  if (!attached_) {
    warn("not attached; not sent: " + printable(text));
    return;
  }
  print_text("->", text);
  std::string storage;
  COPYDATASTRUCT block = text_block(text, storage);
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(attached_, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd_),
                           reinterpret_cast<LPARAM>(&block), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &result)) {
    warn("the attached program did not take: " + printable(text));
  }
}

void ApiWindow::send_attach(HWND to, LPARAM status) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(to, msg_attach_, reinterpret_cast<WPARAM>(hwnd_), status, SMTO_ABORTIFHUNG,
                      kSendTimeoutMs, &ignored);
}

}  // namespace vz::skypesim
