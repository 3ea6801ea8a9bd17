// What rundll32.exe is asked to run. Only the Sound control panel is here:
// "shell32.dll,Control_RunDLL mmsys.cpl,,N" (N the page), letter case ignored, with
// the switch "/two-combos" after it to show the audio page without its MIDI box.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vz::rundll32 {

struct SoundPanelRequest {
  int page = 0;
  bool two_combos = false;
};

// The request in the arguments after the program's name; nullopt for anything else.
std::optional<SoundPanelRequest> parse_command(const std::vector<std::string>& args);

}  // namespace vz::rundll32
