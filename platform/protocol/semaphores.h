// Named semaphores, shared by every process of the station. A process holds an
// object once per open handle; the object goes when the last holder lets go or dies.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/basics.h"

namespace vz::proto {

struct SemaphoreOpened {
  uint32_t id = 0;
  uint8_t existed = 0;
  VZ_FIELDS(id, existed)
};
struct SemaphoreOpen {
  using Reply = SemaphoreOpened;
  std::string name;
  int32_t initial = 0;
  int32_t maximum = 1;
  uint8_t create = 1;  // 0: open an existing one only
  VZ_FIELDS(name, initial, maximum, create)
};
struct Acquired {
  uint8_t acquired = 0;
  VZ_FIELDS(acquired)
};
struct SemaphoreAcquire {
  using Reply = Acquired;
  uint32_t id = 0;
  uint8_t take = 1;  // 0: only tell whether a wait would be satisfied
  VZ_FIELDS(id, take)
};
struct PreviousCount {
  int32_t previous = 0;
  VZ_FIELDS(previous)
};
struct SemaphoreRelease {
  using Reply = PreviousCount;
  uint32_t id = 0;
  int32_t count = 1;
  VZ_FIELDS(id, count)
};
struct SemaphoreClose {
  using Reply = Empty;
  uint32_t id = 0;
  VZ_FIELDS(id)
};

}  // namespace vz::proto
