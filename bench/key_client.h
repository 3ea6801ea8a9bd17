// The client's end of the key path, shared by the benchmarks that time it: a window on a
// thread of this process plays the client (it attaches when the bridge discovers it and
// notes when each command it watches for arrives, "FOCUS" unless told otherwise), and a
// key report injected into the station is timed until the command it brings arrives there.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "windows.h"

namespace vz::bench {

namespace key_client {

using Clock = std::chrono::steady_clock;

inline UINT g_discover = 0, g_attach = 0;
inline std::mutex g_mu;
inline std::condition_variable g_arrived;
inline const char* g_watched = "FOCUS";  // set before the client starts
inline std::atomic<int> g_focus_count{0};
inline Clock::time_point g_last_focus;
inline HWND g_bridge = nullptr;

// Plays the client: attaches when discovered, notes when each watched command arrives.
inline LRESULT CALLBACK client_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == g_discover && w) {
    g_bridge = reinterpret_cast<HWND>(w);
    PostMessageA(h, WM_USER + 1, 0, 0);  // attach from the loop, not inside the broadcast
    return 1;
  }
  if (m == WM_USER + 1) {
    SendMessageA(g_bridge, g_attach, reinterpret_cast<WPARAM>(h), 0);
    return 0;
  }
  if (m == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
    const size_t n = std::strlen(g_watched);
    if (cds->cbData >= n && std::memcmp(cds->lpData, g_watched, n) == 0) {
      std::lock_guard lock(g_mu);
      g_last_focus = Clock::now();
      ++g_focus_count;
      g_arrived.notify_all();
    }
    return 1;
  }
  return DefWindowProcA(h, m, w, l);
}

}  // namespace key_client

inline double micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The client's window and its thread; start it before the bridge, which discovers it.
class KeyClient {
 public:
  void Start() {
    key_client::g_discover = RegisterWindowMessageA("SkypeControlAPIDiscover");
    key_client::g_attach = RegisterWindowMessageA("SkypeControlAPIAttach");
    thread_ = std::thread([this] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = key_client::client_proc;
      wc.lpszClassName = "BenchClient";
      RegisterClassA(&wc);
      window_ =
          CreateWindowExA(0, "BenchClient", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    });
    while (!window_) std::this_thread::yield();
  }
  // Ends the loop; the thread is left to end with the process.
  void Stop() {
    PostMessageA(window_, WM_QUIT, 0, 0);
    thread_.detach();
  }

 private:
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
};

// One press of the key 4 (in standby: FOCUS, then a key press text) by `press`, which
// is given the key code and then 0 for the release, timed from the report to FOCUS at
// the client; -1 when nothing arrived in 2 s.
inline double time_press_to_client(const std::function<void(uint8_t)>& press) {
  using namespace key_client;
  const int before = g_focus_count;
  const auto start = Clock::now();
  press(20);
  double us = -1;
  {
    std::unique_lock lock(g_mu);
    if (g_arrived.wait_for(lock, std::chrono::seconds(2), [&] { return g_focus_count > before; }))
      us = micros(g_last_focus - start);
  }
  press(0);
  return us;
}

// The same with the report injected into the station for a virtual handset.
inline double time_key_to_client(unsigned device) {
  return time_press_to_client([device](uint8_t key) { inject_key(device, key); });
}

}  // namespace vz::bench
