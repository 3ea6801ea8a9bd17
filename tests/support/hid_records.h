// Records of virtual HID devices the tests plug in.
#pragma once

#include <cstdint>

#include "protocol/protocol.h"

namespace vz::test {

// A handset-like record: Consumer Control, 11-byte input, 21-byte output.
inline proto::HidRecord handset(uint16_t vid = 0x062a, uint16_t pid = 0x9001) {
  proto::HidRecord r;
  r.vendor_id = vid;
  r.product_id = pid;
  r.version = 0x0100;
  r.usage_page = 0x0C;
  r.usage = 0x01;
  r.input_length = 11;
  r.output_length = 21;
  return r;
}

}  // namespace vz::test
