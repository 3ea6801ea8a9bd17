// The count comes from standing in front of sendmsg: a program that links this file
// defines sendmsg itself, counts the packets written to the calling thread's station
// connection and hands every call on to the system's sendmsg.
#include "support/request_counter.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include "client/thread_queue.h"

namespace {

thread_local uint64_t t_requests = 0;

using SendMsg = ssize_t (*)(int, const struct msghdr*, int);

SendMsg system_sendmsg() {
  static const auto next = reinterpret_cast<SendMsg>(::dlsym(RTLD_NEXT, "sendmsg"));
  return next;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t sendmsg(int fd, const struct msghdr* msg,
                                                                  int flags) {
  if (auto* queue = vz::client::ThreadQueue::existing(); queue && queue->fd() == fd) ++t_requests;
  return system_sendmsg()(fd, msg, flags);
}

namespace vz::test {

uint64_t StationRequests() {
  return t_requests;
}

}  // namespace vz::test
