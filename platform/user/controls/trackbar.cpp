// "msctls_trackbar32": a position kept inside its range, page and line sizes, tick
// marks. Positions set by message notify nobody; a user's move (keys, or
// TBM_SETPOSNOTIFY as a drag) is reported to the parent as WM_HSCROLL or WM_VSCROLL.
#include <algorithm>
#include <utility>
#include <vector>

#include "commctrl.h"
#include "user/controls/controls.h"
#include "user/controls/notify.h"
#include "user/controls/state_table.h"

namespace vz::controls {

namespace {

struct TrackState {
  LONG min = 0;
  LONG max = 100;
  LONG pos = 0;
  LONG page = 20;
  LONG line = 1;
  LONG freq = 1;
  std::vector<LONG> tics;  // set one by one with TBM_SETTIC

  // When max is below min, the upper bound becomes min, so every value maps to min: with min 10
  // and max 5, any v gives 10.
  LONG clamp(LONG v) const { return std::max(min, std::min(v, std::max(min, max))); }
};

// The table is allocated once and never deleted; each window's state is made on its first message
// and dropped at WM_NCDESTROY.
StateTable<TrackState>& track_states() {
  static auto* t = new StateTable<TrackState>;
  return *t;
}

// Tick marks: both ends, the ones set by hand, and every freq-th position with TBS_AUTOTICKS.
LRESULT tick_count(HWND hwnd, const TrackState& s) {
  DWORD style = style_of(hwnd);
  if (style & TBS_NOTICKS) return 0;
  // Without TBS_AUTOTICKS the count is both ends plus the hand-set tics. With it, the automatic
  // count replaces the hand-set ones: min 0, max 100, freq 10 gives 2 + 99/10 = 11.
  LRESULT n = 2 + static_cast<LRESULT>(s.tics.size());
  if ((style & TBS_AUTOTICKS) && s.freq > 0 && s.max > s.min) n = 2 + (s.max - s.min - 1) / s.freq;
  return n;
}

void user_move(HWND hwnd, TrackState& s, WORD code, LONG to) {
  // A disabled trackbar, or one inside a disabled parent, neither moves nor notifies.
  if (!accepts_input(hwnd)) return;
  // The position is clamped before the notice goes out, so the parent always sees the kept
  // position.
  s.pos = s.clamp(to);
  UINT msg = (style_of(hwnd) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  // Only TB_THUMBPOSITION carries the position, cut to 16 bits in the notice's high word; every
  // other code sends 0. Every move then ends with TB_ENDTRACK.
  WORD shown = code == TB_THUMBPOSITION ? static_cast<WORD>(s.pos) : 0;
  notify_scroll(hwnd, msg, code, shown);
  notify_scroll(hwnd, msg, TB_ENDTRACK, 0);
}

void key_move(HWND hwnd, TrackState& s, WPARAM key) {
  switch (key) {
    case VK_RIGHT:
    case VK_DOWN:
      // Right and Down both step forward by the line size; clamping in user_move stops the step at
      // the end of the range.
      user_move(hwnd, s, TB_LINEDOWN, s.pos + s.line);
      break;
    case VK_LEFT:
    case VK_UP:
      user_move(hwnd, s, TB_LINEUP, s.pos - s.line);
      break;
    case VK_NEXT:
      user_move(hwnd, s, TB_PAGEDOWN, s.pos + s.page);
      break;
    case VK_PRIOR:
      user_move(hwnd, s, TB_PAGEUP, s.pos - s.page);
      break;
    case VK_HOME:
      // Home and End jump to the range ends; when max is below min, End also lands on min after
      // clamping.
      user_move(hwnd, s, TB_TOP, s.min);
      break;
    case VK_END:
      user_move(hwnd, s, TB_BOTTOM, s.max);
      break;
  }
}

}  // namespace

LRESULT CALLBACK trackbar_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Most setters take their value from lParam, cut to a LONG.
  const LONG value = static_cast<LONG>(lParam);
  switch (msg) {
    case WM_NCDESTROY:
      track_states().drop(hwnd);
      return 0;
    case TBM_GETPOS:
      return track_states().get(hwnd)->pos;
    case TBM_GETRANGEMIN:
      return track_states().get(hwnd)->min;
    case TBM_GETRANGEMAX:
      return track_states().get(hwnd)->max;
    case TBM_SETPOS: {
      auto s = track_states().get(hwnd);
      s->pos = s->clamp(value);
      return 0;
    }
    case TBM_SETRANGE: {
      auto s = track_states().get(hwnd);
      // LOWORD and HIWORD are unsigned 16-bit halves, so this message sets only ranges inside
      // 0..65535; other ranges need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
      s->min = LOWORD(lParam);
      s->max = HIWORD(lParam);
      // The position is clamped again so that it stays inside the new range.
      s->pos = s->clamp(s->pos);
      return 0;
    }
    case TBM_SETRANGEMIN: {
      auto s = track_states().get(hwnd);
      s->min = value;
      s->pos = s->clamp(s->pos);
      return 0;
    }
    case TBM_SETRANGEMAX: {
      auto s = track_states().get(hwnd);
      s->max = value;
      s->pos = s->clamp(s->pos);
      return 0;
    }
    case TBM_SETPAGESIZE:
      // Returns the previous page size; the new value is stored as given, zero or negative
      // included.
      return std::exchange(track_states().get(hwnd)->page, value);
    case TBM_GETPAGESIZE:
      return track_states().get(hwnd)->page;
    case TBM_SETLINESIZE:
      return std::exchange(track_states().get(hwnd)->line, value);
    case TBM_GETLINESIZE:
      return track_states().get(hwnd)->line;
    case TBM_SETTICFREQ:
      // A frequency of zero or less turns off the automatic count in tick_count.
      track_states().get(hwnd)->freq = static_cast<LONG>(wParam);
      return 0;
    case TBM_GETNUMTICS: {
      auto s = track_states().get(hwnd);
      return tick_count(hwnd, *s);
    }
    case TBM_SETTIC: {
      auto s = track_states().get(hwnd);
      // A hand-set tic must lie in the current range; duplicates are kept, and a later range
      // change does not remove tics left outside it.
      if (value < s->min || value > s->max) return FALSE;
      s->tics.push_back(value);
      return TRUE;
    }
    case TBM_GETTIC: {
      auto s = track_states().get(hwnd);
      // wParam is unsigned, so a "negative" index is huge and gets -1.
      return wParam < s->tics.size() ? s->tics[wParam] : -1;
    }
    case TBM_CLEARTICS:
      track_states().get(hwnd)->tics.clear();
      return 0;
    case TBM_SETPOSNOTIFY: {
      auto s = track_states().get(hwnd);
      // Goes through user_move like a drag, so it is ignored when the control takes no input and
      // always notifies the parent.
      user_move(hwnd, *s, TB_THUMBPOSITION, value);
      return 0;
    }
    case WM_KEYDOWN: {
      auto s = track_states().get(hwnd);
      key_move(hwnd, *s, wParam);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace vz::controls
