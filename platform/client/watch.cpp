#include "client/watch.h"

#include <algorithm>

#include "client/process_state.h"

namespace vz::client {

bool watched() {
  // Handed over with the first Hello, before any message can be sent.
  const proto::WatchFlag* flag = ProcessState::get().watch_flag();
  return flag && flag->monitors.load(std::memory_order_relaxed) != 0;
}

void report_message(ThreadQueue& q, bool posted, uint32_t hwnd, uint32_t msg, uint64_t wparam,
                    uint64_t lparam, uint8_t marshal, const std::vector<uint8_t>& data) {
  proto::WatchedMessage w;
  w.posted = posted ? 1 : 0;
  w.hwnd = hwnd;
  w.msg = msg;
  w.wparam = wparam;
  w.lparam = lparam;
  w.marshal = marshal;
  w.data_size = static_cast<uint32_t>(data.size());
  w.data.assign(data.begin(), data.begin() + std::min<size_t>(data.size(), proto::kWatchDataMax));
  q.write_to(q.fd(), transport::frame(w));
}

}  // namespace vz::client
