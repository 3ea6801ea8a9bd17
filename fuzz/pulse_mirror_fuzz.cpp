// A sound server's sinks and sources, as a hostile or broken server could describe them
// (any names and descriptions, any channel count and volumes, missing cards), into the
// station devices the PulseAudio backend makes. Every description must become a device
// the station's sound model takes: the backend never throws on what the server says.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "machine/sound.h"
#include "station/pulse/pulse_mirror.h"

using namespace vz::station::pulse;

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | byte();
    return w;
  }
  // A text of up to 2 KiB, longer than any the server is taken at.
  std::string text() {
    size_t n = static_cast<size_t>(byte()) * 8 + byte() % 8;
    std::string s;
    while (n-- > 0 && p_ < end_) s += static_cast<char>(*p_++);
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

ServerSide side_of(Bytes& in, uint8_t flow) {
  ServerSide s;
  s.flow = flow;
  s.index = in.word();
  s.name = in.text();
  s.description = in.text();
  s.card = in.byte() & 1 ? in.word() : PA_INVALID_INDEX;
  s.bus_path = in.text();
  // Up to 40 channels: past PA_CHANNELS_MAX the volume is one the server never sends.
  s.volume.channels = static_cast<uint8_t>(in.byte() % 41);
  for (uint8_t c = 0; c < s.volume.channels && c < PA_CHANNELS_MAX; ++c)
    s.volume.values[c] = in.word();
  s.muted = in.byte() & 1;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const uint8_t shape = in.byte() % 3;  // a sink, a source, or both
  ServerSide sink = side_of(in, vz::proto::kRender);
  ServerSide source = side_of(in, vz::proto::kCapture);
  const ServerSide* sink_part = shape != 1 ? &sink : nullptr;
  const ServerSide* source_part = shape != 0 ? &source : nullptr;
  if (sink_part) device_key(*sink_part);
  if (source_part) device_key(*source_part);
  try {
    vz::proto::SoundDevice d = station_device(sink_part, source_part);
    if (d.name.empty() || d.name.size() > 255) std::abort();
    if (!vz::machine::check_sound_device(d).empty()) std::abort();
  } catch (...) {
    std::abort();  // the server's word must never stop the station
  }
  return 0;
}
