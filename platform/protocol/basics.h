// What every packet of the protocol has: a Header, then one record. A reply carries
// its request's kind with kReplyBit set and the request's status in the header.
#pragma once

#include <cstdint>

#include "protocol/wire.h"

namespace vz::proto {

inline constexpr uint32_t kVersion = 2;

struct Header {
  uint16_t kind;
  uint16_t flags;
  uint32_t status;  // 0, or the Windows error code a request failed with
};
static_assert(sizeof(Header) == 8);

inline constexpr uint16_t kReplyBit = 0x8000;

struct Empty {
  VZ_FIELDS()
};

template <typename... T>
struct TypeList {};

}  // namespace vz::proto
