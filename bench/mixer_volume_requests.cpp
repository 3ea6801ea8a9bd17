// Station requests that GetVolume and SetVolume cost on both paths over the station's
// own sound services, for the handset of the built-in machine ("USB Audio Device"),
// beside the number of controls each call reads or writes. Target: at most one
// request per control. The time of each call (median of 200) is printed with it.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Audiomixer.h"
#include "kernel/current_profile.h"
#include "support/request_counter.h"
#include "support/station.h"

namespace {

using Clock = std::chrono::steady_clock;
using vz::panel::AnsiString;
using vz::panel::TAudioMixer;

constexpr int kRuns = 200;

template <typename F>
void Measure(const char* what, int controls, F&& f) {
  std::vector<double> us;
  uint64_t requests = 0;
  for (int i = 0; i < kRuns; ++i) {
    const uint64_t before = vz::test::StationRequests();
    auto t0 = Clock::now();
    f(i);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    requests = std::max(requests, vz::test::StationRequests() - before);
  }
  std::sort(us.begin(), us.end());
  std::printf("  %-52s %llu requests for %d controls (%s), median %.1f us\n", what,
              static_cast<unsigned long long>(requests), controls,
              requests <= static_cast<uint64_t>(controls) ? "within target" : "OVER TARGET",
              us[us.size() / 2]);
}

void Path(bool endpoint) {
  vz::machine::Profile profile = *vz::machine::current();
  profile.version.major = endpoint ? 6 : 5;
  profile.version.minor = endpoint ? 0 : 1;
  vz::machine::set_current(profile);
  TAudioMixer mixer(nullptr);
  mixer.Enum();
  AnsiString out, in;
  if (!mixer.ActiveMixer("USB", "USB", out, in, true)) {
    std::printf("%s path: the handset was NOT selected\n", endpoint ? "endpoint" : "mixer");
    return;
  }
  std::printf("%s path (%s / %s):\n", endpoint ? "endpoint" : "mixer", out.c_str(), in.c_str());
  int l, r, m;
  bool nv, nm;
  // Mixer path: the line's volume and mute controls. Endpoint path: the level of each
  // channel (capture reads channel 0 only) and the mute.
  Measure("GetVolume of the speaker", endpoint ? 3 : 2,
          [&](int) { mixer.GetVolume(0, -1, l, r, m, nv, nm); });
  Measure("GetVolume of the microphone", 2, [&](int) { mixer.GetVolume(1, -1, l, r, m, nv, nm); });
  Measure("SetVolume of the speaker, volume and mute", endpoint ? 3 : 2,
          [&](int i) { mixer.SetVolume(0, -1, 1000 + i, -1, i % 2); });
  Measure("SetVolume of the microphone, volume and mute", 2,
          [&](int i) { mixer.SetVolume(1, -1, 1000 + i, -1, i % 2); });
  if (!endpoint)
    Measure("SetVolume of the wave source, volume alone", 1,
            [&](int i) { mixer.SetVolume(0, 0, 1000 + i, -1, -1); });
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  vz::test::PrivateStation station;
  Path(false);
  Path(true);
  return 0;
}
