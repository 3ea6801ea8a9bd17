/*
 * Keeps a tab control's pages in order, with FActive as the index of the one visible page, or -1
 * when none is active. Sheets add themselves on construction and remove themselves on destruction;
 * the control clears their back pointers if it goes first. Every change that moves the active page
 * runs ShowActive, which shows that page and hides the rest. The control answers the tab messages
 * for current selection and count itself, and the left and right arrows step to the nearest
 * enabled page.
 */
#include <algorithm>

#include "commctrl.h"
#include "forms/comctrls.h"
#include "winuser_controls.h"

namespace vz::forms {

namespace {

TWinControl::TCreateParams sheet_params(TPageControl* pages) {
  // Hidden until its page is made active.
  auto p = ChildParams("TTabSheet", pages, 0);
  p.Style &= ~WS_VISIBLE;
  return p;
}

}  // namespace

TTabSheet::TTabSheet(TComponent* AOwner, TPageControl* APageControl)
    : TWinControl(AOwner, APageControl, sheet_params(APageControl)), FPageControl(APageControl) {
  FPageControl->AddPage(this);
}

TTabSheet::~TTabSheet() {
  if (FPageControl) FPageControl->RemovePage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  const auto& pages = FPageControl->FPages;
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

TPageControl::TPageControl(TComponent* AOwner, TWinControl* AParent)
    : TWinControl(AOwner, AParent, ChildParams("TPageControl", AParent, WS_TABSTOP)) {}

TPageControl::~TPageControl() {
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
}

TTabSheet* TPageControl::ActivePage() const {
  return FActive >= 0 ? FPages[static_cast<size_t>(FActive)] : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  auto it = std::find(FPages.begin(), FPages.end(), page);
  SetActivePageIndex(it == FPages.end() ? -1 : static_cast<int>(it - FPages.begin()));
}

void TPageControl::SetActivePageIndex(int index) {
  // Accepts -1, which hides every page, up to PageCount() - 1; other values are ignored, and
  // setting the present index raises no OnChange.
  if (index < -1 || index >= PageCount()) return;
  if (index == FActive) return;
  FActive = index;
  ShowActive();
  if (OnChange) OnChange(this);
}

void TPageControl::ShowActive() {
  for (int i = 0; i < PageCount(); ++i) Pages(i)->SetVisible(i == FActive);
}

void TPageControl::AddPage(TTabSheet* page) {
  FPages.push_back(page);
  if (FActive < 0) {
    FActive = PageCount() - 1;  // the first page becomes active, as pages are added
    ShowActive();
  }
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(FPages.begin(), FPages.end(), page);
  if (it == FPages.end()) return;
  int index = static_cast<int>(it - FPages.begin());
  FPages.erase(it);
  if (FActive == index) {
    // The page that slides into the removed slot becomes active, or the new last one: with A, B, C
    // and B active, removing B makes C, now index 1, active.
    FActive = PageCount() > 0 ? std::min(index, PageCount() - 1) : -1;
    ShowActive();
  } else if (FActive > index) {
    --FActive;
  }
}

int TPageControl::NextEnabled(int step) const {
  // Walks from the active page in the step's direction, skipping disabled pages; if none is found
  // the active index comes back unchanged, so an arrow at the end does nothing.
  for (int i = FActive + step; i >= 0 && i < PageCount(); i += step)
    if (Pages(i)->Enabled()) return i;
  return FActive;
}

void TPageControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case TCM_GETCURSEL:
      m.Result = FActive;
      return;
    case TCM_GETITEMCOUNT:
      m.Result = PageCount();
      return;
    case TCM_SETCURSEL: {
      int old = FActive;
      SetActivePageIndex(static_cast<int>(m.WParam));
      // TCM_SETCURSEL answers with the previous selection, even when the new index is rejected.
      m.Result = old;
      return;
    }
    case WM_KEYDOWN:
      if ((m.WParam == VK_RIGHT || m.WParam == VK_LEFT) && IsWindowEnabled(Handle()))
        SetActivePageIndex(NextEnabled(m.WParam == VK_RIGHT ? 1 : -1));
      m.Result = 0;
      return;
  }
  TWinControl::Dispatch(m);
}

}  // namespace vz::forms
