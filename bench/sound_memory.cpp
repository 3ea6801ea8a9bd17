// The station's memory with 100 sound devices plugged in (each with a playback and a
// recording side and a mixer of two destinations with a source each), beside the
// same station before them, read from VmRSS. Target: under 8 MiB with the devices.
#include <cstdio>

#include "bench_support.h"
#include "machine/sound.h"
#include "protocol/protocol.h"

namespace {

constexpr int kDevices = 100;
constexpr long kTargetKib = 8 * 1024;

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  auto* q = vz::client::ThreadQueue::current();
  if (!q) return 1;
  vz::proto::SoundModel model;
  if (q->call(vz::proto::SoundList{}, model)) return 1;
  long before = vz::bench::rss_kib(station);

  vz::proto::SoundDevice device = vz::machine::default_sound().devices[0];
  for (int i = 0; i < kDevices; ++i) {
    device.name = "USB Audio Device " + std::to_string(i + 2);
    vz::proto::SoundDevice added;
    if (q->call(vz::proto::SoundAdd{device}, added)) return 1;
  }
  // Listing them all a few times, as clients enumerating the endpoints do.
  for (int i = 0; i < 20; ++i)
    if (q->call(vz::proto::SoundList{}, model)) return 1;
  long after = vz::bench::rss_kib(station);

  std::printf(
      "station memory: %ld KiB with the built-in devices, %ld KiB with %d more "
      "(%zu in all); target under %ld KiB: %s\n",
      before, after, kDevices, model.devices.size(), kTargetKib,
      after < kTargetKib ? "met" : "missed");
  vz::bench::stop_station(station);
  return after < kTargetKib ? 0 : 2;
}
