// TFindWindow: the thread that chooses the Windows default sound devices by driving
// the Sound control panel. Per request it makes a desktop of its own, starts the
// control panel's audio page hidden on it, searches for the dialog every 10 ms, reads
// or sets its device selections, ends the control panel and sends the outcome to the
// notify window. Idle, it looks for a request every 100 ms.
#pragma once

#include <atomic>
#include <string>

#include "dialog_search.h"
#include "forms/thread.h"

namespace vz::panel {

class TFindWindow : public forms::TThread {
 public:
  // Runs at once (make it with forms::NewThread), idle, with no notify window.
  TFindWindow() : TThread(false) {}

  // Request and result. The requester writes the request only while FBusy is false
  // and sets FBusy last; the thread writes the result and clears FBusy last.
  std::atomic<bool> FBusy{false};
  HWND FNotifyWnd = nullptr;
  bool FSetMode = false;
  int FInDev = -1;
  int FOutDev = -1;

  // Search rounds the last request took (statistics for benchmarks and tests).
  std::atomic<int> FRoundsTaken{0};

  static constexpr int kMaxSearchRounds = 3000;
  // The rounds a request may take before it fails; tests that expect the failure
  // shorten the wait.
  std::atomic<int> FMaxSearchRounds{kMaxSearchRounds};
  static constexpr unsigned kSearchPauseMs = 10;
  static constexpr unsigned kIdlePollMs = 100;

 protected:
  void Execute() override;

 private:
  bool Stopping() const;
  // One request; true when the dialog was found and handled.
  bool Carry(SearchState& state);
  bool StartControlPanel(const std::string& desktop, PROCESS_INFORMATION& process);
  std::string DesktopName() const;
};

}  // namespace vz::panel
