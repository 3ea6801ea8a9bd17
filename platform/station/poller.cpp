/*
 * Wraps one epoll instance: each registration carries a 64-bit tag that packs a source kind with
 * an id, and wait unpacks both from every event it reports.
 */
#include "station/poller.h"

#include <sys/epoll.h>

#include <cerrno>
#include <cstring>

namespace vz::station {

namespace {
constexpr int kIdBits = 56;
}  // namespace

std::string Poller::open() {
  epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
  if (!epoll_) return std::string("epoll: ") + std::strerror(errno);
  return {};
}

void Poller::watch(int fd, Source source, uint64_t id, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  // The source takes bits 56 to 63, so an id comes back unchanged only when it fits in 56 bits.
  ev.data.u64 = (static_cast<uint64_t>(source) << kIdBits) | id;
  // ADD fails for a descriptor that is already registered, and MOD then replaces its events and
  // tag.
  if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev) != 0)
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, fd, &ev);
}

void Poller::forget(int fd) {
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
}

bool Poller::wait(int timeout_ms, std::vector<Event>& out) {
  epoll_event events[64];
  out.clear();
  int n = ::epoll_wait(epoll_.get(), events, 64, timeout_ms);
  // A wait cut short by a signal counts as success with no events.
  if (n < 0) return errno == EINTR;
  for (int i = 0; i < n; ++i) {
    uint64_t tag = events[i].data.u64;
    out.push_back(
        {static_cast<Source>(tag >> kIdBits), tag & ((1ull << kIdBits) - 1), events[i].events});
  }
  return true;
}

}  // namespace vz::station
