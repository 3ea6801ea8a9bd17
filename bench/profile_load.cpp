// Loading a machine profile with many devices: the profile checked and its devices
// plugged into the station's table, against the bare JSON parse of the same text (the
// yardstick, measured in the same run). Linear loading keeps the ratio flat from 2,000
// to 20,000 devices; anything quadratic makes it grow tenfold.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "machine/profile.h"
#include "station/hid_devices.h"

namespace {

std::string profile_text(int devices) {
  vz::machine::Profile p = vz::machine::default_profile();
  for (int i = 0; i < devices; ++i) {
    vz::machine::HidDevice d;
    d.vendor_id = 0x062a;
    d.product_id = static_cast<uint16_t>(i);
    d.usage_page = 0x0C;
    d.usage = 0x01;
    d.input_report_length = 11;
    d.output_report_length = 21;
    d.link_collections = {{0x0C, 0x01, 0, 1}};
    p.hid_devices.push_back(d);
  }
  return vz::machine::serialize(p);
}

void BareJsonParse(benchmark::State& state) {
  const std::string text = profile_text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ProfileLoadAndPlug(benchmark::State& state) {
  const std::string text = profile_text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vz::machine::Profile p = vz::machine::parse(text);
    vz::station::HidDevices devices;
    devices.add_profile_devices(p.hid_devices);
    benchmark::DoNotOptimize(devices);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BareJsonParse)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(ProfileLoadAndPlug)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
