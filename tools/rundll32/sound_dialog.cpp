/*
 * Builds the Sound dialog from plain windows: a "#32770" sheet, one "#32770" page within it,
 * device combo boxes when the page shown is the audio page, and OK and Cancel. create must come
 * before run; the static dialog_proc reaches the instance through g_dialog and hands clicks to
 * on_button, which records the choices on OK, destroys the sheet and posts the quit that ends
 * run's loop.
 */
#include "sound_dialog.h"

#include "winuser_controls.h"

namespace vz::rundll32 {

namespace {

SoundDialog* g_dialog = nullptr;  // one dialog per process

constexpr const char* kMidiSynth = "Microsoft GS Wavetable SW Synth";

HWND make(const char* cls, const char* text, DWORD style, HWND parent, int id) {
  // Every window starts at 0,0 with size 80 by 20, and the id travels in the menu argument, as
  // child windows require.
  return CreateWindowExA(0, cls, text, style, 0, 0, 80, 20, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

int selection(HWND page, int id) {
  // CB_GETCURSEL gives -1 when nothing is selected, which record_defaults takes as leaving that
  // direction alone.
  return static_cast<int>(SendMessageA(GetDlgItem(page, id), CB_GETCURSEL, 0, 0));
}

}  // namespace

SoundDialog::SoundDialog(const SoundPanelRequest& request, PanelPages panel, SoundChoices choices)
    : request_(request), panel_(std::move(panel)), choices_(std::move(choices)) {}

HWND SoundDialog::add_combo(int id, const std::vector<std::string>& items, int current) {
  HWND combo =
      make("ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, page_, id);
  for (const std::string& item : items)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  // A current of -1 clears the selection.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(current), 0);
  return combo;
}

bool SoundDialog::create(int show) {
  // Set before any window exists, so that the procedure can reach this dialog from the start.
  g_dialog = this;
  sheet_ = make("#32770", panel_.title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, nullptr, 0);
  if (!sheet_) return false;
  SetWindowLongA(sheet_, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(dialog_proc));
  const int page = shown_page(panel_, request_.page);
  page_ = make("#32770", panel_.pages[static_cast<size_t>(page)].c_str(), WS_CHILD | WS_VISIBLE,
               sheet_, 0);
  if (!page_) return false;
  // The device boxes are on the audio page only.
  audio_ = page == panel_.audio_page;
  if (audio_) {
    add_combo(kPlaybackCombo, choices_.playback, choices_.playback_current);
    add_combo(kRecordingCombo, choices_.recording, choices_.recording_current);
    // The MIDI box lists one synthesizer, and it is left out when "/two-combos" is given.
    if (!request_.two_combos) add_combo(kMidiCombo, {kMidiSynth}, 0);
  }
  make("Button", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, sheet_, IDOK);
  make("Button", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, sheet_, IDCANCEL);
  ShowWindow(sheet_, show);
  return true;
}

int SoundDialog::run() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // Ends after PostQuitMessage in on_button; the exit code is 0 in every case.
  return 0;
}

void SoundDialog::on_button(int id) {
  if (id != IDOK && id != IDCANCEL) return;
  // Choices are recorded only for OK on the audio page; Cancel, or any other page, records
  // nothing.
  if (id == IDOK && audio_)
    record_defaults(choices_, selection(page_, kPlaybackCombo), selection(page_, kRecordingCombo));
  DestroyWindow(sheet_);
  sheet_ = nullptr;
  PostQuitMessage(0);
}

INT_PTR CALLBACK SoundDialog::dialog_proc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  // Only button clicks are handled; the control's id comes in the low word.
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || !g_dialog) return FALSE;
  g_dialog->on_button(LOWORD(wParam));
  return TRUE;
}

}  // namespace vz::rundll32
