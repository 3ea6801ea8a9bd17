// TTrayIcon: an icon in the notification area over Shell_NotifyIconA, showing one image
// of an image list. Clicks arrive as the callback message (CallbackMessage(), wParam the
// icon id, lParam the mouse message such as WM_LBUTTONUP) sent or posted to the icon's
// window, WindowHandle(); a test or tool simulates a click that way.
#pragma once

#include <string>

#include "forms/controls.h"
#include "forms/imglist.h"
#include "forms/menus.h"

namespace vz::forms {

// Which click restores the application or opens the menu; imNone: none does.
enum TTrayMouseAction { imNone, imLeftClickUp, imLeftDblClick, imRightClickUp, imRightDblClick };
enum TMouseButton { mbLeft, mbRight, mbMiddle };

class TTrayIcon : public TComponent {
 public:
  explicit TTrayIcon(TComponent* AOwner);
  ~TTrayIcon() override;

  static constexpr UINT CallbackMessage() { return WM_USER + 1; }
  static constexpr UINT IconId() { return 1; }
  HWND WindowHandle() const { return FWindow->Handle(); }

  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  TImageList* Icons() const { return FIcons; }
  void SetIcons(TImageList* icons);
  int IconIndex() const { return FIconIndex; }
  // Shows that image in the tray at once.
  void SetIconIndex(int index);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& hint);

  TTrayMouseAction RestoreOn = imLeftDblClick;
  TTrayMouseAction PopupMenuOn = imRightClickUp;
  TPopupMenu* PopupMenu = nullptr;

  // Minimizes the application, hides its window, then raises OnMinimize.
  void Minimize();
  // Restores and shows the application window, makes it the foreground window, then
  // raises OnRestore.
  void Restore();

  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  std::function<void(TObject* Sender, TMouseButton Button, int X, int Y)> OnMouseDown;
  std::function<void(TObject* Sender, TMouseButton Button, int X, int Y)> OnMouseUp;

 private:
  void Update();
  void Callback(TMessage& m);
  void Act(TTrayMouseAction happened);

  TWinControl* FWindow;
  bool FVisible = false;
  bool FShown = false;  // the icon is in the tray
  TImageList* FIcons = nullptr;
  int FIconIndex = 0;
  std::string FHint;
};

}  // namespace vz::forms
