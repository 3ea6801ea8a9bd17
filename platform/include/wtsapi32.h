// Terminal-services session notices ("wtsapi32.dll"): WM_WTSSESSION_CHANGE events.
#pragma once

#include "wintypes.h"

// Flags for WTSRegisterSessionNotification: report events of this process's own session only, or
// of every session.
#define NOTIFY_FOR_THIS_SESSION 0
#define NOTIFY_FOR_ALL_SESSIONS 1

// Event codes carried in the wParam of WM_WTSSESSION_CHANGE, one per kind of session change.
#define WTS_CONSOLE_CONNECT 0x1
#define WTS_CONSOLE_DISCONNECT 0x2
#define WTS_REMOTE_CONNECT 0x3
#define WTS_REMOTE_DISCONNECT 0x4
#define WTS_SESSION_LOGON 0x5
#define WTS_SESSION_LOGOFF 0x6
#define WTS_SESSION_LOCK 0x7
#define WTS_SESSION_UNLOCK 0x8
#define WTS_SESSION_REMOTE_CONTROL 0x9

#ifdef __cplusplus
extern "C" {
#endif

BOOL WTSRegisterSessionNotification(HWND window, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND window);

#ifdef __cplusplus
}
#endif
