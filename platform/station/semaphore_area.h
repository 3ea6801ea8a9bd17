// Requests about named semaphores.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "protocol/protocol.h"
#include "station/connections.h"
#include "station/named_objects.h"

namespace vz::station {

class SemaphoreArea {
 public:
  uint32_t handle(Conn&, const proto::SemaphoreOpen&, proto::SemaphoreOpened&);
  uint32_t handle(Conn&, const proto::SemaphoreAcquire&, proto::Acquired&);
  uint32_t handle(Conn&, const proto::SemaphoreRelease&, proto::PreviousCount&);
  uint32_t handle(Conn&, const proto::SemaphoreClose&, proto::Empty&);

  // What a dead process held is let go.
  void process_gone(pid_t pid) { named_.release_all(pid); }

 private:
  NamedObjects named_;
};

}  // namespace vz::station
