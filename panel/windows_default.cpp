// The Windows default sound devices: reading the recorded ones, recording a device other
// than the handset when none is recorded, and opening the Sound control panel.
#include <cstring>

#include "Unit1.h"
#include "winreg.h"

namespace vz::panel {

namespace {

constexpr const char* kSoundMapperKey = "SoftWare\\Microsoft\\Multimedia\\Sound Mapper";
constexpr const char* kPreferredKey =
    "SYSTEM\\CurrentControlSet\\Control\\MediaResources\\SetupPreferredAudioDevices";
constexpr const char* kCountValue = "SetupPreferredAudioDevicesCount";

// The user's Sound Mapper key, opened for full access and created when missing.
HKEY OpenSoundMapper() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSoundMapperKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

// A device name is far shorter than this; a longer value is not one the system wrote
// and is taken as none, rather than read into memory at every start.
constexpr DWORD kMaxRecordedName = 4096;

// A string value, or "" when it does not exist.
std::string ReadString(HKEY key, const char* name, bool& present) {
  DWORD type = 0, size = 0;
  present = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && size <= kMaxRecordedName;
  if (!present || size == 0) return {};
  std::string value(size, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS) {
    present = false;
    return {};
  }
  value.resize(std::strlen(value.c_str()));
  return value;
}

void WriteString(HKEY key, const char* name, const std::string& value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

}  // namespace

void TForm1::ReadSoundMapper(std::string& playback, std::string& recording) {
  playback.clear();
  recording.clear();
  if (AudioMixerUsb->WaveOutDevNum() <= 0 || AudioMixerUsb->WaveInDevNum() <= 0) return;
  HKEY key = OpenSoundMapper();
  if (!key) return;
  bool present = false;
  playback = ReadString(key, "Playback", present);
  recording = ReadString(key, "Record", present);
  RegCloseKey(key);
}

// The device to record as the default: one whose name lacks the handset's mark, the last
// such on Windows XP and the first elsewhere.
int TForm1::NonHandsetDevice(int count, bool output) {
  int chosen = -1;
  for (int i = 0; i < count; ++i) {
    const std::string name =
        output ? AudioMixerUsb->WaveOutDevNormalName(i) : AudioMixerUsb->WaveInDevNormalName(i);
    if (name.find(FNameFilter) != std::string::npos) continue;
    chosen = i;
    if (!FIsXp) break;
  }
  if (chosen < 0) chosen = FIsXp ? count - 1 : 0;
  return chosen;
}

void TForm1::FixWindowsDefault() {
  const int n = AudioMixerUsb->WaveOutDevNum(), m = AudioMixerUsb->WaveInDevNum();
  if (n <= 0 || m <= 0) return;
  HKEY user = OpenSoundMapper();
  bool hasPlayback = false, hasRecord = false;
  std::string playback, record;
  if (user) {
    playback = ReadString(user, "Playback", hasPlayback);
    record = ReadString(user, "Record", hasRecord);
  }
  const int out = NonHandsetDevice(n, true);
  const int in = NonHandsetDevice(m, false);
  if (user && (playback.empty() || record.empty())) {
    WriteString(user, "Playback", AudioMixerUsb->WaveOutDevNormalName(out));
    WriteString(user, "Record", AudioMixerUsb->WaveInDevNormalName(in));
  }
  HKEY machine = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPreferredKey, 0, KEY_ALL_ACCESS, &machine) ==
      ERROR_SUCCESS) {
    DWORD count = 0, type = 0, size = sizeof count;
    const bool read = RegQueryValueExA(machine, kCountValue, nullptr, &type,
                                       reinterpret_cast<BYTE*>(&count), &size) == ERROR_SUCCESS &&
                      type == REG_DWORD;
    RegCloseKey(machine);
    if (read && user)
      RegSetValueExA(user, kCountValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                     sizeof count);
  }
  if (user) RegCloseKey(user);
}

std::string GetSystemDir() {
  char buffer[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

void TForm1::suiButtonSysAudioOutClick(TObject*) {
  const std::string page = FIsXp ? "2" : "1";
  const std::string command = "rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,," + page;
  const std::string dir = GetSystemDir();
  std::string line = dir.empty() ? command : dir + "\\" + command;
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION;
  start.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                     CREATE_NEW_CONSOLE | HIGH_PRIORITY_CLASS, nullptr,
                     dir.empty() ? nullptr : dir.c_str(), &start, &info)) {
    // Not waited for; the handles are not needed.
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
}

}  // namespace vz::panel
