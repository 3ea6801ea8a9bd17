// "wtsapi32.dll": WM_WTSSESSION_CHANGE notices for a window.
#include "client/thread_queue.h"
#include "winerror.h"
#include "wtsapi32.h"

namespace {

// The window handle is narrowed to 32 bits for the request; with no thread queue this returns
// FALSE without setting a last error, while a failed call's error code becomes the last error.
BOOL session_notify(HWND window, bool add, DWORD flags) {
  auto* q = vz::client::ThreadQueue::current();
  if (!q) return FALSE;
  vz::proto::SessionNotify req;
  req.hwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  req.add = add ? 1 : 0;
  req.flags = flags;
  vz::proto::Empty e;
  if (uint32_t err = q->call(req, e)) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

extern "C" {

// Flags above NOTIFY_FOR_ALL_SESSIONS are refused before any request is sent.
BOOL WTSRegisterSessionNotification(HWND window, DWORD flags) {
  if (flags > NOTIFY_FOR_ALL_SESSIONS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return session_notify(window, true, flags);
}

// Removal sends add 0 with flags 0.
BOOL WTSUnRegisterSessionNotification(HWND window) {
  return session_notify(window, false, 0);
}

}  // extern "C"
