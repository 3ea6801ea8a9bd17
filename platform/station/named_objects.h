// Named kernel objects (semaphores) and which processes hold them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace vz::station {

struct NamedSemaphore {
  std::string name;
  int32_t count = 0;
  int32_t maximum = 1;
  std::map<pid_t, int> holds;  // open handles per process
};

class NamedObjects {
 public:
  // Opens (or, with create, makes) the semaphore for pid. Returns its id, or 0 when
  // missing and not to be created; existed tells whether it was there already.
  uint32_t open(pid_t pid, const std::string& name, int32_t initial, int32_t maximum, bool create,
                bool& existed);
  NamedSemaphore* find(uint32_t id, pid_t holder);
  // One handle of pid let go; false when pid held none.
  bool close(uint32_t id, pid_t pid);
  // Everything a dead process held.
  void release_all(pid_t pid);

 private:
  void drop_if_unheld(uint32_t id);

  std::map<uint32_t, NamedSemaphore> objects_;
  uint32_t next_id_ = 1;
};

}  // namespace vz::station
