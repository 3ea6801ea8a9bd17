// Kernel services: errors, threads, time, waits.
#pragma once

#include "wintypes.h"

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_IO_COMPLETION 0x000000C0L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF

typedef void(CALLBACK* PAPCFUNC)(ULONG_PTR);

#ifdef __cplusplus
extern "C" {
#endif

DWORD GetLastError(void);
void SetLastError(DWORD error);
DWORD GetCurrentThreadId(void);
DWORD GetCurrentProcessId(void);
DWORD GetTickCount(void);
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
DWORD QueueUserAPC(PAPCFUNC apc, HANDLE thread, ULONG_PTR data);
BOOL CloseHandle(HANDLE handle);

#ifdef __cplusplus
}
#endif
