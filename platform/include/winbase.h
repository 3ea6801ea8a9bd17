// Kernel services: errors, threads, time, waits, versions, processes, modules.
#pragma once

#include "wintypes.h"

// Counts the terminating null, so a path of at most 259 characters fits a buffer of this size.
#define MAX_PATH 260

typedef uint64_t ULONGLONG;

// All 32 bits set, 4294967295; as a wait time it means no time-out. WAIT_FAILED below has the same
// value, so its meaning depends on whether it is passed in or returned.
#define INFINITE 0xFFFFFFFF
// WaitForMultipleObjects returns this plus the index of the object that ended the wait, so with
// three handles a result of 2 names the third; WAIT_ABANDONED is offset the same way.
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
// An alertable SleepEx returns this when a queued APC or I/O completion routine ran before the
// time ran out.
#define WAIT_IO_COMPLETION 0x000000C0L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF

// The largest count WaitForMultipleObjects takes.
#define MAXIMUM_WAIT_OBJECTS 64

typedef void(CALLBACK* PAPCFUNC)(ULONG_PTR);
// Returned by GetProcAddress and cast to the function's real type. void(*)(void) is
// the type GCC lets every function pointer cast to and from without a warning.
typedef void(WINAPI* FARPROC)(void);

// Versions
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1
#define VER_NT_DOMAIN_CONTROLLER 2
#define VER_NT_SERVER 3

// dwOSVersionInfoSize is set to the size of the record before GetVersionExA is called, which is
// how an OSVERSIONINFOEXA passed through the same pointer is told apart.
typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

typedef OSVERSIONINFOA OSVERSIONINFO;
typedef OSVERSIONINFOEXA OSVERSIONINFOEX;

// Processes
#define STILL_ACTIVE 259
// Creation flags are single bits ORed together; the priority classes below are among them.
#define DEBUG_PROCESS 0x00000001
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_NO_WINDOW 0x08000000

// Each STARTF_ bit says which STARTUPINFOA fields are read; STARTF_USESTDHANDLES, for example,
// makes the three hStd handles count.
#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USECOUNTCHARS 0x00000008
#define STARTF_USEFILLATTRIBUTE 0x00000010
#define STARTF_FORCEONFEEDBACK 0x00000040
#define STARTF_FORCEOFFFEEDBACK 0x00000080
#define STARTF_USESTDHANDLES 0x00000100

// cb holds sizeof(STARTUPINFOA) before the record is passed to CreateProcessA.
typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

// Both handles are the caller's to close with CloseHandle once CreateProcessA succeeds.
typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

#ifdef __cplusplus
extern "C" {
#endif

// The code is kept per thread, so it is read on the thread whose call failed, before another call
// overwrites it.
DWORD GetLastError(void);
void SetLastError(DWORD error);
DWORD GetCurrentThreadId(void);
DWORD GetCurrentProcessId(void);
// Milliseconds in 32 bits wrap after 2^32 ms, about 49.7 days; a difference taken by unsigned
// subtraction stays right across one wrap, and GetTickCount64 does not wrap.
DWORD GetTickCount(void);
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
// The function runs with data on the target thread only once that thread enters an alertable wait
// such as SleepEx(ms, TRUE).
DWORD QueueUserAPC(PAPCFUNC apc, HANDLE thread, ULONG_PTR data);
BOOL CloseHandle(HANDLE handle);

// Time and waits
ULONGLONG GetTickCount64(void);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Semaphores; a named one is shared by every process of the station.
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount,
                        LPCSTR name);
HANDLE OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name);
// The count cannot rise above the maximumCount given at creation; previousCount, when not null,
// receives the count from before the release.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
// The calling thread's pseudo-handle, for QueueUserAPC.
HANDLE GetCurrentThread(void);
// Takes at most MAXIMUM_WAIT_OBJECTS handles; with waitAll FALSE the result names one signalled
// object as at WAIT_OBJECT_0.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Versions and folders
BOOL GetVersionExA(LPOSVERSIONINFOA info);
DWORD GetVersion(void);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// Processes
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// While the process runs, the code reads STILL_ACTIVE (259), so a process that exits with 259
// looks alive to this call.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// Returns a pseudo-handle for the current process.
HANDLE GetCurrentProcess(void);
LPSTR GetCommandLineA(void);
void ExitProcess(UINT exitCode);

// Modules
HMODULE GetModuleHandleA(LPCSTR moduleName);
// Each successful LoadLibraryA is matched by one FreeLibrary.
HMODULE LoadLibraryA(LPCSTR fileName);
// Null when the module exports no such name, so the result is checked before it is cast to the
// function's type.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

#ifdef __cplusplus
}
#endif

// Files: device interfaces opened by path, read and written with overlapped I/O.
#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define FILE_ATTRIBUTE_NORMAL 0x00000080
// With this flag, ReadFile and WriteFile take an OVERLAPPED and may return before the transfer
// ends; GetOverlappedResult then reports how it ended.
#define FILE_FLAG_OVERLAPPED 0x40000000

// Error codes of device I/O (the same spelling as winerror.h would give them).
#define ERROR_INVALID_USER_BUFFER 1784L

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;      // the status of the operation; STATUS_PENDING while it runs
  ULONG_PTR InternalHigh;  // bytes transferred
  union {
    struct {
      // Together they make a 64-bit position, (OffsetHigh << 32) | Offset.
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  // The event, if any, that is signalled when the operation ends.
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef void(CALLBACK* LPOVERLAPPED_COMPLETION_ROUTINE)(DWORD errorCode, DWORD bytesTransferred,
                                                        LPOVERLAPPED overlapped);

#ifdef __cplusplus
extern "C" {
#endif

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
// The completion routine runs on the calling thread only during an alertable wait, which then
// returns WAIT_IO_COMPLETION.
BOOL ReadFileEx(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPOVERLAPPED overlapped,
                LPOVERLAPPED_COMPLETION_ROUTINE completionRoutine);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
// Cancels the pending I/O that the calling thread started on file.
BOOL CancelIo(HANDLE file);
// With wait TRUE it blocks until the operation ends; with FALSE, an operation still running makes
// it fail.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait);
// The session at the physical console.
DWORD WTSGetActiveConsoleSessionId(void);

#ifdef __cplusplus
}
#endif
