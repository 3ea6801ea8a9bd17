/*
 * Wraps the common-controls trackbar; range, position and step sizes live in the window and are
 * read back with messages each time. FLastPosition remembers the position OnChange last reported,
 * and Changed compares the control's present position with it, so setters and scroll notifications
 * alike raise OnChange only when the thumb has really moved, as when a narrower range clamps it.
 */
#include "commctrl.h"
#include "forms/comctrls.h"

namespace vz::forms {

TTrackBar::TTrackBar(TComponent* AOwner, TWinControl* AParent, TTrackBarOrientation orientation)
    : TWinControl(AOwner, AParent,
                  ChildParams(TRACKBAR_CLASSA, AParent,
                              TBS_AUTOTICKS | WS_TABSTOP |
                                  (orientation == trVertical ? TBS_VERT : TBS_HORZ))) {
  // Seeded with the starting position, so a setter that leaves the thumb where it is raises
  // nothing.
  FLastPosition = Position();
}

int TTrackBar::Min() const {
  return static_cast<int>(SendMessageA(Handle(), TBM_GETRANGEMIN, 0, 0));
}
int TTrackBar::Max() const {
  return static_cast<int>(SendMessageA(Handle(), TBM_GETRANGEMAX, 0, 0));
}
int TTrackBar::Position() const {
  return static_cast<int>(SendMessageA(Handle(), TBM_GETPOS, 0, 0));
}
int TTrackBar::PageSize() const {
  return static_cast<int>(SendMessageA(Handle(), TBM_GETPAGESIZE, 0, 0));
}
int TTrackBar::LineSize() const {
  return static_cast<int>(SendMessageA(Handle(), TBM_GETLINESIZE, 0, 0));
}

void TTrackBar::SetMin(int value) {
  SendMessageA(Handle(), TBM_SETRANGEMIN, TRUE, value);
  Changed();
}

void TTrackBar::SetMax(int value) {
  SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, value);
  Changed();
}

void TTrackBar::SetRange(int min, int max) {
  // FALSE skips the redraw for the first half; the second message redraws once for both.
  SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, min);
  SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, max);
  Changed();
}

void TTrackBar::SetPosition(int value) {
  SendMessageA(Handle(), TBM_SETPOS, TRUE, value);
  Changed();
}

void TTrackBar::SetPageSize(int value) {
  // Page and line sizes never move the thumb, so Changed is not called.
  SendMessageA(Handle(), TBM_SETPAGESIZE, 0, value);
}
void TTrackBar::SetLineSize(int value) {
  SendMessageA(Handle(), TBM_SETLINESIZE, 0, value);
}

void TTrackBar::SetFrequency(int value) {
  FFrequency = value;
  SendMessageA(Handle(), TBM_SETTICFREQ, static_cast<WPARAM>(value), 0);
}

void TTrackBar::SetTickStyle(TTickStyle style) {
  FTickStyle = style;
  // Both tick bits are cleared first; tsNone and tsAuto set one of them, any other style leaves
  // neither.
  LONG_PTR s =
      GetWindowLongA(Handle(), GWL_STYLE) & ~static_cast<LONG_PTR>(TBS_NOTICKS | TBS_AUTOTICKS);
  if (style == tsNone) s |= TBS_NOTICKS;
  if (style == tsAuto) s |= TBS_AUTOTICKS;
  SetWindowLongA(Handle(), GWL_STYLE, s);
}

void TTrackBar::Changed() {
  int now = Position();
  if (now == FLastPosition) return;
  FLastPosition = now;
  if (OnChange) OnChange(this);
}

bool TTrackBar::Notification(UINT msg, WPARAM) {
  // Both orientations' scroll messages are handled alike; the position is read back rather than
  // taken from wParam.
  if (msg != WM_HSCROLL && msg != WM_VSCROLL) return false;
  Changed();
  return true;
}

}  // namespace vz::forms
