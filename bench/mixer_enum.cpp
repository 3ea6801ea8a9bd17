// Enum plus ActiveMixer over the station's own sound services: with 20 wave devices
// each way on the mixer path ("winmm.dll" of the machine) and with 100 endpoints per
// direction on the endpoint path (the endpoint library), in time and station
// requests. Beside each, a bare baseline measured in the same run: on the mixer path
// reading every wave device's name once, on the endpoint path the library's
// enumeration alone. The handset ("USB Audio Device", the built-in machine's) is one
// of the devices; the others are sound cards with the profile's default mixer.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Audiomixer.h"
#include "endpoint_path.h"
#include "kernel/current_profile.h"
#include "machine/sound.h"
#include "support/request_counter.h"
#include "support/sound_devices.h"
#include "support/station.h"

namespace {

using Clock = std::chrono::steady_clock;
using vz::panel::AnsiString;
using vz::panel::TAudioMixer;

constexpr int kRuns = 20;

struct Figure {
  double us;
  uint64_t requests;  // of the last run
};

template <typename F>
Figure Median(F&& f) {
  std::vector<double> us;
  uint64_t requests = 0;
  for (int i = 0; i < kRuns; ++i) {
    const uint64_t before = vz::test::StationRequests();
    auto t0 = Clock::now();
    f();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    requests = vz::test::StationRequests() - before;
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], requests};
}

void UseWindows(uint32_t major, uint32_t minor) {
  vz::machine::Profile profile = *vz::machine::current();
  profile.version.major = major;
  profile.version.minor = minor;
  vz::machine::set_current(profile);
}

// Plugs sound cards (speakers, microphone and the default mixer) until each direction
// has `total` devices.
bool PlugUpTo(int total) {
  for (int i = static_cast<int>(waveOutGetNumDevs()); i < total; ++i) {
    const std::string json =
        R"({"name": "Sound card )" + std::to_string(i) + R"(", "playback": {}, "recording": {}})";
    if (!vz::test::plug(vz::machine::parse_sound_device(json, "bench")).id) return false;
  }
  return static_cast<int>(waveOutGetNumDevs()) == total &&
         static_cast<int>(waveInGetNumDevs()) == total;
}

void Report(const char* path, const Figure& f, const char* bareWhat, const Figure& bare,
            bool active) {
  std::printf(
      "%s: Enum + ActiveMixer median %.1f us, %llu station requests (%s); %s median %.1f us, "
      "%llu requests (%.2f x the time)\n",
      path, f.us, static_cast<unsigned long long>(f.requests), active ? "selected" : "NOT selected",
      bareWhat, bare.us, static_cast<unsigned long long>(bare.requests), f.us / bare.us);
}

void MixerPath() {
  UseWindows(5, 1);
  TAudioMixer mixer(nullptr);
  const Figure f = Median([&] {
    AnsiString out, in;
    mixer.Enum();
    mixer.ActiveMixer("USB", "USB", out, in, true);
  });
  const bool active = mixer.Active();
  const Figure bare = Median([&] {
    for (int i = 0; i < 20; ++i) {
      mixer.WaveOutDevName(i, false);
      mixer.WaveInDevName(i, false);
    }
  });
  Report("mixer path, 20 wave devices each way", f, "reading the 40 names alone", bare, active);
}

void EndpointPath() {
  UseWindows(6, 0);
  TAudioMixer mixer(nullptr);
  const Figure f = Median([&] {
    AnsiString out, in;
    mixer.Enum();
    mixer.ActiveMixer("USB", "USB", out, in, true);
  });
  const bool active = mixer.Active();
  const Figure bare = Median([&] { mixer.EndpointPath()->epvdevenum(); });
  Report("endpoint path, 100 endpoints each way", f, "the library's enumeration alone", bare,
         active);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  vz::test::PrivateStation station;
  if (!PlugUpTo(20)) return 1;
  MixerPath();
  if (!PlugUpTo(100)) return 1;
  EndpointPath();
  return 0;
}
