/*
 * Runs one Win32 timer on a hidden utility window the TTimer owns, raising OnTimer for each
 * WM_TIMER carrying its id. UpdateTimer is the only place the timer starts: it kills any running
 * one and sets it again only when enabled with a nonzero interval, so every real change to either
 * property restarts the count.
 */
#include "forms/extctrls.h"

namespace vz::forms {

namespace {

constexpr UINT_PTR kTimerId = 1;

}  // namespace

TTimer::TTimer(TComponent* AOwner)
    : TComponent(AOwner), FWindow(new TWinControl(nullptr, nullptr, UtilWindowParams())) {
  FWindow->SetMessageHandler(WM_TIMER, [this](TMessage& m) {
    if (m.WParam == kTimerId) Timer();
  });
  UpdateTimer();
}

TTimer::~TTimer() {
  KillTimer(FWindow->Handle(), kTimerId);
  FWindow->Free();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(UINT interval) {
  if (interval == FInterval) return;
  FInterval = interval;
  UpdateTimer();
}

void TTimer::Restart() {
  // Disabling first kills the timer, so the count starts over even when it was already running.
  SetEnabled(false);
  SetEnabled(true);
}

void TTimer::UpdateTimer() {
  KillTimer(FWindow->Handle(), kTimerId);
  if (FEnabled && FInterval > 0) SetTimer(FWindow->Handle(), kTimerId, FInterval, nullptr);
}

void TTimer::Timer() {
  if (OnTimer) OnTimer(this);
}

}  // namespace vz::forms
