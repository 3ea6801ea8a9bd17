/*
 * Handles the four named-semaphore requests of one connection. Storage and lookup go through
 * named_, which finds an id only for the caller's pid. Each handler fills its reply and returns 0
 * or a station error code.
 */
#include "station/semaphore_area.h"

#include "station/errors.h"
#include "station/limits.h"

namespace vz::station {

uint32_t SemaphoreArea::handle(Conn& c, const proto::SemaphoreOpen& req,
                               proto::SemaphoreOpened& rep) {
  // Rejects, for example, maximum 5 with initial 6, as well as an empty or overlong name.
  if (req.name.empty() || req.name.size() > kMaxName || req.maximum <= 0 || req.initial < 0 ||
      req.initial > req.maximum)
    return kErrorInvalidParameter;
  bool existed = false;
  rep.id = named_.open(c.pid, req.name, req.initial, req.maximum, req.create != 0, existed);
  rep.existed = existed ? 1 : 0;
  // A zero id from named_.open is reported as kErrorFileNotFound.
  return rep.id ? 0 : kErrorFileNotFound;
}

uint32_t SemaphoreArea::handle(Conn& c, const proto::SemaphoreAcquire& req, proto::Acquired& rep) {
  NamedSemaphore* s = named_.find(req.id, c.pid);
  if (!s) return kErrorInvalidHandle;
  // Acquire never waits: it only reports whether the count is positive. With take set to 0 it
  // merely probes the count.
  rep.acquired = s->count > 0 ? 1 : 0;
  if (rep.acquired && req.take) --s->count;
  return 0;
}

uint32_t SemaphoreArea::handle(Conn& c, const proto::SemaphoreRelease& req,
                               proto::PreviousCount& rep) {
  NamedSemaphore* s = named_.find(req.id, c.pid);
  if (!s) return kErrorInvalidHandle;
  // The count may never pass maximum. With maximum 5 and count 3, releasing 2 succeeds and
  // releasing 3 fails.
  if (req.count <= 0 || req.count > s->maximum - s->count) return kErrorTooManyPosts;
  rep.previous = s->count;
  s->count += req.count;
  return 0;
}

uint32_t SemaphoreArea::handle(Conn& c, const proto::SemaphoreClose& req, proto::Empty&) {
  return named_.close(req.id, c.pid) ? 0 : kErrorInvalidHandle;
}

}  // namespace vz::station
