// CreateFileA, ReadFile, ReadFileEx, WriteFile, CancelIo and GetOverlappedResult on
// HID device interfaces.
//
// A read is a fixed-size packet to the station, tagged; the station answers with a
// completion packet on the same connection when a report is there. That packet is
// taken by whatever the reading thread does next with its connection (an alertable
// wait, a message wait, a blocking read), which copies the report into the caller's
// buffer and queues the completion routine for the thread's next alertable wait.
//
// A thread that reads with completion routines keeps the handle's reads armed: the
// station sends it the next reports unasked, up to a credit renewed every half ring,
// so a reader that keeps reading asks for nothing per report. Reports that arrive
// before a read takes them wait in the handle's own ring, the oldest dropped first,
// as the station's ring would drop them.
// The steady-state read path allocates nothing: fixed slots and a fixed ring per
// handle, a reused request buffer, and a completion routine queued as two pointers.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "client/alertable.h"
#include "client/thread_queue.h"
#include "kernel/handles.h"
#include "kernel/hid_file.h"
#include "winbase.h"
#include "winerror.h"

namespace vz::kernel {
namespace {

// What OVERLAPPED.Internal holds: the operation's status.
constexpr ULONG_PTR kStatusSuccess = 0;
constexpr ULONG_PTR kStatusPending = 0x103;

struct StatusCode {
  ULONG_PTR status;
  DWORD error;
};
constexpr StatusCode kStatusCodes[] = {
    {0xC0000120, ERROR_OPERATION_ABORTED},  // STATUS_CANCELLED
    {0xC000009D, ERROR_DEVICE_NOT_CONNECTED},
    {0xC0000022, ERROR_ACCESS_DENIED},
    {0xC0000008, ERROR_INVALID_HANDLE},
    {0xC0000010, ERROR_INVALID_FUNCTION},  // STATUS_INVALID_DEVICE_REQUEST
};
constexpr ULONG_PTR kStatusUnsuccessful = 0xC0000001;

ULONG_PTR status_of(DWORD error) {
  if (error == 0) return kStatusSuccess;
  for (const auto& c : kStatusCodes)
    if (c.error == error) return c.status;
  return kStatusUnsuccessful;
}

DWORD error_of(ULONG_PTR status) {
  if (status == kStatusSuccess) return 0;
  for (const auto& c : kStatusCodes)
    if (c.status == status) return c.error;
  return ERROR_GEN_FAILURE;
}

void queue_routine(DWORD tid, LPOVERLAPPED_COMPLETION_ROUTINE routine, LPOVERLAPPED ov) {
  // Two pointers fit a std::function's own storage, so queueing allocates nothing;
  // the outcome is read back from the overlapped record the read filled in.
  client::queue_apc(tid, [routine, ov] {
    routine(error_of(ov->Internal), static_cast<DWORD>(ov->InternalHigh), ov);
  });
}

std::atomic<uint64_t> g_next_tag{1};

// Reports the station sent ahead of the reads that take them, oldest first; a full
// ring drops its oldest. Its storage is made once, with the handle.
class ReportRing {
 public:
  explicit ReportRing(size_t report_length)
      : length_(report_length), bytes_(report_length * proto::kHidRingSize) {}

  bool empty() const { return count_ == 0; }
  void clear() { head_ = count_ = 0; }
  void push(const uint8_t* report, size_t length) {
    if (count_ == proto::kHidRingSize) pop_oldest();
    size_t at = (head_ + count_++) % proto::kHidRingSize;
    lengths_[at] = static_cast<uint16_t>(std::min(length, length_));
    std::memcpy(bytes_.data() + at * length_, report, lengths_[at]);
  }
  // Moves the oldest report into buffer; returns the bytes it took.
  DWORD pop(uint8_t* buffer, DWORD size) {
    DWORD n = std::min<DWORD>(lengths_[head_], size);
    std::memcpy(buffer, bytes_.data() + head_ * length_, n);
    pop_oldest();
    return n;
  }

