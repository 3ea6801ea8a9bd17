// The default window procedure: titles live in the station, so every process sees them.
#include <algorithm>
#include <cstring>

#include "client/process_state.h"
#include "client/thread_queue.h"
#include "winbase.h"
#include "winuser.h"

using vz::client::handle_value;
using vz::client::ThreadQueue;
namespace proto = vz::proto;

namespace {

// Asks the station, through the calling thread's queue, for the window's record; returns false and
// leaves out untouched when there is no queue or the call fails.
bool title_of(HWND hwnd, std::string& out) {
  ThreadQueue* q = ThreadQueue::current();
  proto::WindowRecord rec;
  if (!q || q->call(proto::WindowInfo{handle_value(hwnd)}, rec) != 0) return false;
  out = std::move(rec.title);
  return true;
}

}  // namespace

extern "C" LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT: {
      ThreadQueue* q = ThreadQueue::current();
      proto::Empty e;
      const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // TRUE only when a queue exists and the station accepted the text; a null lParam sets an
      // empty title.
      return q && q->call(proto::SetWindowText{handle_value(hwnd), text}, e) == 0 ? TRUE : FALSE;
    }
    case WM_GETTEXT: {
      std::string title;
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0 || !title_of(hwnd, title)) return 0;
      // wParam is the buffer size and has already been checked as nonzero, so wParam - 1 cannot
      // wrap; it leaves room for the terminator. A title "Hello" with wParam 3 gives "He" and
      // returns 2.
      size_t n = std::min(title.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(out, title.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::string title;
      return title_of(hwnd, title) ? static_cast<LRESULT>(title.size()) : 0;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
  }
  // Every other message does nothing and returns 0.
  return 0;
}
