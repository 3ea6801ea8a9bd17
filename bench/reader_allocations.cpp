// Heap allocations per input report in a handset reader's loop, counted on the
// reader thread itself while reports are injected into the station.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "USBDevice.h"
#include "bench_support.h"
#include "client/thread_queue.h"

namespace {
thread_local uint64_t t_allocations = 0;
std::atomic<uint64_t> g_reader_allocations{0};
std::atomic<int> g_events{0};
}  // namespace

// The replacement pair allocates with malloc and frees with free, which the compiler
// cannot see through once operator new is replaced.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ++t_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr int kWarmup = 200;
constexpr int kReports = 2000;

// Injects reports, each a change of key so each gives one event, and waits for it.
void press(uint32_t device, int count) {
  for (int i = 0; i < count; ++i) {
    int before = g_events;
    vz::bench::inject_key(device, i % 2 ? 0 : 20);
    while (g_events == before) std::this_thread::yield();
  }
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  unsigned device = vz::bench::add_handset();
  if (!device) return 1;
  {
    vz::bridge::TUSBPhoneDevice handsets;
    if (handsets.DeviceCount() != 1) return 1;
    auto* reader = new vz::bridge::TUSBPhoneDataReadThread();
    reader->SetOnKey([](uint8_t) {
      g_reader_allocations = t_allocations;
      ++g_events;
    });
    handsets.Device(0)->AttachReader(reader);
    // Reports reach only handles already open: give the reader time to open its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    press(device, kWarmup);
    uint64_t before = g_reader_allocations;
    press(device, kReports);
    uint64_t during = g_reader_allocations - before;
    std::printf(
        "reader loop: %llu heap allocations over %d input reports = %.3f per report (target: 0)\n",
        static_cast<unsigned long long>(during), kReports, static_cast<double>(during) / kReports);
  }
  std::fflush(nullptr);
  vz::bench::stop_station(station);
  return 0;
}
