// TTimer: OnTimer every Interval milliseconds while Enabled, on the thread that made it.
// Stopping and starting it (or changing Interval) begins a full interval anew.
#pragma once

#include "forms/controls.h"

namespace vz::forms {

class TTimer : public TComponent {
 public:
  // Enabled with an interval of 1000 ms, like a timer dropped on a form.
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  UINT Interval() const { return FInterval; }
  void SetInterval(UINT interval);
  // Stops and starts: the next OnTimer comes a full interval from now.
  void Restart();

  TNotifyEvent OnTimer;

 protected:
  virtual void Timer();

 private:
  void UpdateTimer();

  TWinControl* FWindow;  // a hidden window the timer messages come to
  bool FEnabled = true;
  UINT FInterval = 1000;
};

}  // namespace vz::forms
