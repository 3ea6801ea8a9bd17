// HID input reports into the key decoder, as the reader thread hands them on. The input
// is a start tick (4 bytes), then records of: a report length (1 byte), the ticks since
// the previous report (2 bytes), the handset state (1 byte) and the report's bytes. The
// report buffer keeps its earlier bytes where a report is shorter, as the reader's does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "key_decoder.h"

namespace {

using namespace vz::handset;

// An event is the key of the report, a repeat of up or down, or what a long press adds.
bool Plausible(const vz::bridge::KeyEvents& events, uint8_t key, uint8_t previous) {
  if (events.count < 0 || events.count > 2) return false;
  for (int i = 0; i < events.count; ++i) {
    const uint8_t e = events.codes[i];
    if (e != key && e != kPlus && e != kMute && e != kUp && e != kDown) return false;
  }
  // A change of key is always reported, last.
  if (key != previous) return events.count > 0 && events.codes[events.count - 1] == key;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t now = 0;
  std::memcpy(&now, data, 4);
  size_t at = 4;
  vz::bridge::TKeyDecoder decoder;
  std::vector<uint8_t> buffer(kInputReportLength, 0);
  while (at + 4 <= size) {
    const size_t length = data[at];
    uint16_t delta = 0;
    std::memcpy(&delta, data + at + 1, 2);
    const uint8_t state = data[at + 3];
    at += 4;
    const size_t take = std::min(length, size - at);
    if (take > buffer.size()) buffer.resize(take, 0);
    std::memcpy(buffer.data(), data + at, take);
    at += take;
    now += delta;
    const uint8_t previous = decoder.LastKey;
    const uint8_t key = buffer[kKeyByte];
    const vz::bridge::KeyEvents events = decoder.Report(key, now, state);
    if (!Plausible(events, key, previous) || decoder.LastKey != key) std::abort();
  }
  return 0;
}
