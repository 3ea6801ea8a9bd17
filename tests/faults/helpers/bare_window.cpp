// A bare window program for the fault tests: one window with the title it is given,
// then a message loop until GetMessageA gives up. Before the loop it may send one
// message to another window, found by its title:
//   bare_window TITLE                 just the window
//   bare_window TITLE send PEER       one send that PEER answers at once
//   bare_window TITLE stuck PEER      one send that PEER never answers
// A window answers kAnswer at once and never returns from kNeverAnswer. It prints
// "ready" when its window exists (before a stuck send) and "ended" when its loop ends.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "windows.h"

namespace {

constexpr UINT kAnswer = WM_USER + 1;
constexpr UINT kNeverAnswer = WM_USER + 2;

LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kAnswer) return 1;
  if (m == kNeverAnswer)
    for (;;) ::pause();
  return DefWindowProcA(h, m, w, l);
}

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return 2;
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "BareWindow";
  RegisterClassA(&wc);
  if (!CreateWindowExA(0, "BareWindow", argv[1], 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr))
    return 1;
  if (argc == 4) {
    HWND peer = FindWindowA(nullptr, argv[3]);
    if (!peer) return 1;
    if (std::strcmp(argv[2], "stuck") == 0) {
      say("ready");
      SendMessageA(peer, kNeverAnswer, 0, 0);
    } else if (SendMessageA(peer, kAnswer, 0, 0) != 1) {
      return 1;
    }
  }
  say("ready");
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  say("ended");
  return 0;
}
