// The station under load: 10,000 windows, then a sustained 10,000 messages per
// second between two processes for ten seconds, with the station's memory sampled.
#include <thread>

#include "bench_support.h"
#include "windows.h"

namespace {

constexpr int kWindows = 10000;
constexpr int kSeconds = 10;
constexpr int kPerSecond = 10000;

LRESULT CALLBACK counting(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Every window of the class shares this procedure, so the count covers all 10,000 windows.
  static long handled = 0;
  if (m == WM_USER + 1) return ++handled;
  // This message ends the parent's message loop.
  if (m == WM_USER + 2) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  WNDCLASSA wc{};
  wc.lpfnWndProc = counting;
  wc.lpszClassName = "BenchLoad";
  RegisterClassA(&wc);
  long before = vz::bench::rss_kib(station);
  std::vector<HWND> windows;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kWindows; ++i)
    windows.push_back(
        CreateWindowExA(0, "BenchLoad", "w", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
  double create_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  long with_windows = vz::bench::rss_kib(station);
  std::printf("station memory: %ld KiB empty, %ld KiB with %d windows (created in %.2f s)\n",
              before, with_windows, kWindows, create_s);

  int p[2];
  if (::pipe(p) != 0) return 1;
  pid_t sender = ::fork();
  // The forked sender gets a copy of the handle vector and spreads its messages round-robin over
  // all the windows.
  if (sender == 0) {
    // Half posted, half sent, spread over each second.
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < kSeconds * kPerSecond; ++n) {
      HWND target = windows[static_cast<size_t>(n) % windows.size()];
      // Odd n are posted and even n are sent, so each kind makes up half the load.
      if (n % 2) {
        PostMessageA(target, WM_USER + 1, 0, 0);
      } else {
        SendMessageA(target, WM_USER + 1, 0, 0);
      }
      // Each message is paced to an absolute due time (n = 5000 is due at 0.5 s), so sleep_until
      // returns at once when behind and the rate catches up instead of drifting.
      auto due = start + std::chrono::microseconds(static_cast<long>(n) * 1000000 / kPerSecond);
      std::this_thread::sleep_until(due);
    }
    // The quit message is sent only after every load message has been issued.
    PostMessageA(windows[0], WM_USER + 2, 0, 0);
    ::_exit(0);
  }
  std::thread sampler([&] {
    // With s = 1, 4, 7 and 10, the sampler sleeps 1 s and then 3 s each time, giving four samples.
    for (int s = 1; s <= kSeconds; s += 3) {
      std::this_thread::sleep_for(std::chrono::seconds(s == 1 ? 1 : 3));
      std::printf("after %2d s of %d messages/s: station memory %ld KiB\n", s == 1 ? 1 : s,
                  kPerSecond, vz::bench::rss_kib(station));
    }
  });
  MSG msg;
  long handled = 0;
  // GetMessageA returns 0 once the quit message is processed, which ends the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageA(&msg);
    ++handled;
  }
  sampler.join();
  int status;
  ::waitpid(sender, &status, 0);
  std::printf("station memory at the end: %ld KiB (posted messages pumped here: %ld)\n",
              vz::bench::rss_kib(station), handled);
  vz::bench::stop_station(station);
  return 0;
}
