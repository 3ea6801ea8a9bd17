// A Sound control panel for the automation tests, started as "rundll32.exe": a
// "#32770" dialog holding a page (another "#32770") with the playback, recording and
// MIDI combo boxes, and OK and Cancel. It writes what it was started with and how it was closed to
// the file VZ_FAKE_CPL_LOG; VZ_FAKE_CPL_MODE "two-combos" leaves out the MIDI combo box.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commctrl.h"
#include "windows.h"

namespace {

HWND g_combos[3] = {};

void Log(const std::string& line) {
  if (const char* path = std::getenv("VZ_FAKE_CPL_LOG"))
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
}

int Selection(HWND combo) {
  return combo ? static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)) : -9;
}

INT_PTR CALLBACK DialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == 1) {
    Log("ok " + std::to_string(Selection(g_combos[0])) + " " +
        std::to_string(Selection(g_combos[1])) + " " + std::to_string(Selection(g_combos[2])));
  } else if (LOWORD(wParam) == 2) {
    Log("cancel");
  } else {
    return FALSE;
  }
  PostQuitMessage(0);
  return TRUE;
}

HWND Child(const char* className, const char* text, DWORD style, HWND parent, int id) {
  return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string args = "args";
  for (int i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
  Log(args);
  const char* desktop = std::getenv("VZ_DESKTOP");
  Log(std::string("desktop ") + (desktop ? desktop : "(none)"));
  const bool twoCombos = std::getenv("VZ_FAKE_CPL_MODE") &&
                         std::strcmp(std::getenv("VZ_FAKE_CPL_MODE"), "two-combos") == 0;

  HWND dialog = CreateWindowExA(0, "#32770", "Sound", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                                nullptr, nullptr);
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
  HWND page = Child("#32770", "Audio", 0, dialog, 0);
  const int ids[3] = {6662, 6663, 6664};
  const int initial[3] = {1, 0, 0};
  for (int c = 0; c < (twoCombos ? 2 : 3); ++c) {
    g_combos[c] = Child("ComboBox", "", CBS_DROPDOWNLIST, page, ids[c]);
    for (const char* item : {"Realtek HD Audio", "USB Audio Device", "Headset"})
      SendMessageA(g_combos[c], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageA(g_combos[c], CB_SETCURSEL, static_cast<WPARAM>(initial[c]), 0);
  }
  for (int id : {1, 2}) Child("Button", id == 1 ? "OK" : "Cancel", BS_PUSHBUTTON, dialog, id);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
