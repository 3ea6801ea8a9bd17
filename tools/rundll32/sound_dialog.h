// The Sound control panel's dialog: a property sheet ("#32770") holding the requested
// page (a child "#32770"; on the audio page the playback, recording and MIDI device
// boxes), and the OK and Cancel buttons. OK records the chosen devices, Cancel leaves
// everything as it was; either ends the dialog.
#pragma once

#include "command.h"
#include "pages.h"
#include "sound_settings.h"
#include "windows.h"

namespace vz::rundll32 {

inline constexpr int kPlaybackCombo = 6662;
inline constexpr int kRecordingCombo = 6663;
inline constexpr int kMidiCombo = 6664;

class SoundDialog {
 public:
  SoundDialog(const SoundPanelRequest& request, PanelPages panel, SoundChoices choices);
  // Makes the dialog and its controls, shown with `show` (a SW_ value).
  bool create(int show);
  // Pumps messages until the dialog ends; returns the process's exit code.
  int run();

 private:
  static INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void on_button(int id);
  HWND add_combo(int id, const std::vector<std::string>& items, int current);

  SoundPanelRequest request_;
  PanelPages panel_;
  SoundChoices choices_;
  bool audio_ = false;  // the audio page is shown
  HWND sheet_ = nullptr;
  HWND page_ = nullptr;
};

}  // namespace vz::rundll32
