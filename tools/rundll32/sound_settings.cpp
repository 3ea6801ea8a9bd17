/*
 * Reads the Sound panel's device lists and their current picks from winmm, from the user's "Sound
 * Mapper" registry values and from the audio model's defaults, then writes the confirmed picks
 * back to both the registry and the model.
 */
#include "sound_settings.h"

#include <algorithm>
#include <cstring>

#include "audio_model.h"
#include "windows.h"
#include "winreg.h"

namespace vz::rundll32 {

namespace {

constexpr const char* kSoundMapper = "Software\\Microsoft\\Multimedia\\Sound Mapper";

std::string read_value(HKEY key, const char* name) {
  char text[256] = {};
  // One byte is held back, so the zeroed buffer stays terminated even when the value fills the
  // rest.
  DWORD type = 0, size = sizeof text - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  // The returned size may count the terminator, so strnlen trims at the first NUL.
  return std::string(text, strnlen(text, size));
}

void write_value(HKEY key, const char* name, const std::string& text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}

// The recorded device's place in the list; else the default endpoint's; else the first.
int current_of(const std::vector<std::string>& names, const std::string& recorded,
               int endpoint_default) {
  if (!recorded.empty()) {
    auto it = std::find(names.begin(), names.end(), recorded);
    // Given names {"A","B"}, a recorded "B" picks 1; a recorded "C" falls through to the endpoint
    // default.
    if (it != names.end()) return static_cast<int>(it - names.begin());
  }
  if (endpoint_default >= 0 && endpoint_default < static_cast<int>(names.size()))
    return endpoint_default;
  // An empty list gives -1, which leaves the combo box without a selection.
  return names.empty() ? -1 : 0;
}

}  // namespace

SoundChoices read_sound_choices() {
  SoundChoices c;
  c.playback = wave_names(eRender);
  c.recording = wave_names(eCapture);
  std::string playback, record;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSoundMapper, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    playback = read_value(key, "Playback");
    record = read_value(key, "Record");
    RegCloseKey(key);
  }
  c.playback_current = current_of(c.playback, playback, default_wave_device(eRender));
  c.recording_current = current_of(c.recording, record, default_wave_device(eCapture));
  return c;
}

void record_defaults(const SoundChoices& choices, int playback, int recording) {
  const bool has_playback = playback >= 0 && playback < static_cast<int>(choices.playback.size());
  const bool has_recording =
      recording >= 0 && recording < static_cast<int>(choices.recording.size());
  HKEY key = nullptr;
  // The key is created when it does not exist yet.
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSoundMapper, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    if (has_playback) write_value(key, "Playback", choices.playback[playback]);
    if (has_recording) write_value(key, "Record", choices.recording[recording]);
    RegCloseKey(key);
  }
  // The endpoints are set even when the registry key could not be opened.
  if (has_playback) set_default_wave_device(eRender, playback);
  if (has_recording) set_default_wave_device(eCapture, recording);
}

}  // namespace vz::rundll32
