/*
 * Serves libpulse's pa_mainloop_api from the station's Poller. LoopAccess fills the api's table.
 * Io events become poller watches keyed by a fresh id, while time and defer events are kept in
 * maps that dispatch() walks once per turn. on_event passes a poller wakeup for an id to that
 * event's callback, and timeout_ms tells the station how long it may sleep given the enabled
 * defers and armed timers. Freeing any event only marks it dead and raises dead_; collect()
 * deletes it after the turn, so the pointer libpulse holds stays valid inside the callback that
 * frees it.
 */
#include "station/pulse/pulse_loop.h"

#include <sys/epoll.h>
#include <sys/time.h>

#include <algorithm>
#include <climits>
#include <ctime>

// libpulse declares its event types and leaves them to the loop that makes them.
struct pa_io_event {
  // id is the event's key in ios_ and the one the poller reports back. dead is set by io_free; the
  // struct lives on until collect() erases it.
  vz::station::pulse::PulseLoop* loop = nullptr;
  uint64_t id = 0;
  int fd = -1;
  pa_io_event_cb_t cb = nullptr;
  pa_io_event_destroy_cb_t destroy = nullptr;
  void* userdata = nullptr;
  bool dead = false;
};

struct pa_time_event {
  vz::station::pulse::PulseLoop* loop = nullptr;
  uint64_t id = 0;
  // Unarmed timers never run and do not bound timeout_ms. dispatch() disarms a timer before
  // calling it, so it fires once per arming.
  bool armed = false;
  int64_t due_us = 0;  // on the monotonic clock
  timeval asked{};     // what libpulse gave, handed back to its callback
  pa_time_event_cb_t cb = nullptr;
  pa_time_event_destroy_cb_t destroy = nullptr;
  void* userdata = nullptr;
  bool dead = false;
};

struct pa_defer_event {
  vz::station::pulse::PulseLoop* loop = nullptr;
  uint64_t id = 0;
  bool enabled = false;
  pa_defer_event_cb_t cb = nullptr;
  pa_defer_event_destroy_cb_t destroy = nullptr;
  void* userdata = nullptr;
  bool dead = false;
};

namespace vz::station::pulse {

namespace {

// libpulse marks a time on the monotonic clock with this bit in tv_usec; other times
// are on the wall clock.
constexpr suseconds_t kMonotonicBit = suseconds_t{1} << 30;

// Microseconds on the given clock, e.g. 2 s and 500000 ns give 2000500.
int64_t clock_us(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

// Wall-clock times are moved onto the monotonic clock by the clocks' present offset. A wall time 3
// s from now becomes monotonic now plus 3 s.
int64_t monotonic_due(const timeval& tv) {
  if (tv.tv_usec & kMonotonicBit)
    return int64_t{tv.tv_sec} * 1000000 + (tv.tv_usec & ~kMonotonicBit);
  const int64_t wall = int64_t{tv.tv_sec} * 1000000 + tv.tv_usec;
  return clock_us(CLOCK_MONOTONIC) + (wall - clock_us(CLOCK_REALTIME));
}

uint32_t epoll_flags(pa_io_event_flags_t f) {
  uint32_t e = 0;
  if (f & PA_IO_EVENT_INPUT) e |= EPOLLIN;
  if (f & PA_IO_EVENT_OUTPUT) e |= EPOLLOUT;
  return e;
}

// EPOLLHUP and EPOLLERR come back from epoll unasked, so only this direction maps them.
pa_io_event_flags_t pulse_flags(uint32_t e) {
  int f = PA_IO_EVENT_NULL;
  if (e & EPOLLIN) f |= PA_IO_EVENT_INPUT;
  if (e & EPOLLOUT) f |= PA_IO_EVENT_OUTPUT;
  if (e & EPOLLHUP) f |= PA_IO_EVENT_HANGUP;
  if (e & EPOLLERR) f |= PA_IO_EVENT_ERROR;
  return static_cast<pa_io_event_flags_t>(f);
}

}  // namespace

// The table of functions libpulse calls; each finds its loop through the event or
// the api's userdata.
struct LoopAccess {
  // userdata is set to the loop by PulseLoop's constructor, which is how every api entry finds its
  // loop.
  static PulseLoop& of(pa_mainloop_api* a) { return *static_cast<PulseLoop*>(a->userdata); }

