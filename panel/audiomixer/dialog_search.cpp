/*
 * Searches the calling thread's desktop for the Sound dialog and acts on it through simulated
 * input. SearchRound passes one SearchState to every callback through LPARAM. VisitTopLevel
 * filters dialog-class windows: in close mode it cancels each one. Otherwise it keeps only those
 * of the started process and lets HandleDialog gather controls in two child enumerations. A
 * qualifying dialog is read then cancelled, or set then confirmed, and enumeration stops.
 */
#include "dialog_search.h"

#include <cstring>

#include "commctrl.h"

namespace vz::panel {

namespace {

// The button messages carry lParam 0, a click at the client area's top-left corner.
constexpr WPARAM kMkLButton = 0x0001;  // MK_LBUTTON
// Key-message lParams of the arrow keys: repeat 1, their scan codes, extended key;
// the key-up ones with the previous-state and transition bits.
constexpr LPARAM kUpKeyDown = 0x01480001;
constexpr LPARAM kUpKeyUp = static_cast<LPARAM>(0xC1480001u);
constexpr LPARAM kDownKeyDown = 0x01500001;
constexpr LPARAM kDownKeyUp = static_cast<LPARAM>(0xC1500001u);

// A class name of 260 characters or more comes back truncated and never matches.
bool HasClass(HWND hwnd, const char* className) {
  char buffer[260];
  const int n = GetClassNameA(hwnd, buffer, sizeof buffer);
  return n > 0 && std::strcmp(buffer, className) == 0;
}

// Always returns TRUE, so every descendant with the Cancel id is pressed.
BOOL CALLBACK PressCancel(HWND hwnd, LPARAM) {
  if (HasClass(hwnd, "Button") && GetDlgCtrlID(hwnd) == kCancelButton) PressButton(hwnd);
  return TRUE;
}

// A second combo with the same id overwrites the slot and raises comboCount past 3, so that dialog
// is rejected.
BOOL CALLBACK NoteCombo(HWND hwnd, LPARAM lParam) {
  auto& s = *reinterpret_cast<SearchState*>(lParam);
  if (!HasClass(hwnd, "ComboBox")) return TRUE;
  HWND* slot = nullptr;
  switch (GetDlgCtrlID(hwnd)) {
    case kPlaybackCombo:
      slot = &s.playbackCombo;
      break;
    case kRecordingCombo:
      slot = &s.recordingCombo;
      break;
    case kMidiCombo:
      slot = &s.midiCombo;
      break;
    default:
      return TRUE;
  }
  *slot = hwnd;
  ++s.comboCount;
  return TRUE;
}

// The combo boxes count only inside a page: a dialog within the dialog.
BOOL CALLBACK NoteCombosOfPage(HWND hwnd, LPARAM lParam) {
  // Combo boxes placed directly on the outer dialog are never noted; only a child dialog's
  // children are examined.
  if (HasClass(hwnd, "#32770")) EnumChildWindows(hwnd, NoteCombo, lParam);
  return TRUE;
}

BOOL CALLBACK NoteButton(HWND hwnd, LPARAM lParam) {
  auto& s = *reinterpret_cast<SearchState*>(lParam);
  if (!HasClass(hwnd, "Button")) return TRUE;
  // EnumChildWindows reaches descendants too, so an id 1 or 2 button inside a page is counted and
  // can push buttonCount above 2.
  switch (GetDlgCtrlID(hwnd)) {
    case kOkButton:
      s.okButton = hwnd;
      break;
    case kCancelButton:
      s.cancelButton = hwnd;
      break;
    default:
      return TRUE;
  }
  ++s.buttonCount;
  return TRUE;
}

int CurrentSelection(HWND combo) {
  return static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
}

// The dialog qualifies with exactly the three combo boxes and the two buttons.
bool HandleDialog(HWND dialog, SearchState& s) {
  // The same state is reused for every candidate dialog and every round, so results from an
  // earlier candidate must not carry over.
  s.playbackCombo = s.recordingCombo = s.midiCombo = s.okButton = s.cancelButton = nullptr;
  s.comboCount = s.buttonCount = 0;
  const auto state = reinterpret_cast<LPARAM>(&s);
  EnumChildWindows(dialog, NoteCombosOfPage, state);
  EnumChildWindows(dialog, NoteButton, state);
  if (s.comboCount != 3 || s.buttonCount != 2 || !s.playbackCombo || !s.recordingCombo ||
      !s.midiCombo || !s.okButton || !s.cancelButton)
    return false;
  if (s.setMode) {
    SelectComboIndex(s.playbackCombo, s.outDev);
    SelectComboIndex(s.recordingCombo, s.inDev);
    // The MIDI combo is put through the same key sequence at its own current index, leaving its
    // choice unchanged.
    s.midiSelection = CurrentSelection(s.midiCombo);
    SelectComboIndex(s.midiCombo, s.midiSelection);
    PressButton(s.okButton);
  } else {
    // CB_GETCURSEL returns CB_ERR (-1) when a combo has nothing selected, so -1 can be reported.
    s.outDev = CurrentSelection(s.playbackCombo);
    s.inDev = CurrentSelection(s.recordingCombo);
    PressButton(s.cancelButton);
  }
  return true;
}

BOOL CALLBACK VisitTopLevel(HWND hwnd, LPARAM lParam) {
  auto& s = *reinterpret_cast<SearchState*>(lParam);
  if (!HasClass(hwnd, "#32770")) return TRUE;
  // Close mode ignores the process id and visits every dialog-class window.
  if (s.closeMode) {
    EnumChildWindows(hwnd, PressCancel, 0);
    return TRUE;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  // Dialogs of other processes are passed over, as are ones lacking the expected controls.
  if (pid != s.processId || !HandleDialog(hwnd, s)) return TRUE;
  s.found = true;
  // Returning FALSE ends EnumWindows after the first handled dialog.
  return FALSE;
}

}  // namespace

void SelectComboIndex(HWND combo, int index) {
  // Up then down comes before CB_SETCURSEL; an index of -1 makes CB_SETCURSEL clear the selection.
  SendMessageA(combo, WM_KEYDOWN, VK_UP, kUpKeyDown);
  SendMessageA(combo, WM_KEYUP, VK_UP, kUpKeyUp);
  SendMessageA(combo, WM_KEYDOWN, VK_DOWN, kDownKeyDown);
  SendMessageA(combo, WM_KEYUP, VK_DOWN, kDownKeyUp);
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(combo, WM_KILLFOCUS, 0, 0);
}

void PressButton(HWND button) {
  SendMessageA(button, WM_LBUTTONDOWN, kMkLButton, 0);
  SendMessageA(button, WM_LBUTTONUP, 0, 0);
  SendMessageA(button, WM_KILLFOCUS, 0, 0);
}

bool SearchRound(SearchState& state) {
  // Cleared each round, so only this round's enumeration can report a find.
  state.found = false;
  EnumWindows(VisitTopLevel, reinterpret_cast<LPARAM>(&state));
  return state.found;
}

}  // namespace vz::panel
