/*
 * Keeps one notification-area icon in step with its properties: each setter stores its value and
 * calls Update, which deletes, adds or modifies the icon by FVisible and FShown. The shell sends
 * the icon's messages to a hidden utility window, whose handler Callback turns the mouse code in
 * lParam into the mouse and click events. Act then compares the action with RestoreOn and
 * PopupMenuOn to restore the application or open the menu.
 */
#include "forms/trayicon.h"

#include <cstring>

#include "forms/forms.h"
#include "shellapi.h"

namespace vz::forms {

TTrayIcon::TTrayIcon(TComponent* AOwner)
    : TComponent(AOwner), FWindow(new TWinControl(nullptr, nullptr, UtilWindowParams())) {
  FWindow->SetMessageHandler(CallbackMessage(), [this](TMessage& m) { Callback(m); });
}

TTrayIcon::~TTrayIcon() {
  // Hiding first removes the icon while the window it is registered under still exists.
  FVisible = false;
  Update();
  FWindow->Free();
}

void TTrayIcon::SetVisible(bool visible) {
  FVisible = visible;
  Update();
}

void TTrayIcon::SetIcons(TImageList* icons) {
  FIcons = icons;
  Update();
}

void TTrayIcon::SetIconIndex(int index) {
  FIconIndex = index;
  Update();
}

void TTrayIcon::SetHint(const std::string& hint) {
  FHint = hint;
  Update();
}

void TTrayIcon::Update() {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = FWindow->Handle();
  data.uID = IconId();
  if (!FVisible) {
    if (FShown) Shell_NotifyIconA(NIM_DELETE, &data);
    FShown = false;
    return;
  }
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = CallbackMessage();
  data.hIcon = FIcons ? FIcons->Icon(FIconIndex) : nullptr;
  // Copying one byte less than the field keeps its last byte zero from data{}, so a long hint is
  // cut but stays terminated.
  std::strncpy(data.szTip, FHint.c_str(), sizeof data.szTip - 1);
  // FShown is true only when the shell accepted the icon; a failed NIM_ADD leaves it false so the
  // next Update adds again.
  if (FShown) {
    Shell_NotifyIconA(NIM_MODIFY, &data);
  } else {
    FShown = Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
  }
}

void TTrayIcon::Minimize() {
  if (Application) {
    Application->Minimize();
    ShowWindow(Application->Handle(), SW_HIDE);
  }
  if (OnMinimize) OnMinimize(this);
}

void TTrayIcon::Restore() {
  if (Application) {
    Application->Restore();
    ShowWindow(Application->Handle(), SW_RESTORE);
    SetForegroundWindow(Application->Handle());
  }
  if (OnRestore) OnRestore(this);
}

void TTrayIcon::Act(TTrayMouseAction happened) {
  if (happened == imNone) return;
  if (RestoreOn == happened) Restore();
  // Both run for one click when RestoreOn and PopupMenuOn are the same action; the menu opens at
  // screen point 0,0 as no cursor position is taken.
  if (PopupMenuOn == happened && PopupMenu) PopupMenu->Popup(0, 0);
}

void TTrayIcon::Callback(TMessage& m) {
  // Every callback is marked handled; codes not listed raise nothing, and coordinates are always
  // passed as 0,0.
  m.Result = 0;
  switch (static_cast<UINT>(m.LParam)) {
    case WM_LBUTTONDOWN:
      if (OnMouseDown) OnMouseDown(this, mbLeft, 0, 0);
      break;
    case WM_RBUTTONDOWN:
      if (OnMouseDown) OnMouseDown(this, mbRight, 0, 0);
      break;
    case WM_LBUTTONUP:
      if (OnMouseUp) OnMouseUp(this, mbLeft, 0, 0);
      if (OnClick) OnClick(this);
      Act(imLeftClickUp);
      break;
    case WM_RBUTTONUP:
      if (OnMouseUp) OnMouseUp(this, mbRight, 0, 0);
      Act(imRightClickUp);
      break;
    case WM_MBUTTONUP:
      if (OnMouseUp) OnMouseUp(this, mbMiddle, 0, 0);
      break;
    case WM_LBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(this);
      Act(imLeftDblClick);
      break;
    case WM_RBUTTONDBLCLK:
      Act(imRightDblClick);
      break;
  }
}

}  // namespace vz::forms