  static pa_io_event* io_new(pa_mainloop_api* a, int fd, pa_io_event_flags_t f, pa_io_event_cb_t cb,
                             void* userdata) {
    PulseLoop& loop = of(a);
    auto e = std::make_unique<pa_io_event>();
    e->loop = &loop;
    e->id = loop.next_id_++;
    e->fd = fd;
    e->cb = cb;
    e->userdata = userdata;
    // Watching under the event's id is what routes the poller's wakeups back to on_event for this
    // event.
    loop.poller_.watch(fd, Poller::Source::kPulse, e->id, epoll_flags(f));
    return (loop.ios_[e->id] = std::move(e)).get();
  }
  static void io_enable(pa_io_event* e, pa_io_event_flags_t f) {
    // Calls watch again for the same fd and id with the new flags; a freed event is left alone.
    if (!e->dead) e->loop->poller_.watch(e->fd, Poller::Source::kPulse, e->id, epoll_flags(f));
  }
  static void io_free(pa_io_event* e) {
    if (e->dead) return;
    // The fd stops being watched at once, but the struct stays until collect(). on_event also
    // skips dead events, for wakeups already reported.
    e->loop->poller_.forget(e->fd);
    e->dead = e->loop->dead_ = true;
    if (e->destroy) e->destroy(&e->loop->api_, e, e->userdata);
  }
  static void io_set_destroy(pa_io_event* e, pa_io_event_destroy_cb_t cb) { e->destroy = cb; }

  // A null tv disarms. The asked value is kept so the callback gets back exactly what libpulse
  // gave.
  static void arm(pa_time_event* e, const timeval* tv) {
    e->armed = tv != nullptr;
    if (!tv) return;
    e->asked = *tv;
    e->due_us = monotonic_due(*tv);
  }
  static pa_time_event* time_new(pa_mainloop_api* a, const timeval* tv, pa_time_event_cb_t cb,
                                 void* userdata) {
    PulseLoop& loop = of(a);
    auto e = std::make_unique<pa_time_event>();
    e->loop = &loop;
    e->id = loop.next_id_++;
    e->cb = cb;
    e->userdata = userdata;
    arm(e.get(), tv);
    return (loop.timers_[e->id] = std::move(e)).get();
  }
  static void time_restart(pa_time_event* e, const timeval* tv) {
    if (!e->dead) arm(e, tv);
  }
  static void time_free(pa_time_event* e) {
    if (e->dead) return;
    e->armed = false;
    e->dead = e->loop->dead_ = true;
    if (e->destroy) e->destroy(&e->loop->api_, e, e->userdata);
  }
  static void time_set_destroy(pa_time_event* e, pa_time_event_destroy_cb_t cb) { e->destroy = cb; }

  static pa_defer_event* defer_new(pa_mainloop_api* a, pa_defer_event_cb_t cb, void* userdata) {
    PulseLoop& loop = of(a);
    auto e = std::make_unique<pa_defer_event>();
    e->loop = &loop;
    e->id = loop.next_id_++;
    e->enabled = true;
    e->cb = cb;
    e->userdata = userdata;
    return (loop.defers_[e->id] = std::move(e)).get();
  }
  // A dead event keeps enabled false, so freeing cannot be undone by a later enable.
  static void defer_enable(pa_defer_event* e, int b) {
    if (!e->dead) e->enabled = b != 0;
  }
  static void defer_free(pa_defer_event* e) {
    if (e->dead) return;
    e->enabled = false;
    e->dead = e->loop->dead_ = true;
    if (e->destroy) e->destroy(&e->loop->api_, e, e->userdata);
  }
  static void defer_set_destroy(pa_defer_event* e, pa_defer_event_destroy_cb_t cb) {
    e->destroy = cb;
  }

