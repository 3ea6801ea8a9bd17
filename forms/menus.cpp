/*
 * Gives each menu item a command number unique in the process and builds native popup menus from a
 * TPopupMenu's items. Constructing a TMenuItem registers it in a shared, locked map under a fresh
 * number, and its destructor takes it out again, so FindByCommand turns the number a native menu
 * reports back into the live item. Popup fills a native menu from the root item's direct children,
 * shows it against a hidden utility window, then destroys the native menu.
 */
#include "forms/menus.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "forms/controls.h"

namespace vz::forms {

namespace {

// Command numbers of the process's menu items. They start high so they are easy to
// tell from the small ids programs give their own commands.
struct Commands {
  std::mutex mu;
  std::map<WORD, TMenuItem*> items;
  WORD next = 0x7000;
};

Commands& commands() {
  // Allocated once and never deleted, so the map stays usable from item destructors that run while
  // static objects are being destroyed.
  static auto* c = new Commands;
  return *c;
}

WORD take_command(TMenuItem* item) {
  auto& c = commands();
  std::lock_guard lock(c.mu);
  while (c.items.count(c.next) || c.next == 0) ++c.next;
  WORD cmd = c.next++;
  c.items[cmd] = item;
  return cmd;
}

}  // namespace

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(take_command(this)) {}

TMenuItem::~TMenuItem() {
  // Unlinking from the parent and orphaning the children leaves no pointer in either direction to
  // this item.
  if (FParent) std::erase(FParent->FItems, this);
  for (TMenuItem* item : FItems) item->FParent = nullptr;
  auto& c = commands();
  std::lock_guard lock(c.mu);
  c.items.erase(FCommand);
}

void TMenuItem::Click() {
  // Separators and disabled items ignore clicks.
  if (Enabled && !IsLine() && OnClick) OnClick(this);
}

void TMenuItem::Add(TMenuItem* item) {
  if (!item || item->FParent == this) return;
  if (item->FParent) std::erase(item->FParent->FItems, item);
  item->FParent = this;
  FItems.push_back(item);
}

TMenuItem* TMenuItem::FindByCommand(WORD command) {
  auto& c = commands();
  std::lock_guard lock(c.mu);
  auto it = c.items.find(command);
  return it == c.items.end() ? nullptr : it->second;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {}

TPopupMenu::~TPopupMenu() {
  if (FWindow) FWindow->Free();
}

void TPopupMenu::Popup(int X, int Y) {
  FPopupPoint = POINT{X, Y};
  if (OnPopup) OnPopup(this);
  HMENU menu = CreatePopupMenu();
  for (int i = 0; i < FItems->Count(); ++i) {
    const TMenuItem* item = FItems->Items(i);
    // Only direct children are added, hidden ones left out; each native entry carries the item's
    // command number for FindByCommand.
    if (!item->Visible) continue;
    UINT flags = item->IsLine() ? MF_SEPARATOR : MF_STRING;
    if (item->Checked) flags |= MF_CHECKED;
    if (!item->Enabled) flags |= MF_GRAYED;
    AppendMenuA(menu, flags, item->Command(), item->IsLine() ? nullptr : item->Caption.c_str());
  }
  if (!FWindow) FWindow = new TWinControl(nullptr, nullptr, UtilWindowParams());
  // Without TPM_RETURNCMD the choice arrives as WM_COMMAND at the utility window, which is created
  // on the first popup and freed by the destructor.
  TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, X, Y, 0, FWindow->Handle(), nullptr);
  DestroyMenu(menu);
}

}  // namespace vz::forms
