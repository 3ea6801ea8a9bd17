// Shell_NotifyIconA: the tray icons live in the station, so tools see each icon's
// owner window and the image it shows.
#include <cstddef>
#include <cstring>
#include <string>

#include "client/process_state.h"
#include "client/thread_queue.h"
#include "shell/icons.h"
#include "shellapi.h"
#include "winbase.h"
#include "winerror.h"

namespace proto = vz::proto;
using vz::client::handle_value;
using vz::client::ThreadQueue;

namespace {

// The oldest layout ends after szTip; anything shorter is not a tray record.
constexpr DWORD kMinSize = offsetof(NOTIFYICONDATAA, dwState);

std::string tip_of(const NOTIFYICONDATAA& d) {
  return std::string(d.szTip, ::strnlen(d.szTip, sizeof d.szTip));
}

// The icon as the station holds it, so a modify changes only the fields it names.
bool current(ThreadQueue& q, uint32_t owner, uint32_t id, proto::TrayRecord& out) {
  proto::TrayList list;
  if (q.call(proto::ListTray{}, list) != 0) return false;
  for (auto& t : list.icons) {
    if (t.owner == owner && t.id == id) {
      out = std::move(t);
      return true;
    }
  }
  return false;
}

void apply(const NOTIFYICONDATAA& d, proto::TrayRecord& rec) {
  if (d.uFlags & NIF_MESSAGE) rec.callback_msg = d.uCallbackMessage;
  if (d.uFlags & NIF_ICON) {
    rec.icon = reinterpret_cast<uint64_t>(d.hIcon);
    rec.image.clear();
    if (d.hIcon && !vz::shell::icon_description(d.hIcon, rec.image)) rec.image = "(unknown icon)";
  }
  if (d.uFlags & NIF_TIP) rec.tip = tip_of(d);
}

}  // namespace

extern "C" BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
  if (!data || data->cbSize < kMinSize || !data->hWnd || message > NIM_DELETE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadQueue* q = ThreadQueue::current();
  if (!q) return FALSE;
  proto::TrayIcon req;
  req.op = static_cast<uint8_t>(message);
  req.icon.owner = handle_value(data->hWnd);
  req.icon.id = data->uID;
  if (message == NIM_MODIFY && !current(*q, req.icon.owner, req.icon.id, req.icon)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (message != NIM_DELETE) apply(*data, req.icon);
  proto::Empty e;
  if (uint32_t err = q->call(req, e)) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}