 private:
  void pop_oldest() {
    head_ = (head_ + 1) % proto::kHidRingSize;
    --count_;
  }

  const size_t length_;
  std::vector<uint8_t> bytes_;
  std::array<uint16_t, proto::kHidRingSize> lengths_{};
  size_t head_ = 0, count_ = 0;
};

class HidFile : public KernelObject {
 public:
  static constexpr size_t kMaxReads = 16;  // reads one handle may have outstanding

  HidFile(uint32_t station_handle, proto::HidRecord device, bool overlapped, bool read, bool write)
      : station_handle_(station_handle),
        device_(std::move(device)),
        overlapped_(overlapped),
        read_(read),
        write_(write),
        ahead_(read ? device_.input_length : 0) {}

  bool signaled() override { return false; }
  void on_close() override;

  uint32_t station_handle() const { return station_handle_; }
  const proto::HidRecord& device() const { return device_; }
  bool overlapped() const { return overlapped_; }

  // Starts a read; 0 or the error it could not start with.
  DWORD start(void* buffer, DWORD size, LPOVERLAPPED ov, LPOVERLAPPED_COMPLETION_ROUTINE routine,
              bool sync, size_t& slot_out);
  // Blocks the calling thread until the synchronous read in `slot` ends.
  DWORD finish_sync(size_t slot, DWORD& bytes);
  void complete(const proto::HidReadDone& done);
  void cancel_for_thread(DWORD tid);
  DWORD write(const void* buffer, DWORD size);

 private:
  struct Read {
    bool used = false;
    bool sync = false;
    bool done = false;
    uint64_t tag = 0;  // 0: answered by the next report the station sends unasked
    uint64_t seq = 0;  // reads waiting that way are answered in this order
    DWORD tid = 0;
    uint8_t* buffer = nullptr;
    DWORD size = 0;
    LPOVERLAPPED ov = nullptr;
    LPOVERLAPPED_COMPLETION_ROUTINE routine = nullptr;
    DWORD error = 0;
    DWORD bytes = 0;
  };
  // Ends a read whose buffer holds `bytes` of a report (or, with an error, nothing).
  void finish(Read& r, DWORD error, DWORD bytes);
  // Ends a read here without a report; the station's answer, if any, is dropped.
  void abandon(Read& r, DWORD error) { finish(r, error, 0); }
  // Answers the reads waiting for unasked reports from the ring, oldest read first.
  void serve_waiting();
  bool waiting_unasked() const;

