/*
 * Wraps child Linux processes as waitable kernel objects and finds programs by a Windows-style
 * name. A ProcessObject collects its child's status with a non-blocking waitid under its mutex,
 * the first time any query finds the child ended, and keeps that code from then on. When the
 * kernel offers a pidfd, waits poll that descriptor instead of rechecking on a timer. If an object
 * is destroyed while its child still runs, the pid goes on a shared orphan list that reap_orphans
 * later drains. find_program searches an ordered list of folders, and the exported functions map
 * handles to these objects.
 */
#include "kernel/process.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "kernel/current_profile.h"
#include "kernel/paths.h"
#include "winbase.h"
#include "winerror.h"

namespace vz::kernel {
namespace {

std::mutex g_orphans_mutex;
// Pids whose objects were destroyed before their child could be collected.
std::vector<pid_t> g_orphans;  // guarded by g_orphans_mutex

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return static_cast<int>(fd);
#endif
  (void)pid;
  return -1;  // waits fall back to looking every few milliseconds
}

bool has_extension(const std::string& path) {
  // Only the file name is checked, so a dot in a folder name, as in "my.dir/app", does not count
  // as an extension.
  return file_name_of(path).find('.') != std::string::npos;
}

std::string find_in(const std::string& dir, const std::string& name) {
  std::vector<std::string> candidates = {name};
  // "app" tries "app" and then "app.exe"; "app.com" is tried only as given.
  if (!has_extension(name)) candidates.push_back(name + ".exe");
  for (const std::string& candidate : candidates) {
    std::string found = find_ignoring_case(dir, candidate);
    // A folder whose name matches is skipped, and the next candidate is tried.
    if (!found.empty() && is_regular_file(found)) return found;
  }
  return {};
}

}  // namespace

ProcessObject::ProcessObject(pid_t pid) : pid_(pid), pidfd_(open_pidfd(pid)) {}

ProcessObject::~ProcessObject() {
  {
    std::lock_guard lock(mutex_);
    // A child still running cannot be collected here without blocking, so it is handed to the
    // orphan list.
    if (!reap_locked()) {
      std::lock_guard orphans(g_orphans_mutex);
      g_orphans.push_back(pid_);
    }
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool ProcessObject::reap_locked() {
  if (exited_) return true;
  siginfo_t info{};
  // WNOHANG returns at once; while the child runs, waitid succeeds and leaves si_pid at the 0 it
  // was initialised to.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG) != 0) {
    // Errors other than ECHILD leave the child reported as running.
    if (errno != ECHILD) return false;
    // Collected elsewhere (SIGCHLD ignored, or another waiter): the status is lost.
    exited_ = true;
    exit_code_ = terminate_code_.value_or(0);
    return true;
  }
  if (info.si_pid == 0) return false;
  exited_ = true;
  if (info.si_code == CLD_EXITED) {
    exit_code_ = static_cast<DWORD>(info.si_status);
  } else if (terminate_code_ && info.si_status == SIGKILL) {
    exit_code_ = *terminate_code_;
  } else {
    // SIGTERM (15) gives 143.
    exit_code_ = 128 + static_cast<DWORD>(info.si_status);  // ended by a signal, shell style
  }
  return true;
}

bool ProcessObject::signaled() {
  std::lock_guard lock(mutex_);
  return reap_locked();
}

std::optional<DWORD> ProcessObject::exit_code() {
  std::lock_guard lock(mutex_);
  if (!reap_locked()) return std::nullopt;
  return exit_code_;
}

bool ProcessObject::terminate(DWORD exit_code) {
  std::lock_guard lock(mutex_);
  // An ended child makes TerminateProcess fail with ERROR_ACCESS_DENIED.
  if (reap_locked()) return false;
  // Not yet collected, so the pid cannot have been reused.
  terminate_code_ = exit_code;
  ::kill(pid_, SIGKILL);
  return true;
}

ProgramLookup find_program(const std::string& windows_name) {
  const std::string name = to_unix_path(windows_name);
  if (name.empty()) return {{}, ERROR_FILE_NOT_FOUND};
  if (has_directory(name)) {
    const std::string dir = directory_of(name);
    // A missing folder gives ERROR_PATH_NOT_FOUND; an existing folder without the file gives
    // ERROR_FILE_NOT_FOUND.
    if (::access(dir.c_str(), F_OK) != 0) return {{}, ERROR_PATH_NOT_FOUND};
    std::string found = find_in(dir, file_name_of(name));
    if (found.empty()) return {{}, ERROR_FILE_NOT_FOUND};
    return {found, 0};
  }
  const auto profile = vz::machine::current();
  // Search order: the executable's folder, the current folder, the system folder, then its parent
  // folder; PATH entries follow, and the first match wins.
  std::vector<std::string> dirs = {executable_folder(), current_folder(), profile->system_folder,
                                   directory_of(profile->system_folder)};
  for (std::string& dir : path_folders()) dirs.push_back(std::move(dir));
  for (const std::string& dir : dirs) {
    std::string found = find_in(dir, name);
    if (!found.empty()) return {found, 0};
  }
  return {{}, ERROR_FILE_NOT_FOUND};
}

void reap_orphans() {
  std::lock_guard lock(g_orphans_mutex);
  std::erase_if(g_orphans, [](pid_t pid) {
    pid_t r = ::waitpid(pid, nullptr, WNOHANG);
    // Pids collected now, or no longer children (ECHILD), leave the list; the rest wait for the
    // next call.
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

}  // namespace vz::kernel

extern "C" HANDLE GetCurrentProcess(void) {
  // The pseudo-handle -1 stands for the calling process; it is compared against in
  // GetExitCodeProcess and TerminateProcess.
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

extern "C" BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  if (exit_code == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == GetCurrentProcess()) {
    *exit_code = STILL_ACTIVE;
    return TRUE;
  }
  auto object = vz::kernel::lookup_as<vz::kernel::ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exit_code = object->exit_code().value_or(STILL_ACTIVE);
  return TRUE;
}

extern "C" BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  if (process == GetCurrentProcess()) ExitProcess(exit_code);
  auto object = vz::kernel::lookup_as<vz::kernel::ProcessObject>(process);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!object->terminate(exit_code)) {
    SetLastError(ERROR_ACCESS_DENIED);  // it had already ended
    return FALSE;
  }
  return TRUE;
}

// Ends at once, as Windows does, without running static destructors while other
// threads may still use what they would tear down. Output buffers are flushed first.
extern "C" void ExitProcess(UINT exit_code) {
  // fflush(nullptr) flushes every C output stream. _exit then skips atexit handlers and static
  // destructors and keeps only the low 8 bits, so an exit code of 256 is seen as 0.
  std::fflush(nullptr);
  ::_exit(static_cast<int>(exit_code & 0xFF));
}
