// One search round over the top-level windows of the calling thread's desktop for
// the Sound control panel's dialog, and what is done to it once found: its device
// selections read (then Cancel) or set (then OK). In close mode a round only presses
// Cancel on every dialog, to close what an earlier attempt left open.
#pragma once

#include "windows.h"

namespace vz::panel {

// Control ids of the dialog.
inline constexpr int kPlaybackCombo = 6662;
inline constexpr int kRecordingCombo = 6663;
inline constexpr int kMidiCombo = 6664;
inline constexpr int kOkButton = 1;
inline constexpr int kCancelButton = 2;

struct SearchState {
  bool setMode = false;
  int inDev = -1;  // set mode: the index to select; afterwards the index found or set
  int outDev = -1;
  int midiSelection = -1;
  bool closeMode = false;
  DWORD processId = 0;  // the started control panel; only its dialog qualifies
  HWND playbackCombo = nullptr;
  HWND recordingCombo = nullptr;
  HWND midiCombo = nullptr;
  HWND okButton = nullptr;
  HWND cancelButton = nullptr;
  int comboCount = 0;
  int buttonCount = 0;
  bool found = false;
};

// True when the round found (and handled) the dialog.
bool SearchRound(SearchState& state);

// The exact sequences a user's choice and a user's click amount to.
void SelectComboIndex(HWND combo, int index);
void PressButton(HWND button);

}  // namespace vz::panel
