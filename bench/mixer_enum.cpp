// Enum plus ActiveMixer: with 20 wave devices of each kind on the mixer path and with
// 100 endpoints per direction on the endpoint path, over the tests' fakes of the
// sound services (the station's own services were not there when this was written).
// On the mixer path the figure that matters is the number of service calls, each of
// which is one request to the station in the platform's winmm; beside it the bare
// cost of reading every device's name once. On the endpoint path the time of the
// component and the library together, beside the library's enumeration alone.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Audiomixer.h"
#include "fake_endpoints.h"
#include "fake_winmm.h"
#include "kernel/current_profile.h"
#include "support/station.h"

namespace {

using Clock = std::chrono::steady_clock;
using vz::panel::AnsiString;
using vz::panel::TAudioMixer;
namespace fakemm = vz::test::fakemm;
namespace fake = vz::test::fake;

constexpr int kRuns = 50;

void UseWindows(uint32_t major, uint32_t minor) {
  vz::machine::Profile profile = *vz::machine::current();
  profile.version.major = major;
  profile.version.minor = minor;
  vz::machine::set_current(profile);
}

template <typename F>
double MedianUs(F&& f) {
  std::vector<double> us;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = Clock::now();
    f();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

void MixerPath() {
  UseWindows(5, 1);
  fakemm::Mixer device;
  device.destinations.resize(2);
  for (auto& d : device.destinations) {
    d.controls = {{1, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, {1, 2}},
                  {2, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, 0, {0}}};
    d.sources.resize(3, d);
  }
  for (int i = 0; i < 20; ++i) {
    fakemm::machine().mixers.push_back(device);
    const std::string name = i == 19 ? "USB Audio Device" : "Sound card " + std::to_string(i);
    fakemm::machine().outs.push_back({name, i});
    fakemm::machine().ins.push_back({name, i});
  }
  TAudioMixer mixer(nullptr);
  int calls = 0;
  const double us = MedianUs([&] {
    const int before = fakemm::calls().total;
    AnsiString out, in;
    mixer.Enum();
    mixer.ActiveMixer("USB", "USB", out, in, true);
    calls = fakemm::calls().total - before;
  });
  int bareCalls = 0;
  const double bareUs = MedianUs([&] {
    const int before = fakemm::calls().total;
    for (int i = 0; i < 20; ++i) {
      mixer.WaveOutDevName(i, false);
      mixer.WaveInDevName(i, false);
    }
    bareCalls = fakemm::calls().total - before;
  });
  std::printf(
      "mixer path, 20 wave devices each way: Enum + ActiveMixer %d service calls, "
      "median %.1f us; reading the 40 names alone %d calls, %.1f us\n",
      calls, us, bareCalls, bareUs);
}

void EndpointPath() {
  UseWindows(6, 0);
  for (int flow = 0; flow < 2; ++flow) {
    auto& endpoints = fake::machine().endpoints[flow];
    for (int i = 0; i < 100; ++i) {
      fake::Endpoint e;
      for (char c : "{0.0." + std::to_string(flow) + ".00000000}." + std::to_string(i))
        e.id += static_cast<char16_t>(c);
      e.name = i == 99 ? u"Speakers (USB Audio Device)" : u"Speakers (Sound card)";
      e.path = {{true}, {false, true, false}, {false, false, true}};
      endpoints.push_back(e);
    }
  }
  TAudioMixer mixer(nullptr);
  const double us = MedianUs([&] {
    AnsiString out, in;
    mixer.Enum();
    mixer.ActiveMixer("USB", "USB", out, in, true);
  });
  const double bareUs = MedianUs([&] { mixer.epvdevenum(); });
  std::printf(
      "endpoint path, 100 endpoints each way: Enum + ActiveMixer median %.1f us "
      "(%s); the library's enumeration alone %.1f us (%.2f x)\n",
      us, mixer.FActive ? "selected" : "NOT selected", bareUs, us / bareUs);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  vz::test::PrivateStation station;
  MixerPath();
  EndpointPath();
  return 0;
}
