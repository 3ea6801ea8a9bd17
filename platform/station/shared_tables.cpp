/*
 * Creates and maps the station's table files and keeps the pump table's free-slot list. map()
 * fills the list, take() hands out a slot with a new generation, and give_back() bumps the
 * generation again and returns the slot.
 */
#include "station/shared_tables.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "protocol/station_dir.h"
#include "protocol/transport.h"

namespace vz::station {

void* map_table_file(const std::string& path, size_t size, std::string& error) {
  // O_TRUNC empties any file already at the path before ftruncate sets its size, so the table
  // starts out zero-filled.
  transport::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (map == MAP_FAILED) {
    error = "cannot map " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return map;
}

PumpTable::~PumpTable() {
  if (slots_) ::munmap(slots_, sizeof(proto::PumpSlot) * proto::kPumpSlots);
}

std::string PumpTable::map(const std::string& dir) {
  std::string error;
  void* map =
      map_table_file(station_pump_path(dir), sizeof(proto::PumpSlot) * proto::kPumpSlots, error);
  if (!map) return error;
  slots_ = static_cast<proto::PumpSlot*>(map);
  // Slots are pushed in descending order, so take() pops from the back and hands out slot 1 first,
  // then 2, and so on.
  for (uint32_t i = proto::kPumpSlots; i-- > 1;) free_.push_back(i);  // slot 0 stays unused
  return {};
}

uint32_t PumpTable::take() {
  if (free_.empty()) return 0;
  uint32_t slot = free_.back();
  free_.pop_back();
  proto::PumpSlot& s = slots_[slot];
  s.last_pump_ms.store(monotonic_ms());
  s.waiting.store(0);
  s.gen.fetch_add(1);
  return slot;
}

void PumpTable::give_back(uint32_t slot) {
  slots_[slot].gen.fetch_add(1);
  free_.push_back(slot);
}

}  // namespace vz::station
