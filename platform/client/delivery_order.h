// Messages between threads of one process travel through sockets, which
// ThreadSanitizer cannot see as ordering. These tell it: what a thread did before it
// put a packet into a queue happens before what the queue's thread does after taking
// it. Without ThreadSanitizer they are nothing.
#pragma once

#include <cstdint>

namespace vz::client {

#if defined(__SANITIZE_THREAD__)
#define VZ_TSAN_ORDERING 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VZ_TSAN_ORDERING 1
#endif
#endif

#ifdef VZ_TSAN_ORDERING
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

// One address per queue (shared by queues whose numbers collide, which only orders more).
inline void* delivery_order_of(uint32_t conn) {
  static char order[4096];
  return &order[conn % sizeof order];
}
// Before putting a packet into the queue of thread conn.
inline void before_delivery(uint32_t conn) {
  __tsan_release(delivery_order_of(conn));
}
// After taking a packet from the calling thread's own queue.
inline void after_receipt(uint32_t own_conn) {
  __tsan_acquire(delivery_order_of(own_conn));
}
#else
inline void before_delivery(uint32_t) {}
inline void after_receipt(uint32_t) {}
#endif

}  // namespace vz::client
