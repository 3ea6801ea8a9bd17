/*
 * Drives skypesim's API window. Lines read on another thread are posted to the window as heap
 * strings, and the window thread turns each one into a text to send or a verb run on the
 * ClientModel. A one-second timer and the winmm device-change broadcast also feed the model. Each
 * posted line belongs to the window thread once PostMessageA succeeds, and quit frees any line
 * still queued before the window goes.
 */
#include "sim_client.h"

#include <cstdio>
#include <memory>

#include "protocol/text.h"
#include "verbs.h"

namespace vz::skypesim {

namespace {

constexpr UINT WM_SIM_INPUT = clientapi::kFirstClientMessage;  // lParam: std::string*, freed here
constexpr UINT WM_SIM_END_OF_INPUT = clientapi::kFirstClientMessage + 1;
// Only WM_TIMER with this id makes message send the model's tick.
constexpr UINT_PTR kDurationTimer = 1;
constexpr UINT kDurationMs = 1000;

}  // namespace

SimClient::SimClient(ClientModel& model, bool stay, DeviceSource devices)
    : model_(model),
      stay_(stay),
      devices_(std::move(devices)),
      window_("skypesim", "vzSkypeSimApi", *this) {}

bool SimClient::create() {
  // Registered before the window exists, so a broadcast that arrives just after creation already
  // matches; a result of 0 never matches, because message tests for it.
  msg_device_change_ = RegisterWindowMessageA("winmm_devicechange");
  if (!window_.create()) return false;
  // Bound to the window, so WM_TIMER arrives on the window thread every kDurationMs.
  SetTimer(window_.hwnd(), kDurationTimer, kDurationMs, nullptr);
  return true;
}

bool SimClient::post_line(HWND hwnd, std::string line) {
  auto copy = std::make_unique<std::string>(std::move(line));
  // When posting fails, the unique_ptr still owns the copy and frees it on return; ownership
  // passes only after success.
  if (!PostMessageA(hwnd, WM_SIM_INPUT, 0, reinterpret_cast<LPARAM>(copy.get()))) return false;
  copy.release();  // the window thread owns it now
  return true;
}

void SimClient::post_end_of_input(HWND hwnd) {
  PostMessageA(hwnd, WM_SIM_END_OF_INPUT, 0, 0);
}

bool SimClient::message(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (msg == msg_device_change_ && msg != 0) {
    // Without a device source the broadcast is still answered with 1, but the known devices stay
    // as they are.
    if (devices_) model_.set_known_devices(devices_());
    result = 1;
    return true;
  }
  switch (msg) {
    case WM_TIMER:
      if (wParam == kDurationTimer) window_.send(model_.tick());
      return true;
    case WM_SIM_INPUT: {
      // Takes back the ownership that post_line released, so the string is freed on every path.
      std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
      if (line) on_input(std::move(*line));
      return true;
    }
    case WM_SIM_END_OF_INPUT:
      // With --stay the end of input is ignored, and only .quit ends the program.
      if (!stay_) quit();
      return true;
    default:
      return false;
  }
}

void SimClient::on_input(std::string line) {
  // Drops one trailing carriage return, so CRLF input sends the same text as LF input.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line is sent as an empty text; only a line starting with '.' is a verb.
  if (line.empty() || line[0] != '.') {
    window_.send({line});
    return;
  }
  // Every verb is acknowledged on standard output, so a script knows when it has taken effect.
  VerbResult r = run_verb(model_, line);
  // The line is escaped so a control character cannot split the acknowledgement: '.mute on' gives
  // '.mute on: ok'.
  window_.say(vz::escape_controls(line) + ": " + (r.error.empty() ? "ok" : r.error));
  // The verb's texts go out in order, before any announce or quit.
  window_.send(r.texts);
  if (r.announce) window_.announce();
  if (r.quit) quit();
}

// Lines the input thread has posted meanwhile are freed here: a destroyed window's queue
// is dropped.
void SimClient::quit() {
  // Stops the timer first, so no tick is sent while the window shuts down.
  KillTimer(window_.hwnd(), kDurationTimer);
  MSG msg;
  // Only WM_SIM_INPUT carries a heap string; a queued end-of-input needs no freeing.
  while (PeekMessageA(&msg, window_.hwnd(), WM_SIM_INPUT, WM_SIM_INPUT, PM_REMOVE)) {
    delete reinterpret_cast<std::string*>(msg.lParam);
  }
  window_.quit();
}

}  // namespace vz::skypesim
