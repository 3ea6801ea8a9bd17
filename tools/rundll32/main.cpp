// rundll32.exe, as far as the Sound control panel goes: "rundll32.exe
// shell32.dll,Control_RunDLL mmsys.cpl,,N" shows the panel's page N (as this machine's
// Windows numbers them) on the desktop the process was started on, shown as its starter
// asked (SW_HIDE keeps it hidden).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "sound_dialog.h"
#include "sound_settings.h"
#include "windows.h"

namespace {

// How the starter asked the first window to be shown (STARTUPINFOA.wShowWindow).
int start_show_command() {
  const char* show = std::getenv("VZ_SHOW");
  if (!show || !*show) return SW_SHOWNORMAL;
  char* end = nullptr;
  long value = std::strtol(show, &end, 10);
  return *end == '\0' && value >= 0 && value <= SW_SHOWDEFAULT ? static_cast<int>(value)
                                                               : SW_SHOWNORMAL;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto request = vz::rundll32::parse_command(args);
  if (!request) {
    std::fprintf(stderr,
                 "rundll32: only \"shell32.dll,Control_RunDLL mmsys.cpl,,N\" is served here\n");
    return 1;
  }
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  vz::rundll32::SoundDialog dialog(
      *request, vz::rundll32::panel_pages(version.dwMajorVersion, version.dwMinorVersion),
      vz::rundll32::read_sound_choices());
  if (!dialog.create(start_show_command())) {
    std::fprintf(stderr, "rundll32: cannot create the Sound dialog (error %u)\n",
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  return dialog.run();
}
