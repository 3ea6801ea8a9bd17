// The machine's virtual HID devices: what each one is, who has it open, the input
// reports waiting on each open handle and the output reports written to it. Pure
// bookkeeping: the server turns what this returns into packets and messages.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "machine/profile.h"
#include "protocol/protocol.h"

namespace vz::station {

// The class GUID that ends every HID interface path.
inline constexpr const char* kHidInterfaceGuid = "{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A read that finished: where its completion packet goes.
struct ReadCompletion {
  uint32_t conn = 0;
  uint32_t handle = 0;
  uint64_t tag = 0;
  uint32_t error = 0;
  std::vector<uint8_t> report;
};

class HidDevices {
 public:
  static constexpr size_t kRingSize = proto::kHidRingSize;  // pending input reports per handle
  static constexpr size_t kLogSize = 1000;                  // output reports kept per device

  // Fills in what the record leaves open (top collection, path) and checks it; returns
  // the new id, or 0 with `error` set when the record is unusable.
  uint32_t add(proto::HidRecord rec, std::string& error);
  void add_profile_devices(const std::vector<machine::HidDevice>& devices);

  const proto::HidRecord* find(uint32_t id) const;
  std::vector<proto::HidRecord> list() const;

  // Unplugs the device: its handles stay, but every read on them fails from now on.
  // Returns the failed pending reads.
  std::vector<ReadCompletion> remove(uint32_t id);

  // Opens a device by path; returns the handle id or 0 (ERROR_FILE_NOT_FOUND).
  uint32_t open(const std::string& path, uint32_t conn, pid_t pid, bool read, bool write);
  // Closes a handle of process pid; its pending reads end with ERROR_OPERATION_ABORTED.
  bool close(uint32_t handle, pid_t pid, std::vector<ReadCompletion>& done);
  // Ends the reads one connection started on the handle (ERROR_OPERATION_ABORTED).
  bool cancel(uint32_t handle, pid_t pid, uint32_t conn, std::vector<ReadCompletion>& done);
  void close_all_of(pid_t pid);
  // Forgets the reads a connection was waiting for (the thread is gone).
  void forget_conn(uint32_t conn);

  // Starts a read (tag 0: none); it completes at once when a report waits (or the
  // device is gone). A credit above 0 arms the handle's reads for conn: that many
  // further reports go to it unasked, tagged 0, instead of into the ring.
  void read(uint32_t handle, pid_t pid, uint32_t conn, uint64_t tag, uint32_t credit,
            std::vector<ReadCompletion>& done);
  void read(uint32_t handle, pid_t pid, uint32_t conn, uint64_t tag,
            std::vector<ReadCompletion>& done) {
    read(handle, pid, conn, tag, 0, done);
  }
  // Returns 0 or a Windows error code.
  uint32_t write(uint32_t handle, pid_t pid, const std::vector<uint8_t>& report);
  // The checks of write: 0 with the handle's device in `device`, or a Windows error code.
  uint32_t check_write(uint32_t handle, pid_t pid, size_t size, uint32_t& device);
  // Keeps a report written to the device in its output log.
  void log_output(uint32_t device, std::vector<uint8_t> report);
  // Puts a report into every open handle's ring, completing waiting reads.
  uint32_t input(uint32_t id, std::vector<uint8_t> report, std::vector<ReadCompletion>& done);
  // The latest output reports; `first` gets the number of the oldest one kept.
  const std::deque<std::vector<uint8_t>>* output_log(uint32_t id, uint64_t* first = nullptr) const;

  // The device a handle of pid is open on, or 0.
  uint32_t device_of(uint32_t handle, pid_t pid) const;
  // Every open handle on a device.
  std::vector<uint32_t> handles_of(uint32_t device) const;

 private:
  struct Device {
    proto::HidRecord rec;
    bool present = true;
    std::deque<std::vector<uint8_t>> log;
    uint64_t written = 0;  // output reports written since the device was plugged in
  };
  struct PendingRead {
    uint32_t conn;
    uint64_t tag;
  };
  struct Handle {
    uint32_t device = 0;
    uint32_t conn = 0;
    pid_t pid = 0;
    bool read = false;
    bool write = false;
    std::deque<std::vector<uint8_t>> ring;
    std::deque<PendingRead> reads;
    uint32_t armed_conn = 0;    // the connection the handle's reads are armed for
    uint32_t armed_credit = 0;  // reports it still takes unasked
  };
  Handle* handle_of(uint32_t handle, pid_t pid);
  void fail_reads(uint32_t handle, Handle& h, uint32_t error, std::vector<ReadCompletion>& done);
  // Answers a read (or, tag 0, an armed one) with the oldest report in the ring.
  void take_ring(uint32_t handle, Handle& h, uint32_t conn, uint64_t tag,
                 std::vector<ReadCompletion>& done);

  std::map<uint32_t, Device> devices_;
  std::map<std::string, uint32_t> present_paths_;  // lower-case path -> device plugged in
  std::map<uint32_t, Handle> handles_;
  uint32_t next_device_ = 1;
  uint32_t next_handle_ = 1;
  uint32_t next_instance_ = 0x1a2b3c4d;
};

}  // namespace vz::station
