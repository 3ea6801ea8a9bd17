// Processes: Linux processes behind Windows process handles.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>

#include "kernel/handles.h"

namespace vz::kernel {

// A started child. Signalled once it has ended; its exit status is collected then.
class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid);
  ~ProcessObject() override;

  bool signaled() override;
  int poll_fd() override { return pidfd_; }

  pid_t pid() const { return pid_; }
  std::optional<DWORD> exit_code();  // empty while it runs
  bool terminate(DWORD exit_code);   // false when it had already ended

 private:
  bool reap_locked();

  std::mutex mutex_;
  const pid_t pid_;
  int pidfd_ = -1;
  bool exited_ = false;
  DWORD exit_code_ = 0;
  std::optional<DWORD> terminate_code_;
};

// Where a program named as Windows would name it lives: a name with a folder is
// taken from that folder; a bare name is looked for in the executable's folder, the
// current folder, the system folder, the Windows folder and PATH. File names ignore
// letter case, and ".exe" is tried after a name without an extension.
struct ProgramLookup {
  std::string path;  // empty when not found
  DWORD error = 0;   // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND then
};
ProgramLookup find_program(const std::string& name);

// Collects children whose handles were closed before they ended, so none stays a zombie.
void reap_orphans();

}  // namespace vz::kernel
