// Track bars and page controls.
#pragma once

#include <vector>

#include "forms/controls.h"

namespace vz::forms {

enum TTickStyle { tsNone, tsAuto, tsManual };
enum TTrackBarOrientation { trHorizontal, trVertical };

// "msctls_trackbar32". The position always lies in [Min, Max]; OnChange comes only when
// the position really changed, whether code or a user moved it.
class TTrackBar : public TWinControl {
 public:
  TTrackBar(TComponent* AOwner, TWinControl* AParent,
            TTrackBarOrientation orientation = trHorizontal);

  int Min() const;
  int Max() const;
  int Position() const;
  int PageSize() const;
  int LineSize() const;
  int Frequency() const { return FFrequency; }
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetMin(int value);
  void SetMax(int value);
  void SetRange(int min, int max);
  // Clamped to the range.
  void SetPosition(int value);
  void SetPageSize(int value);
  void SetLineSize(int value);
  void SetFrequency(int value);
  // tsNone hides the tick marks.
  void SetTickStyle(TTickStyle style);

  TNotifyEvent OnChange;

 protected:
  bool Notification(UINT msg, WPARAM wParam) override;

 private:
  // Raises OnChange when the window's position differs from the last one seen.
  void Changed();
  int FLastPosition = 0;
  int FFrequency = 1;
  TTickStyle FTickStyle = tsAuto;
};

class TPageControl;

// A page of a page control: a child window shown while its page is active.
class TTabSheet : public TWinControl {
  friend class TPageControl;

 public:
  TTabSheet(TComponent* AOwner, TPageControl* APageControl);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return FPageControl; }
  int PageIndex() const;

 private:
  TPageControl* FPageControl;
};

// Pages with tabs. Only the active page is visible. A user (a WM_KEYDOWN of VK_LEFT or
// VK_RIGHT sent to the page control) moves over disabled pages; code may select any page.
// OnChange follows every change of the active page, from code or from a user. The window
// also answers TCM_GETCURSEL, TCM_SETCURSEL and TCM_GETITEMCOUNT.
class TPageControl : public TWinControl {
 public:
  TPageControl(TComponent* AOwner, TWinControl* AParent);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet* Pages(int index) const { return FPages.at(static_cast<size_t>(index)); }
  TTabSheet* ActivePage() const;
  int ActivePageIndex() const { return FActive; }
  void SetActivePage(TTabSheet* page);
  // -1 shows no page.
  void SetActivePageIndex(int index);

  TNotifyEvent OnChange;

  void Dispatch(TMessage& m) override;

 private:
  friend class TTabSheet;
  void AddPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void ShowActive();
  // The next enabled page from the active one in a direction, or the active one.
  int NextEnabled(int step) const;

  std::vector<TTabSheet*> FPages;
  int FActive = -1;
};

}  // namespace vz::forms
