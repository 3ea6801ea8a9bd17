#include "api_window.h"

#include <cinttypes>
#include <cstdio>

#include "protocol/text.h"
#include "vedazaze/copydata_text.h"

namespace vz::clientapi {

namespace {

// Private messages the window posts to itself.
constexpr UINT WM_API_FLUSH = WM_APP + 1;             // send what waits in the outbox
constexpr UINT WM_API_ANSWER_DISCOVERY = WM_APP + 2;  // wParam: the discovering window
static_assert(WM_API_ANSWER_DISCOVERY < kFirstClientMessage);

// Sends to other programs give up on a hung or very slow receiver instead of stalling the
// client: a broadcast waits at most kBroadcastTimeoutMs per window.
constexpr UINT kSendTimeoutMs = 5000;
constexpr UINT kBroadcastTimeoutMs = 1000;

void print_text(const char* arrow, const std::string& text) {
  std::printf("%s %s\n", arrow, vz::escape_controls(text).c_str());
  std::fflush(stdout);
}

}  // namespace

bool ApiWindow::create() {
  msg_discover_ = RegisterWindowMessageA("SkypeControlAPIDiscover");
  msg_attach_ = RegisterWindowMessageA("SkypeControlAPIAttach");
  if (msg_discover_ == 0 || msg_attach_ == 0) return false;

  WNDCLASSA wc{};
  wc.lpfnWndProc = window_proc;
  wc.lpszClassName = class_name_.c_str();
  if (!RegisterClassA(&wc)) return false;

  // A hidden top-level window, so broadcasts reach it.
  hwnd_ = CreateWindowExA(0, class_name_.c_str(), program_.c_str(), WS_OVERLAPPED, 0, 0, 0, 0,
                          nullptr, nullptr, wc.hInstance, this);
  if (!hwnd_) return false;
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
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

void ApiWindow::say(const std::string& what) const {
  std::printf("%s: %s\n", program_.c_str(), what.c_str());
  std::fflush(stdout);
}

void ApiWindow::warn(const std::string& what) const {
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), what.c_str());
  std::fflush(stderr);
}

void ApiWindow::say_window(const char* what, HWND hwnd) const {
  char handle[32];
  std::snprintf(handle, sizeof handle, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(hwnd));
  say(std::string(what) + " " + handle);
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
  switch (msg) {
    case WM_COPYDATA:
      return on_copy_data(reinterpret_cast<HWND>(wParam),
                          reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_API_FLUSH:
      flush_posted_ = false;
      flush();
      return 0;
    case WM_API_ANSWER_DISCOVERY:
      answer_discovery(reinterpret_cast<HWND>(wParam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default: {
      LRESULT result = 0;
      if (client_.message(msg, wParam, lParam, result)) return result;
      return DefWindowProcA(hwnd_, msg, wParam, lParam);
    }
  }
}

// Commands are taken only from the program that attached; the replies go back to it.
LRESULT ApiWindow::on_copy_data(HWND sender, const COPYDATASTRUCT* block) {
  std::string text = copydata_text(block);
  print_text("<-", text);
  if (client_.refuses_commands()) return 0;
  if (!attached_ || sender != attached_) {
    warn("refused a command from a window that has not attached");
    return 0;
  }
  send(client_.command(text));
  return 1;
}

// The discovery is answered from the message loop, as the real client answers once its
// user has allowed the program: status 1 (pending), then 0 (or 2, refused).
void ApiWindow::on_discovery(HWND discoverer) {
  if (discoverer == hwnd_ || !IsWindow(discoverer)) return;
  PostMessageA(hwnd_, WM_API_ANSWER_DISCOVERY, reinterpret_cast<WPARAM>(discoverer), 0);
}

void ApiWindow::answer_discovery(HWND discoverer) {
  if (!IsWindow(discoverer)) return;
  if (client_.refuses_attach()) {
    say_window("refused to attach", discoverer);
    send_attach(discoverer, kAttachRefused);
    return;
  }
  send_attach(discoverer, kAttachPending);
  // Known before status 0 goes out: the program sends its first commands while handling it.
  attached_ = discoverer;
  say_window("attached", discoverer);
  send_attach(discoverer, kAttachSuccess);
}

// Texts already waiting are still sent, then the window goes.
void ApiWindow::quit() {
  flush();
  DestroyWindow(hwnd_);
}

// Replies are not sent from inside the WM_COPYDATA handler: that would nest a send inside
// the sender's own send. They wait in the outbox, and a posted message sends them from the
// message loop, in order.
void ApiWindow::send(const Texts& texts) {
  if (texts.empty()) return;
  outbox_.insert(outbox_.end(), texts.begin(), texts.end());
  if (!flush_posted_) flush_posted_ = PostMessageA(hwnd_, WM_API_FLUSH, 0, 0);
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
    say_window("detached from", attached_);
    attached_ = nullptr;
  }
  if (!attached_) {
    warn("not attached; not sent: " + vz::escape_controls(text));
    return;
  }
  print_text("->", text);
  CopyDataText block(text);
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(attached_, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd_), block.lparam(),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
    warn("the attached program did not take: " + vz::escape_controls(text));
  }
}

void ApiWindow::send_attach(HWND to, LPARAM status) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(to, msg_attach_, reinterpret_cast<WPARAM>(hwnd_), status, SMTO_ABORTIFHUNG,
                      kSendTimeoutMs, &ignored);
}

}  // namespace vz::clientapi
