// The process-wide handle table: HANDLE values name kernel objects (processes,
// semaphores, files, ...). Each area derives its objects from KernelObject and
// registers them here; CloseHandle and the waits work through this table.
#pragma once

#include <memory>

#include "wintypes.h"

namespace vz::kernel {

class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Whether a wait on the object would be satisfied now. Must not change the object.
  virtual bool signaled() = 0;

  // Completes a wait: true when signalled, taking what a satisfied wait takes (a
  // semaphore's count) in the same step.
  virtual bool try_acquire() { return signaled(); }

  // A descriptor that polls readable when the object may have become signalled, or
  // -1; waits on objects without one look again every few milliseconds. It must not
  // stay readable while the object is unsignalled, or waiters spin.
  virtual int poll_fd() { return -1; }

  // Called when a handle to the object is closed (the object lives on while other
  // handles or waits hold it).
  virtual void on_close() {}
};

// Adds an object; returns its new handle (never null or INVALID_HANDLE_VALUE).
HANDLE register_object(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null.
std::shared_ptr<KernelObject> lookup(HANDLE handle);

template <typename T>
std::shared_ptr<T> lookup_as(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookup(handle));
}

// Removes the handle; false when it names nothing.
bool close_handle(HANDLE handle);

}  // namespace vz::kernel
