// Pop-up menus. Nothing is drawn: a menu is its items, each with a caption, a command
// number and OnClick. A WM_COMMAND with an item's command (lParam 0) sent to any
// framework window of the process clicks it. Popup opens the menu as the platform's
// popup menu (TrackPopupMenu), which any process can list and pick from (vzctl menu).
#pragma once

#include <string>
#include <vector>

#include "forms/classes.h"

namespace vz::forms {

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  std::string Caption;  // "-" makes a separator
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
  TNotifyEvent OnClick;

  bool IsLine() const { return Caption == "-"; }
  WORD Command() const { return FCommand; }
  // OnClick, when the item is enabled and not a separator.
  virtual void Click();

  // Sub-items, in order; each stays owned by the component that created it.
  void Add(TMenuItem* item);
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  TMenuItem* Parent() const { return FParent; }

  static TMenuItem* FindByCommand(WORD command);

 private:
  WORD FCommand;
  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
};

class TWinControl;

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  TMenuItem* Items() const { return FItems; }
  bool AutoPopup = true;
  TNotifyEvent OnPopup;

  // Opens the menu at a screen point: raises OnPopup, then shows the visible items
  // until one is picked (its OnClick runs from the message loop afterwards) or the menu
  // is dismissed.
  virtual void Popup(int X, int Y);
  POINT PopupPoint() const { return FPopupPoint; }

 private:
  TMenuItem* FItems;
  POINT FPopupPoint{0, 0};
  TWinControl* FWindow = nullptr;  // the menu's owner, which the pick's WM_COMMAND reaches
};

}  // namespace vz::forms
