// From an input report injected into the station to the command arriving at the
// client: median and p99 over 1,000 presses, beside the bare cross-process
// SendMessageA round trip measured in the same run.
//
// Presses come 2 ms apart, so every thread on the path sleeps between them and each
// hop pays a wake-up from idle. The bare round trip is therefore timed the same way:
// one send between each press and the next, at the same pace, and the ratio is taken
// against that. Back-to-back sends (no thread ever sleeps long) are shown beside it.
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "client/thread_queue.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPresses = 1000;
constexpr int kBackToBack = 5000;
constexpr auto kGap = std::chrono::milliseconds(1);

UINT g_discover = 0, g_attach = 0;
std::mutex g_mu;
std::condition_variable g_arrived;
std::atomic<int> g_focus_count{0};
Clock::time_point g_last_focus;
HWND g_bridge = nullptr;

// Plays the client: attaches when discovered, notes when each "FOCUS" arrives.
LRESULT CALLBACK client_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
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
    if (cds->cbData >= 5 && std::memcmp(cds->lpData, "FOCUS", 5) == 0) {
      std::lock_guard lock(g_mu);
      g_last_focus = Clock::now();
      ++g_focus_count;
      g_arrived.notify_all();
    }
    return 1;
  }
  return DefWindowProcA(h, m, w, l);
}

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  unsigned device = vz::bench::add_handset();
  if (!device) return 1;

  g_discover = RegisterWindowMessageA("SkypeControlAPIDiscover");
  g_attach = RegisterWindowMessageA("SkypeControlAPIAttach");
  std::atomic<HWND> client{nullptr};
  std::thread client_thread([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = client_proc;
    wc.lpszClassName = "BenchClient";
    RegisterClassA(&wc);
    client =
        CreateWindowExA(0, "BenchClient", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  });
  while (!client) std::this_thread::yield();

  pid_t bridge = ::fork();
  if (bridge == 0) {
    std::string exe = vz::bench::bin_dir() + "/dialbridge.exe";
    ::execl(exe.c_str(), "dialbridge.exe", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Attached once the bridge's first queries have come and gone.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // The bare round trip goes to a window of another process: the bridge's own form
  // answers unknown messages with its default procedure.
  HWND form = FindWindowA("TDialbridgeForm", nullptr);
  auto round_trip = [&] {
    auto t = Clock::now();
    SendMessageA(form, WM_NULL, 0, 0);
    return micros(Clock::now() - t);
  };

  std::vector<double> key_us, paced_us, back_to_back_us;
  for (int i = 0; i < kPresses; ++i) {
    int before = g_focus_count;
    auto t = Clock::now();
    vz::bench::inject_key(device, 20);  // the key 4 in standby: FOCUS, then a key press text
    {
      std::unique_lock lock(g_mu);
      if (!g_arrived.wait_for(lock, std::chrono::seconds(2),
                              [&] { return g_focus_count > before; })) {
        std::fprintf(stderr, "press %d: nothing arrived\n", i);
        continue;
      }
      key_us.push_back(micros(g_last_focus - t));
    }
    vz::bench::inject_key(device, 0);  // release
    std::this_thread::sleep_for(kGap);
    paced_us.push_back(round_trip());
    std::this_thread::sleep_for(kGap);
  }
  for (int i = 0; i < kBackToBack; ++i) back_to_back_us.push_back(round_trip());
  if (key_us.empty()) return 1;
  auto key = vz::bench::figures(key_us);
  auto paced = vz::bench::figures(paced_us);
  auto back_to_back = vz::bench::figures(back_to_back_us);
  std::printf("key report to client command: median %.1f us, p99 %.1f us (%zu presses)\n",
              key.median_us, key.p99_us, key_us.size());
  std::printf(
      "bare cross-process SendMessageA, paced like the presses: median %.1f us, p99 %.1f us\n",
      paced.median_us, paced.p99_us);
  std::printf("bare cross-process SendMessageA, back to back: median %.1f us, p99 %.1f us\n",
              back_to_back.median_us, back_to_back.p99_us);
  std::printf("p99 ratio to the paced round trip: %.2f (target: within 3)\n",
              key.p99_us / paced.p99_us);

  ::kill(bridge, SIGTERM);
  int status;
  ::waitpid(bridge, &status, 0);
  PostMessageA(client, WM_QUIT, 0, 0);
  PostThreadMessageA(0, 0, 0, 0);
  client_thread.detach();
  vz::bench::stop_station(station);
  std::fflush(nullptr);
  std::_Exit(0);
}
