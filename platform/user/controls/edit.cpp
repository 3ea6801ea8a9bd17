// "Edit": one-line fields and multi-line memos. The text lives here (a memo can grow
// past what a title holds) and is mirrored into the station's title for tools.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "user/controls/controls.h"
#include "user/controls/notify.h"
#include "user/controls/state_table.h"
#include "winuser_controls.h"

namespace vz::controls {

namespace {

// set_sel and replace_sel keep sel_start <= sel_end <= text.size(); WM_SETTEXT puts both at 0.
// limit counts bytes and is applied only by replace_sel.
struct EditState {
  std::string text;
  size_t sel_start = 0;
  size_t sel_end = 0;
  size_t limit = 0;  // 0: no limit
};

StateTable<EditState>& edit_states() {
  static auto* t = new StateTable<EditState>;
  return *t;
}

// The station keeps titles up to this size; a longer memo keeps only its start there.
constexpr size_t kMirrorMax = 65535;

void mirror(HWND hwnd, const std::string& text) {
  // For example, a 70000-byte memo puts its first 65535 bytes into the title, while WM_GETTEXT
  // still returns all 70000 from here.
  std::string shown = text.size() > kMirrorMax ? text.substr(0, kMirrorMax) : text;
  DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

bool multiline(HWND hwnd) {
  return style_of(hwnd) & ES_MULTILINE;
}

// Start offsets of the lines; lines end at "\r\n" in a memo, a field has one line.
std::vector<size_t> line_starts(const std::string& text, bool multi) {
  std::vector<size_t> starts{0};
  if (!multi) return starts;
  for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
    starts.push_back(p + 2);
  return starts;
}

size_t line_end(const std::string& text, const std::vector<size_t>& starts, size_t line) {
  return line + 1 < starts.size() ? starts[line + 1] - 2 : text.size();
}

size_t line_of(const std::vector<size_t>& starts, size_t offset) {
  auto it = std::upper_bound(starts.begin(), starts.end(), offset);
  return static_cast<size_t>(it - starts.begin()) - 1;
}

void set_sel(EditState& s, LONG_PTR start, LONG_PTR end) {
  const size_t n = s.text.size();
  if (start < 0) {  // -1 drops the selection, keeping the caret
    s.sel_start = s.sel_end;
    return;
  }
  // Offsets past the end are clamped and a reversed pair is swapped: (9, 2) on a 5-byte text
  // selects 2..5.
  size_t a = std::min(static_cast<size_t>(start), n);
  size_t b = end < 0 ? n : std::min(static_cast<size_t>(end), n);
  s.sel_start = std::min(a, b);
  s.sel_end = std::max(a, b);
}

void replace_sel(HWND hwnd, EditState& s, const std::string& with) {
  std::string insert = with;
  // The inserted text is cut to what fits once the selection is gone. With limit 10, 8 bytes of
  // text and 2 selected, 4 bytes fit. std::min keeps the room at zero when the text is already
  // past the limit.
  if (s.limit && s.text.size() - (s.sel_end - s.sel_start) + insert.size() > s.limit)
    insert.resize(s.limit - std::min(s.limit, s.text.size() - (s.sel_end - s.sel_start)));
  s.text.replace(s.sel_start, s.sel_end - s.sel_start, insert);
  // The caret lands after the inserted text, with nothing selected.
  s.sel_start = s.sel_end = s.sel_start + insert.size();
  mirror(hwnd, s.text);
}

// EM_GETSEL and EM_GETLINE carry pointers that travel to no other thread or process,
// so only a caller on the control's own thread gets them filled.
bool own_caller() {
  return !InSendMessage();
}

LRESULT get_line(const EditState& s, bool multi, WPARAM line, LPARAM buffer) {
  auto starts = line_starts(s.text, multi);
  if (!buffer || !own_caller() || line >= starts.size()) return 0;
  WORD max = 0;
  // The first WORD of the buffer gives its capacity. The line is copied over it and cut to that
  // size.
  std::memcpy(&max, reinterpret_cast<void*>(buffer), sizeof max);
  size_t from = starts[line];
  size_t n = std::min<size_t>(line_end(s.text, starts, line) - from, max);
  std::memcpy(reinterpret_cast<void*>(buffer), s.text.data() + from, n);  // no NUL, as documented
  return static_cast<LRESULT>(n);
}

}  // namespace

LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // A missing creation name starts the control empty.
      edit_states().get(hwnd)->text = cs && cs->lpszName ? cs->lpszName : "";
      return TRUE;
    }
    case WM_NCDESTROY:
      edit_states().drop(hwnd);
      return 0;
    case WM_SETTEXT: {
      auto s = edit_states().get(hwnd);
      s->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // New text collapses the selection to the start. Unlike the combo box, a text set by message
      // still tells the parent EN_CHANGE.
      s->sel_start = s->sel_end = 0;
      mirror(hwnd, s->text);
      notify_parent(hwnd, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT:
      return copy_out(edit_states().get(hwnd)->text, lParam, wParam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(edit_states().get(hwnd)->text.size());
    case EM_GETSEL: {
      auto s = edit_states().get(hwnd);
      if (wParam && own_caller())
        *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(s->sel_start);
      if (lParam && own_caller())
        *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(s->sel_end);
      // Each end is packed into 16 bits, so offsets past 65535 read as 65535 in the return value;
      // the DWORD out-pointers carry the full values.
      return MAKELONG(std::min<size_t>(s->sel_start, 0xFFFF), std::min<size_t>(s->sel_end, 0xFFFF));
    }
    case EM_SETSEL:
      set_sel(*edit_states().get(hwnd), static_cast<LONG_PTR>(static_cast<int32_t>(wParam)),
              static_cast<LONG_PTR>(static_cast<int32_t>(lParam)));
      return 0;
    case EM_REPLACESEL: {
      auto s = edit_states().get(hwnd);
      replace_sel(hwnd, *s, lParam ? reinterpret_cast<const char*>(lParam) : "");
      notify_parent(hwnd, EN_CHANGE);
      return 0;
    }
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(
          line_starts(edit_states().get(hwnd)->text, multiline(hwnd)).size());
    case EM_LINEINDEX: {
      auto s = edit_states().get(hwnd);
      auto starts = line_starts(s->text, multiline(hwnd));
      int32_t line = static_cast<int32_t>(wParam);
      // A negative line number means the line holding sel_start.
      if (line < 0) return static_cast<LRESULT>(starts[line_of(starts, s->sel_start)]);
      return static_cast<size_t>(line) < starts.size()
                 ? static_cast<LRESULT>(starts[static_cast<size_t>(line)])
                 : -1;
    }
    case EM_LINELENGTH: {
      auto s = edit_states().get(hwnd);
      auto starts = line_starts(s->text, multiline(hwnd));
      int32_t at = static_cast<int32_t>(wParam);
      // A negative offset measures the line holding sel_start; other offsets are clamped to the
      // text length.
      size_t offset = at < 0 ? s->sel_start : std::min(static_cast<size_t>(at), s->text.size());
      size_t line = line_of(starts, offset);
      return static_cast<LRESULT>(line_end(s->text, starts, line) - starts[line]);
    }
    case EM_GETLINE:
      return get_line(*edit_states().get(hwnd), multiline(hwnd), wParam, lParam);
    case EM_LIMITTEXT:
      // wParam 0 removes the limit. A lower limit does not cut text already there.
      edit_states().get(hwnd)->limit = wParam;
      return 0;
    case WM_CHAR: {
      if (!accepts_input(hwnd) || (style_of(hwnd) & ES_READONLY)) return 0;
      auto s = edit_states().get(hwnd);
      if (wParam == '\b') {
        // Backspace with no selection first selects the byte before the caret, so replace_sel
        // deletes it.
        if (s->sel_start == s->sel_end && s->sel_start > 0) --s->sel_start;
        replace_sel(hwnd, *s, "");
      } else if (wParam == '\r') {
        // A one-line field ignores Enter; a memo inserts "\r\n", the break line_starts splits on.
        if (!multiline(hwnd)) return 0;
        replace_sel(hwnd, *s, "\r\n");
      } else if (wParam >= 0x20 && wParam < 0x100) {
        replace_sel(hwnd, *s, std::string(1, static_cast<char>(wParam)));
      } else {
        return 0;
      }
      notify_parent(hwnd, EN_CHANGE);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace vz::controls
