// Last error and thread and process ids.
#include <sys/syscall.h>
#include <unistd.h>

#include "winbase.h"

namespace {
thread_local DWORD t_last_error = 0;
}

extern "C" {

DWORD GetLastError(void) { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }
DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(::syscall(SYS_gettid)); }
DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(::getpid()); }

}  // extern "C"
