// From a track bar's position set by its program to the slider moved in vz-display (the
// line its --trace prints once the slider shows it), beside the station's own change
// to a listener: the same change heard by a bare connection attached as a display, in
// the same run. Target: the slider within 2x the listener (medians). Then the display
// idle for 60 s with the window shown: CPU (target under 0.5% of a core) and RSS (under
// 64 MiB). The display draws offscreen (QT_QPA_PLATFORM=offscreen): no X server needed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <cstdint>
#include <string>
#include <thread>

#include "bench_support.h"
#include "commctrl.h"
#include "protocol/protocol.h"
#include "support/raw_connection.h"
#include "support/test_window.h"

namespace {

constexpr int kWarmup = 50;
constexpr int kRounds = 1000;
constexpr int kIdleSeconds = 60;
using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Reads lines from the display's output until one starts with prefix; false on its end.
bool await_line(int fd, std::string& pending, const std::string& prefix) {
  for (;;) {
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (line.rfind(prefix, 0) == 0) return true;
    }
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
  }
}

vz::transport::Fd attach_listener(const std::string& dir) {
  vz::transport::Fd fd = vz::test::raw_connect(dir);
  vz::proto::Hello hello;
  hello.pid = static_cast<uint32_t>(::getpid());
  hello.tid = 1;
  vz::transport::Packet p;
  for (const auto& req :
       {vz::transport::frame(hello), vz::transport::frame(vz::proto::DisplayAttach{})})
    if (vz::transport::send_packet(fd.get(), req) != vz::transport::Result::kOk ||
        vz::transport::recv_packet(fd.get(), p, false) != vz::transport::Result::kOk)
      return {};
  return fd;
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  HWND bar = nullptr;
  vz::test::WindowThread window(
      [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); },
      [&bar] {
        // The window and its track bar, made on the pumping thread before its own window.
        HWND top = CreateWindowExA(0, "Static", "Bench", WS_VISIBLE, 10, 10, 300, 80, nullptr,
                                   nullptr, nullptr, nullptr);
        bar = CreateWindowExA(0, "msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, 10, 10, 250, 30,
                              top, reinterpret_cast<HMENU>(1), nullptr, nullptr);
        SendMessageA(bar, TBM_SETRANGEMAX, TRUE, 1000);
      });

  int out[2];
  if (::pipe(out) != 0) return 1;
  pid_t display = ::fork();
  if (display == 0) {
    ::dup2(out[1], 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string exe = vz::bench::bin_dir() + "/vz-display";
    ::execl(exe.c_str(), "vz-display", "--trace", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string pending;
  if (!await_line(out[0], pending, "shown ")) {
    std::fprintf(stderr, "vz-display did not show the window (is it built?)\n");
    return 1;
  }
  vz::transport::Fd listener = attach_listener(vz::test::PrivateStation().dir());
  if (!listener) return 1;

  char handle[16];
  std::snprintf(handle, sizeof handle, "0x%x",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bar)));
  const std::string moved = std::string("slider ") + handle + " ";
  std::vector<double> to_slider, to_listener;
  vz::transport::Packet p;
  for (int i = 0; i < kWarmup + kRounds; ++i) {
    // Two positions by turns, each change heard by both; measured apart so neither waits
    // for the other.
    auto t = Clock::now();
    SendMessageA(bar, TBM_SETPOS, TRUE, 100 + (i % 2) * 500);
    if (vz::transport::recv_packet(listener.get(), p, false) != vz::transport::Result::kOk)
      return 1;
    if (i >= kWarmup) to_listener.push_back(micros(Clock::now() - t));
    if (!await_line(out[0], pending, moved)) return 1;

    t = Clock::now();
    SendMessageA(bar, TBM_SETPOS, TRUE, 300 + (i % 2) * 500);
    if (!await_line(out[0], pending, moved)) return 1;
    if (i >= kWarmup) to_slider.push_back(micros(Clock::now() - t));
    if (vz::transport::recv_packet(listener.get(), p, false) != vz::transport::Result::kOk)
      return 1;
  }
  auto slider = vz::bench::figures(to_slider);
  auto heard = vz::bench::figures(to_listener);
  std::printf("position set to the slider moved in vz-display: median %.1f us, p99 %.1f us\n",
              slider.median_us, slider.p99_us);
  std::printf("position set to the station's listener:         median %.1f us, p99 %.1f us\n",
              heard.median_us, heard.p99_us);
  std::printf("ratio (median): %.2f  (target: within 2)\n", slider.median_us / heard.median_us);

  const long hz = ::sysconf(_SC_CLK_TCK);
  const long before = vz::bench::cpu_ticks(display);
  std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
  const long after = vz::bench::cpu_ticks(display);
  const double cpu =
      100.0 * static_cast<double>(after - before) / static_cast<double>(hz * kIdleSeconds);
  std::printf(
      "vz-display idle with a window shown, %d s: CPU %.2f%% of a core (target under "
      "0.5%%), RSS %.1f MiB (target under 64)\n",
      kIdleSeconds, cpu, static_cast<double>(vz::bench::rss_kib(display)) / 1024.0);
  ::kill(display, SIGTERM);
  int status;
  ::waitpid(display, &status, 0);
  vz::bench::stop_station(station);
  return 0;
}
