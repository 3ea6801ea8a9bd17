// A thread that ends with many windows: the station destroys them one by one, each with
// what it owns, against making the same windows (the yardstick, measured in the same
// run). Linear teardown keeps the ratio flat from 1,000 to 10,000 windows; a destroy
// that looks at every window makes it grow tenfold.
#include <benchmark/benchmark.h>

#include "station/window_table.h"

namespace {

void fill(vz::station::WindowTable& table, int windows) {
  for (int i = 0; i < windows; ++i) {
    vz::proto::WindowRecord r;
    r.conn = 1;
    r.desktop = table.default_desktop();
    table.create(r);
  }
}

void MakeWindows(benchmark::State& state) {
  for (auto _ : state) {
    vz::station::WindowTable table;
    fill(table, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MakeThenTearDownAThreadsWindows(benchmark::State& state) {
  for (auto _ : state) {
    vz::station::WindowTable table;
    fill(table, static_cast<int>(state.range(0)));
    for (uint32_t h : table.owned_by(1)) table.destroy(h);
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(MakeWindows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(MakeThenTearDownAThreadsWindows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