  const uint32_t station_handle_;
  const proto::HidRecord device_;
  const bool overlapped_;
  const bool read_;
  const bool write_;
  std::mutex mu_;
  std::array<Read, kMaxReads> reads_{};
  bool gone_ = false;  // the device was unplugged: reads fail at once
  ReportRing ahead_;   // reports the station sent unasked, not yet read
  // How many more the station may send unasked (it may allow more, never fewer), and
  // the thread whose connection they arrive on.
  uint32_t credit_ = 0;
  DWORD armed_tid_ = 0;
  uint64_t next_seq_ = 0;
};

// Open HID handles by their station number, for the completion packets.
struct OpenFiles {
  std::mutex mu;
  std::unordered_map<uint32_t, std::weak_ptr<HidFile>> by_station;
};
OpenFiles& open_files() {
  static auto* f = new OpenFiles;
  return *f;
}

std::shared_ptr<HidFile> file_by_station(uint32_t id) {
  OpenFiles& f = open_files();
  std::lock_guard lock(f.mu);
  auto it = f.by_station.find(id);
  return it == f.by_station.end() ? nullptr : it->second.lock();
}

DWORD HidFile::start(void* buffer, DWORD size, LPOVERLAPPED ov,
                     LPOVERLAPPED_COMPLETION_ROUTINE routine, bool sync, size_t& slot_out) {
  if (!read_) return ERROR_ACCESS_DENIED;
  if (device_.input_length == 0) return ERROR_INVALID_FUNCTION;
  // The class driver hands out whole reports only.
  if (!buffer || size < device_.input_length) return ERROR_INVALID_USER_BUFFER;
  client::ThreadQueue* q = client::ThreadQueue::current();
  if (!q) return ERROR_NOT_READY;
  const DWORD tid = GetCurrentThreadId();
  size_t slot;
  bool ask = false;     // the station answers this read itself
  uint32_t credit = 0;  // the credit the station is given, 0: unchanged
  uint64_t tag = g_next_tag.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard lock(mu_);
    if (gone_) return ERROR_DEVICE_NOT_CONNECTED;
    auto it = std::find_if(reads_.begin(), reads_.end(), [](const Read& r) { return !r.used; });
    if (it == reads_.end()) return ERROR_NOT_ENOUGH_QUOTA;
    slot = static_cast<size_t>(it - reads_.begin());
    // Only a thread that waits alertably takes over the armed reads, and only from
    // a thread with no read waiting for them.
    const bool may_arm = routine && (armed_tid_ == tid || !waiting_unasked());
    *it = Read{true, sync, false,  tag, next_seq_++, tid, static_cast<uint8_t*>(buffer),
               size, ov,   routine};
    if (ov) {
      ov->Internal = kStatusPending;
      ov->InternalHigh = 0;
    }
    if (!ahead_.empty() && credit_ > 0) {
      // The station holds none back (it would only once the credit ran out), so the
      // oldest report here is the oldest of all.
      finish(*it, 0, ahead_.pop(it->buffer, it->size));
    } else if (ahead_.empty() && credit_ > 0 && armed_tid_ == tid) {
      it->tag = 0;
    } else {
      // The station answers; armed, it first sends what it held back, so the ring
      // here ends with the newest reports and the read takes the oldest of them.
      ask = true;
      if (may_arm) credit = proto::kHidRingSize;
    }
    if (!ask && armed_tid_ == tid && credit_ <= proto::kHidRingSize / 2)
      credit = proto::kHidRingSize;
    if (credit) {
      credit_ = credit;
      armed_tid_ = tid;
    }
  }
  if (ask || credit) {
    thread_local std::vector<uint8_t> packet;
    transport::frame_fixed(proto::HidReadStart{station_handle_, credit, ask ? tag : 0}, packet);
    if (q->write_to(q->fd(), packet) != transport::Result::kOk) {
      std::lock_guard lock(mu_);
      credit_ = 0;
      // A read answered already stands; one still waiting never would be answered.
      Read& r = reads_[slot];
      if (r.used && !r.done && r.tid == tid) {
        r = Read{};
        return ERROR_NOT_READY;
      }
    }
  }
  slot_out = slot;
  return 0;
}

DWORD HidFile::finish_sync(size_t slot, DWORD& bytes) {
  client::ThreadQueue* q = client::ThreadQueue::current();
  for (;;) {
    {
      std::lock_guard lock(mu_);
      Read& r = reads_[slot];
      if (r.done) {
        DWORD error = r.error;
        bytes = r.bytes;
        r = Read{};
        return error;
      }
    }
    if (!q || !q->wait_packets(-1)) {
      std::lock_guard lock(mu_);
      reads_[slot] = Read{};
      return ERROR_NOT_READY;
    }
  }
}

void HidFile::complete(const proto::HidReadDone& done) {
  std::lock_guard lock(mu_);
  auto it =
      done.tag == 0 ? reads_.end() : std::find_if(reads_.begin(), reads_.end(), [&](const Read& r) {
        return r.used && !r.done && r.tag == done.tag;
      });
  if (done.error) {
    if (done.error == ERROR_DEVICE_NOT_CONNECTED) {
      gone_ = true;
      ahead_.clear();
    }
    if (done.tag != 0) {
      if (it != reads_.end()) abandon(*it, done.error);
      return;
    }
    // The armed reads have ended: those waiting for them fail.
    credit_ = 0;
    for (Read& r : reads_)
      if (r.used && !r.done && r.tag == 0) abandon(r, done.error);
    return;
  }
  if (done.tag == 0 && credit_ > 0) --credit_;
  const DWORD length = std::min<DWORD>(done.length, proto::kMaxHidReport);
  if (it != reads_.end() && ahead_.empty()) {
    DWORD bytes = std::min<DWORD>(length, it->size);
    std::memcpy(it->buffer, done.report, bytes);
    finish(*it, 0, bytes);
    return;
  }
  // In line behind the reports that came before it (or for a read already ended).
  ahead_.push(done.report, length);
  if (it != reads_.end()) finish(*it, 0, ahead_.pop(it->buffer, it->size));
  serve_waiting();
}

void HidFile::finish(Read& r, DWORD error, DWORD bytes) {
  if (r.ov) {
    r.ov->Internal = status_of(error);
    r.ov->InternalHigh = bytes;
  }
  if (r.sync) {
    r.done = true;
    r.error = error;
    r.bytes = bytes;
    return;
  }
  if (r.routine) queue_routine(r.tid, r.routine, r.ov);
  r = Read{};
}

void HidFile::serve_waiting() {
  while (!ahead_.empty()) {
    Read* oldest = nullptr;
    for (Read& r : reads_)
      if (r.used && !r.done && r.tag == 0 && (!oldest || r.seq < oldest->seq)) oldest = &r;
    if (!oldest) return;
    finish(*oldest, 0, ahead_.pop(oldest->buffer, oldest->size));
  }
}

bool HidFile::waiting_unasked() const {
  return std::any_of(reads_.begin(), reads_.end(),
                     [](const Read& r) { return r.used && !r.done && r.tag == 0; });
}

void HidFile::cancel_for_thread(DWORD tid) {
  {
    std::lock_guard lock(mu_);
    for (Read& r : reads_)
      if (r.used && !r.done && r.tid == tid) abandon(r, ERROR_OPERATION_ABORTED);
  }
  if (auto* q = client::ThreadQueue::current()) {
    proto::Empty e;
    q->call(proto::HidCancel{station_handle_}, e);
  }
}

void HidFile::on_close() {
  {
    std::lock_guard lock(mu_);
    // Nothing touches a caller's buffer after CloseHandle returns.
    for (Read& r : reads_)
      if (r.used && !r.done) abandon(r, ERROR_OPERATION_ABORTED);
    ahead_.clear();
  }
  {
    OpenFiles& f = open_files();
    std::lock_guard lock(f.mu);
    f.by_station.erase(station_handle_);
  }
  if (auto* q = client::ThreadQueue::current()) {
    proto::Empty e;
    q->call(proto::HidClose{station_handle_}, e);
  }
}

DWORD HidFile::write(const void* buffer, DWORD size) {
  if (!write_) return ERROR_ACCESS_DENIED;
  if (!buffer && size) return ERROR_INVALID_USER_BUFFER;
  if (size > proto::kMaxHidReport) return ERROR_INVALID_USER_BUFFER;
  client::ThreadQueue* q = client::ThreadQueue::current();
  if (!q) return ERROR_NOT_READY;
  proto::HidWrite req;
  req.handle = station_handle_;
  auto* p = static_cast<const uint8_t*>(buffer);
  req.report.assign(p, p + size);
  proto::Empty e;
  return q->call(req, e);
}

void on_read_done(client::ThreadQueue&, const transport::Packet& p) {
  thread_local proto::HidReadDone done;
  if (!p.decode(done)) return;
  if (auto file = file_by_station(done.handle)) file->complete(done);
}

const bool g_registered = [] {
  client::ThreadQueue::register_handler(proto::kind_of<proto::HidReadDone>, &on_read_done);
  return true;
}();

// The file behind a handle for ReadFile and WriteFile: an overlapped handle needs an
// OVERLAPPED record. Sets the last error and returns null when either is wrong.
std::shared_ptr<HidFile> file_for_io(HANDLE handle, LPOVERLAPPED overlapped) {
  auto f = lookup_as<HidFile>(handle);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (f->overlapped() && !overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return f;
}

bool is_device_path(const char* path) {
  return (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
         (path[2] == '?' || path[2] == '.') && (path[3] == '\\' || path[3] == '/');
}

}  // namespace

bool hid_device_of(HANDLE handle, proto::HidRecord& device) {
  auto f = lookup_as<HidFile>(handle);
  if (!f) return false;
  device = f->device();
  return true;
}

uint32_t hid_station_handle(HANDLE handle) {
  auto f = lookup_as<HidFile>(handle);
  return f ? f->station_handle() : 0;
}

}  // namespace vz::kernel

using vz::kernel::file_for_io;
using vz::kernel::HidFile;
using vz::kernel::lookup_as;

extern "C" {

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  (void)vz::kernel::g_registered;
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Only device interfaces live on this machine; ordinary files are not opened here.
  if (std::strlen(fileName) < 5 || !vz::kernel::is_device_path(fileName)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (creationDisposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* q = vz::client::ThreadQueue::current();
  if (!q) return INVALID_HANDLE_VALUE;
  vz::proto::HidOpen req;
  req.path = fileName;
  req.read = (desiredAccess & GENERIC_READ) ? uint8_t{1} : uint8_t{0};
  req.write = (desiredAccess & GENERIC_WRITE) ? uint8_t{1} : uint8_t{0};
  vz::proto::HidOpened rep;
  if (uint32_t err = q->call(req, rep)) {
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<HidFile>(rep.handle, std::move(rep.device),
                                        (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0,
                                        req.read != 0, req.write != 0);
  {
    auto& f = vz::kernel::open_files();
    std::lock_guard lock(f.mu);
    f.by_station[rep.handle] = file;
  }
  return vz::kernel::register_object(std::move(file));
}

BOOL ReadFileEx(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPOVERLAPPED overlapped,
                LPOVERLAPPED_COMPLETION_ROUTINE completionRoutine) {
  auto f = lookup_as<HidFile>(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!overlapped || !completionRoutine || !f->overlapped()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t slot;
  if (DWORD err = f->start(buffer, bytesToRead, overlapped, completionRoutine, false, slot)) {
    SetLastError(err);
    return FALSE;
  }
  SetLastError(0);
  return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  auto f = file_for_io(file, overlapped);
  if (!f) return FALSE;
  bool sync = !f->overlapped();
  size_t slot;
  if (DWORD err = f->start(buffer, bytesToRead, overlapped, nullptr, sync, slot)) {
    SetLastError(err);
    return FALSE;
  }
  if (!sync) {
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  DWORD bytes = 0;
  DWORD err = f->finish_sync(slot, bytes);
  if (bytesRead) *bytesRead = bytes;
  SetLastError(err);
  return err == 0;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  auto f = file_for_io(file, overlapped);
  if (!f) return FALSE;
  // Writes finish before the call returns, overlapped or not.
  DWORD err = f->write(buffer, bytesToWrite);
  DWORD written = err ? 0 : bytesToWrite;
  if (bytesWritten) *bytesWritten = written;
  if (overlapped) {
    overlapped->Internal = vz::kernel::status_of(err);
    overlapped->InternalHigh = written;
  }
  SetLastError(err);
  return err == 0;
}

BOOL CancelIo(HANDLE file) {
  auto f = lookup_as<HidFile>(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  f->cancel_for_thread(GetCurrentThreadId());
  return TRUE;
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred,
                         BOOL wait) {
  if (!lookup_as<HidFile>(file) || !overlapped) {
    SetLastError(!overlapped ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  while (overlapped->Internal == vz::kernel::kStatusPending) {
    auto* q = vz::client::ThreadQueue::existing();
    if (!wait || !q) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    if (!q->wait_packets(-1)) {
      SetLastError(ERROR_NOT_READY);
      return FALSE;
    }
  }
  if (bytesTransferred) *bytesTransferred = static_cast<DWORD>(overlapped->InternalHigh);
  DWORD err = vz::kernel::error_of(overlapped->Internal);
  SetLastError(err);
  return err == 0;
}

}  // extern "C"
