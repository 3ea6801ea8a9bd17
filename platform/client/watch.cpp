#include "client/watch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "client/process_state.h"
#include "protocol/station_dir.h"

namespace vz::client {

namespace {

// The station's watch flag, mapped read-only; null when the station has none.
const proto::WatchFlag* map_flag() {
  int fd = ::open(station_watch_path(ProcessState::get().dir()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* m = ::mmap(nullptr, sizeof(proto::WatchFlag), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  return m == MAP_FAILED ? nullptr : static_cast<const proto::WatchFlag*>(m);
}

}  // namespace

bool watched() {
  // Mapped at the first message, which a connected thread sends: the station exists.
  static const proto::WatchFlag* const flag = map_flag();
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
