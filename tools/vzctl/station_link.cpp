/*
 * Links vzctl commands to the station. station() gives the calling thread's queue or fails with a
 * reason. error_words turns Windows error codes into readable text for Failure messages.
 * all_windows walks the top-level windows and the windows below each, page by page, through
 * listed. live_window checks a handle from the command line, and send_and_wait messages a window
 * with a timeout. Problems are thrown as Failure with a readable line.
 */
#include "station_link.h"

#include <map>

#include "protocol/station_dir.h"
#include "text_out.h"

namespace vzctl {

vz::client::ThreadQueue& station() {
  auto* q = vz::client::ThreadQueue::current();
  if (q) return *q;
  // Why: none runs, it belongs to another user, or it did not take this program.
  const std::string& why = vz::client::ThreadQueue::station_error();
  // An empty station_error carries no specific reason, so the message names the station directory
  // instead.
  throw Failure{why.empty() ? "no station runs in " + vz::station_dir() : why};
}

std::string error_words(uint32_t code) {
  static const std::map<uint32_t, const char*> kWords = {
      {ERROR_INVALID_FUNCTION, "not supported"},
      {ERROR_FILE_NOT_FOUND, "not found"},
      {ERROR_ACCESS_DENIED, "access denied"},
      {ERROR_INVALID_HANDLE, "invalid handle"},
      {ERROR_NOT_ENOUGH_MEMORY, "out of room"},
      {ERROR_INVALID_DATA, "invalid data"},
      {ERROR_INVALID_PARAMETER, "invalid parameter"},
      {ERROR_INVALID_NAME, "invalid name"},
      {ERROR_BUSY, "busy"},
      {ERROR_TOO_MANY_POSTS, "too many posts"},
      {ERROR_OPERATION_ABORTED, "aborted"},
      {ERROR_DEVICE_NOT_CONNECTED, "device not connected"},
      {ERROR_NOT_FOUND, "not found"},
      {ERROR_INVALID_WINDOW_HANDLE, "no such window"},
      {ERROR_INVALID_INDEX, "invalid index"},
      {ERROR_TIMEOUT, "timed out"},
      {ERROR_NOT_ENOUGH_QUOTA, "the receiver's queue is full"},
  };
  // For example, code 87 gives "invalid parameter (error 87)", and a code not in the table, such
  // as 1234, gives "error 1234".
  auto it = kWords.find(code);
  std::string number = "error " + std::to_string(code);
  return it == kWords.end() ? number : std::string(it->second) + " (" + number + ")";
}

LRESULT send_and_wait(HWND hwnd, UINT msg, WPARAM w, LPARAM l, uint32_t timeout_ms) {
  DWORD_PTR result = 0;
  // A timeout of 0 is passed on as the largest possible wait. SMTO_ABORTIFHUNG makes the call
  // return at once if the receiver is hung.
  const UINT wait = timeout_ms == 0 ? 0xFFFFFFFFu : timeout_ms;
  if (SendMessageTimeoutA(hwnd, msg, w, l, SMTO_ABORTIFHUNG, wait, &result))
    return static_cast<LRESULT>(result);
  // A zero return from SendMessageTimeoutA leaves the reason in GetLastError. The timeout message
  // quotes the caller's timeout_ms, not the value passed on.
  switch (DWORD error = GetLastError()) {
    case ERROR_TIMEOUT:
      throw Failure{"no answer within " + std::to_string(timeout_ms) +
                    " ms: the receiver is busy, stopped or hung (see --timeout)"};
    case ERROR_INVALID_WINDOW_HANDLE:
      throw Failure{"the window went away before it answered"};
    default:
      throw Failure{"the send failed: " + error_words(error)};
  }
}

namespace {

// The windows a query lists, page after page. With what, a failure is said and ends
// vzctl; without, it lists nothing more (the parent has gone meanwhile).
std::vector<vz::proto::WindowRecord> listed(vz::proto::ListWindows req,
                                            const char* what = nullptr) {
  std::vector<vz::proto::WindowRecord> all;
  // Each page's windows are appended, and a nonzero more_after becomes the next request's after
  // cursor. 0 ends the listing. Without what, a failed call stops the listing and keeps the
  // windows already gathered.
  for (;;) {
    vz::proto::WindowList page;
    if (what)
      page = ask(req, what);
    else if (station().call(req, page) != 0)
      break;
    for (auto& w : page.windows) all.push_back(std::move(w));
    if (!page.more_after) break;
    req.after = page.more_after;
  }
  return all;
}

}  // namespace

std::vector<vz::proto::WindowRecord> all_windows() {
  vz::proto::ListWindows tops;
  tops.desktop = vz::proto::kAllDesktops;
  std::vector<vz::proto::WindowRecord> all;
  // A failure listing the top-level windows ends vzctl. A failure listing the windows below one of
  // them only cuts that one short.
  for (auto& top : listed(tops, "listing the windows")) {
    all.push_back(top);
    vz::proto::ListWindows below;
    below.parent = top.hwnd;
    // The windows below each top-level window follow it directly in the result.
    for (auto& k : listed(below)) all.push_back(std::move(k));
  }
  return all;
}

HWND live_window(uint32_t handle) {
  // Called only for its check, so a missing station fails with that message before the handle is
  // looked at.
  station();
  // The 32-bit handle is widened into a pointer-sized HWND.
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
  if (!IsWindow(hwnd)) throw Failure{"no window " + hex_number(handle)};
  return hwnd;
}

}  // namespace vzctl
