/*
 * Keeps named semaphores under numeric ids with a count of open handles per process, and drops a
 * semaphore once no process holds a handle.
 */
#include "station/named_objects.h"

namespace vz::station {

uint32_t NamedObjects::open(pid_t pid, const std::string& name, int32_t initial, int32_t maximum,
                            bool create, bool& existed) {
  // Kernel object names count letter case.
  for (auto& [id, s] : objects_) {
    // A name that is found adds one handle for pid, and initial and maximum are ignored.
    if (s.name != name) continue;
    existed = true;
    ++s.holds[pid];
    return id;
  }
  existed = false;
  if (!create) return 0;
  // Ids start at 1 and only grow, so 0 can mean missing.
  uint32_t id = next_id_++;
  NamedSemaphore& s = objects_[id];
  s.name = name;
  s.count = initial;
  s.maximum = maximum;
  s.holds[pid] = 1;
  return id;
}

NamedSemaphore* NamedObjects::find(uint32_t id, pid_t holder) {
  auto it = objects_.find(id);
  if (it == objects_.end() || !it->second.holds.count(holder)) return nullptr;
  return &it->second;
}

bool NamedObjects::close(uint32_t id, pid_t pid) {
  NamedSemaphore* s = find(id, pid);
  if (!s) return false;
  if (--s->holds[pid] == 0) s->holds.erase(pid);
  drop_if_unheld(id);
  return true;
}

void NamedObjects::release_all(pid_t pid) {
  for (auto it = objects_.begin(); it != objects_.end();) {
    it->second.holds.erase(pid);
    // erase returns the following iterator, so removing an entry does not break the walk.
    it = it->second.holds.empty() ? objects_.erase(it) : std::next(it);
  }
}

void NamedObjects::drop_if_unheld(uint32_t id) {
  auto it = objects_.find(id);
  if (it != objects_.end() && it->second.holds.empty()) objects_.erase(it);
}

}  // namespace vz::station