  // Only pa_mainloop's own users ask to quit; the station ends on its own terms.
  static void quit(pa_mainloop_api*, int) {}
};

PulseLoop::PulseLoop(Poller& poller) : poller_(poller) {
  api_.userdata = this;
  api_.io_new = &LoopAccess::io_new;
  api_.io_enable = &LoopAccess::io_enable;
  api_.io_free = &LoopAccess::io_free;
  api_.io_set_destroy = &LoopAccess::io_set_destroy;
  api_.time_new = &LoopAccess::time_new;
  api_.time_restart = &LoopAccess::time_restart;
  api_.time_free = &LoopAccess::time_free;
  api_.time_set_destroy = &LoopAccess::time_set_destroy;
  api_.defer_new = &LoopAccess::defer_new;
  api_.defer_enable = &LoopAccess::defer_enable;
  api_.defer_free = &LoopAccess::defer_free;
  api_.defer_set_destroy = &LoopAccess::defer_set_destroy;
  api_.quit = &LoopAccess::quit;
}

PulseLoop::~PulseLoop() {
  for (auto& [id, e] : ios_)
    if (!e->dead) poller_.forget(e->fd);
}

void PulseLoop::on_event(uint64_t id, uint32_t events) {
  auto it = ios_.find(id);
  if (it == ios_.end() || it->second->dead) return;
  pa_io_event* e = it->second.get();
  e->cb(&api_, e, e->fd, pulse_flags(events), e->userdata);
}

// now is read once, so a timer that becomes due while callbacks run waits for the next turn.
void PulseLoop::dispatch() {
  const int64_t now = clock_us(CLOCK_MONOTONIC);
  // Callbacks may add events: walk by id, never by a held iterator.
  for (uint64_t id = 0;;) {
    // upper_bound on the last id seen keeps the walk valid when callbacks add or free events. New
    // events get larger ids, so they are visited in this same pass.
    auto it = timers_.upper_bound(id);
    if (it == timers_.end()) break;
    id = it->first;
    pa_time_event* e = it->second.get();
    if (e->dead || !e->armed || e->due_us > now) continue;
    // Disarmed before the call so the callback can re-arm itself through time_restart.
    e->armed = false;
    e->cb(&api_, e, &e->asked, e->userdata);
  }
  for (uint64_t id = 0;;) {
    auto it = defers_.upper_bound(id);
    if (it == defers_.end()) break;
    id = it->first;
    pa_defer_event* e = it->second.get();
    // An enabled defer runs on every turn until libpulse disables or frees it.
    if (!e->dead && e->enabled) e->cb(&api_, e, e->userdata);
  }
  collect();
}

// Any enabled defer means work is waiting now, so the wait is 0.
int PulseLoop::timeout_ms(int limit_ms) const {
  for (const auto& [id, e] : defers_)
    if (!e->dead && e->enabled) return 0;
  int64_t wait_us = limit_ms < 0 ? INT64_MAX : int64_t{limit_ms} * 1000;
  const int64_t now = clock_us(CLOCK_MONOTONIC);
  for (const auto& [id, e] : timers_)
    if (!e->dead && e->armed) wait_us = std::min(wait_us, std::max<int64_t>(e->due_us - now, 0));
  if (wait_us == INT64_MAX) return -1;
  // Round up, so a timer is never woken for early and waited for again at once.
  return static_cast<int>(std::min<int64_t>((wait_us + 999) / 1000, INT_MAX));
}

// dead_ spares the three scans on turns where nothing was freed.
void PulseLoop::collect() {
  if (!dead_) return;
  dead_ = false;
  std::erase_if(ios_, [](const auto& kv) { return kv.second->dead; });
  std::erase_if(timers_, [](const auto& kv) { return kv.second->dead; });
  std::erase_if(defers_, [](const auto& kv) { return kv.second->dead; });
}

}  // namespace vz::station::pulse
