// From a level set in one process to MM_MIXM_CONTROL_CHANGE at an open mixer's window
// in another, beside the bare cross-process SendMessageA round trip to the same window,
// measured in the same run. Target: the change arrives within 2x the round trip
// (medians).
#include <cstdint>

#include "bench_support.h"
#include "mmsystem.h"
#include "protocol/protocol.h"
#include "windows.h"

namespace {

constexpr int kWarmup = 500;
constexpr int kRounds = 5000;
constexpr uint32_t kDevice = 1;  // the built-in machine's handset device

using Clock = std::chrono::steady_clock;

int g_heard = -1;  // the child's end of the pipe the changes are reported on

LRESULT CALLBACK listener(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == MM_MIXM_CONTROL_CHANGE) {
    char c = 1;
    if (::write(g_heard, &c, 1) != 1) PostQuitMessage(1);
    return 0;
  }
  if (m == WM_USER + 1) return static_cast<LRESULT>(w + 1);
  if (m == WM_USER + 2) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// The child: a window that is the callback window of the handset device's mixer.
[[noreturn]] void run_listener(int handle_out, int heard) {
  g_heard = heard;
  WNDCLASSA wc{};
  wc.lpfnWndProc = listener;
  wc.lpszClassName = "BenchMixerListener";
  RegisterClassA(&wc);
  HWND h =
      CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HMODULE winmm = LoadLibraryA("winmm.dll");
  auto open = reinterpret_cast<decltype(&mixerOpen)>(GetProcAddress(winmm, "mixerOpen"));
  HMIXER mixer = nullptr;
  if (!open || open(&mixer, 0, reinterpret_cast<DWORD_PTR>(h), 0, CALLBACK_WINDOW)) ::_exit(1);
  auto v = reinterpret_cast<uintptr_t>(h);
  if (::write(handle_out, &v, sizeof v) != sizeof v) ::_exit(1);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  ::_exit(0);
}

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  int handle_pipe[2], heard_pipe[2];
  if (::pipe(handle_pipe) != 0 || ::pipe(heard_pipe) != 0) return 1;
  pid_t child = ::fork();
  if (child == 0) run_listener(handle_pipe[1], heard_pipe[1]);
  uintptr_t v = 0;
  if (::read(handle_pipe[0], &v, sizeof v) != sizeof v) return 1;
  HWND target = reinterpret_cast<HWND>(v);
  auto* q = vz::client::ThreadQueue::current();

  std::vector<double> changes, sends;
  char c;
  for (int i = 0; i < kWarmup + kRounds; ++i) {
    // Interleaved, so both see the same machine load.
    auto t = Clock::now();
    SendMessageA(target, WM_USER + 1, static_cast<WPARAM>(i), 0);
    if (i >= kWarmup) sends.push_back(micros(Clock::now() - t));

    t = Clock::now();
    vz::proto::Empty e;
    double level = (i % 2) ? -10.0 : -20.0;
    if (q->call(
            vz::proto::SoundSetLevel{
                kDevice, vz::proto::kRender, vz::proto::kAllChannels, level, {}},
            e))
      return 1;
    if (::read(heard_pipe[0], &c, 1) != 1) return 1;
    if (i >= kWarmup) changes.push_back(micros(Clock::now() - t));
  }
  PostMessageA(target, WM_USER + 2, 0, 0);
  int status;
  ::waitpid(child, &status, 0);

  auto change = vz::bench::figures(changes);
  auto send = vz::bench::figures(sends);
  std::printf(
      "level set to MM_MIXM_CONTROL_CHANGE in another process: median %.1f us, p99 %.1f us\n",
      change.median_us, change.p99_us);
  std::printf(
      "cross-process SendMessageA round trip:                  median %.1f us, p99 %.1f us\n",
      send.median_us, send.p99_us);
  std::printf("ratio (median): %.2f  (target: within 2)\n", change.median_us / send.median_us);
  vz::bench::stop_station(station);
  return 0;
}
