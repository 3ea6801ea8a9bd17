// The station's side of the shared tables (protocol/tables.h): files in the station
// directory, mapped read-write here and read by every client.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/tables.h"

namespace vz::station {

// Creates (or empties) the file at path, size bytes long, and maps it; null with
// error set when that fails. The mapping lasts as long as the station.
void* map_table_file(const std::string& path, size_t size, std::string& error);

// The pump table: one slot per greeted connection.
class PumpTable {
 public:
  PumpTable() = default;
  ~PumpTable();
  PumpTable(const PumpTable&) = delete;
  PumpTable& operator=(const PumpTable&) = delete;

  // Returns an empty string or why the table could not be made.
  std::string map(const std::string& dir);
  // A free slot, marked as just pumped, with a new generation; 0 when none is left.
  uint32_t take();
  // The slot's holder is gone: a sender holding the old generation sees it changed.
  void give_back(uint32_t slot);
  uint32_t generation(uint32_t slot) const { return slots_[slot].gen.load(); }

 private:
  proto::PumpSlot* slots_ = nullptr;
  std::vector<uint32_t> free_;
};

}  // namespace vz::station
