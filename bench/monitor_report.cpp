// What a monitor costs the station per message a thread reports: the sender is named by
// its thread and its first top-level window. A thread whose window has 10,000 children
// against one with none (the yardstick, in the same run): finding the top-level window
// by walking every window the thread owns makes the ratio grow with the children; an
// index keeps it near 1.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include "station/connections.h"
#include "station/monitor_area.h"
#include "station/poller.h"
#include "station/station_log.h"
#include "station/window_table.h"

namespace {

using namespace vz::station;

// A station's monitor area with one client thread that owns a top-level window with
// `children` children (made after it, as a form makes its controls).
struct OneThread {
  Poller poller;
  StationLog log;
  Connections conns{poller, log};
  WindowTable windows;
  MonitorArea monitors{conns, windows, log};
  Conn* conn = nullptr;

  explicit OneThread(int children) {
    poller.open();
    int pair[2];
    ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
    ::close(pair[1]);
    conn = &conns.add(Fd(pair[0]), 1);
    conn->greeted = true;
    conn->program = "dialpanel.exe";
    vz::proto::WindowRecord top;
    top.conn = conn->id;
    top.desktop = windows.default_desktop();
    const uint32_t form = windows.create(top);
    for (int i = 0; i < children; ++i) {
      vz::proto::WindowRecord child = top;
      child.parent = form;
      windows.create(child);
    }
  }
};

void NameTheSenderOfAReport(benchmark::State& state) {
  OneThread station(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(station.monitors.thread(*station.conn));
}

BENCHMARK(NameTheSenderOfAReport)->Arg(0)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
