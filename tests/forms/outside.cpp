/*
 * Runs the vzctl command as a separate process and, while waiting for it, keeps dispatching this
 * thread's messages so that windows owned here can answer what vzctl sends them. vzctl builds a
 * shell-quoted command line from bin_dir and trims one trailing newline. vzctl_pumping runs that
 * on another thread and drains the message queue every 2 ms until it finishes. send_from_outside
 * goes through the pumping path and parses the printed result with base 0, so decimal and 0x forms
 * both parse.
 */
#include "outside.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "support/command.h"
#include "support/station.h"

namespace vz::forms_test {

namespace {

// Takes every queued message for this thread until none is left, without waiting.
void pump_once() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

}  // namespace

std::string vzctl(const std::vector<std::string>& args) {
  std::string cmd = vz::test::shell_quote(vz::test::bin_dir() + "/vzctl");
  for (const auto& a : args) cmd += " " + vz::test::shell_quote(a);
  std::string out = vz::test::run_command(cmd).out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string vzctl_pumping(const std::vector<std::string>& args) {
  auto result = std::async(std::launch::async, [args] { return vzctl(args); });
  while (result.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) pump_once();
  return result.get();
}

long long send_from_outside(HWND hwnd, UINT msg, long long wParam, long long lParam) {
  std::string out = vzctl_pumping({"send", hex(hwnd), std::to_string(msg), std::to_string(wParam),
                                   std::to_string(lParam), "--timeout", "5000"});
  try {
    return std::stoll(out, nullptr, 0);
  } catch (...) {
    // Any output stoll cannot parse, empty output included, comes back as -999999 so tests fail on
    // the compared value instead of throwing.
    return -999999;
  }
}

std::string hex(HWND hwnd) {
  char buf[32];
  // Only the low 32 bits of the handle are printed, in lowercase hex with a 0x prefix, the form
  // vzctl is given and prints back.
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
  return buf;
}

void pump_for(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    pump_once();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace vz::forms_test
