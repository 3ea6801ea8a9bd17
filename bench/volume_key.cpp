// From a volume-key report injected into the station to the handset's speaker level
// changing in the station: median and p99 over 200 presses, beside the key-to-client path
// (bench/key_to_client's) timed in the same run, one press of each in turn.
//
// The volume key's way: the injector to the station, the station to the bridge's reader
// thread, the reader to the bridge's window thread, that thread to the panel (the key
// status), the panel's write of the level to the station, and the station's change notice
// to a mixer callback window of this process: six hops, where the client's key takes four.
// The panel is started without arguments and starts the bridge itself, as a user's would.
// Each round also times the last leg on its own: this process writing the level and the
// station's notice coming back, which the key-to-client path does not include.
#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bench_support.h"
#include "key_client.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;
using vz::bench::micros;
constexpr int kPresses = 200;
constexpr uint8_t kVolumeUp = 38, kVolumeDown = 37;
constexpr auto kGap = std::chrono::milliseconds(20);  // lets the panel settle between presses

// The handset's speaker volume as the station holds it: a callback window of this process
// on the handset's mixer notes when that control changes.
class SpeakerWatch {
 public:
  // False when the machine has no "USB" playback device with a speaker volume.
  bool Open() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return opened_.has_value(); });
    return *opened_;
  }
  void Close() {
    PostMessageA(window_, WM_QUIT, 0, 0);
    thread_.join();
  }
  int Changes() {
    std::lock_guard lock(mu_);
    return changes_;
  }
  // Waits up to 2 s for a change after the `seen`th; the time it arrived.
  bool WaitChange(int seen, Clock::time_point& at) {
    std::unique_lock lock(mu_);
    if (!changed_.wait_for(lock, std::chrono::seconds(2), [&] { return changes_ > seen; }))
      return false;
    at = last_;
    return true;
  }
  DWORD Level() {
    MIXERCONTROLDETAILS_UNSIGNED values[2] = {};
    MIXERCONTROLDETAILS d = Details(values);
    mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(mixer_), &d,
                            MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
    return values[0].dwValue;
  }
  // Sets the level from this process, as the panel does at the end of the key's way.
  void SetLevel(DWORD level) {
    MIXERCONTROLDETAILS_UNSIGNED values[2] = {{level}, {level}};
    MIXERCONTROLDETAILS d = Details(values);
    mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mixer_), &d,
                           MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
  }

 private:
  MIXERCONTROLDETAILS Details(MIXERCONTROLDETAILS_UNSIGNED (&values)[2]) const {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = control_;
    d.cChannels = channels_;
    d.cbDetails = sizeof values[0];
    d.paDetails = values;
    return d;
  }

  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<SpeakerWatch*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (self && m == MM_MIXM_CONTROL_CHANGE && static_cast<DWORD>(l) == self->control_) {
      std::lock_guard lock(self->mu_);
      self->last_ = Clock::now();
      ++self->changes_;
      self->changed_.notify_all();
      return 0;
    }
    return DefWindowProcA(h, m, w, l);
  }

  // The mixer of the first wave output device with "USB" in its name, and the volume
  // control of its first destination (the speaker).
  bool OpenMixer() {
    const UINT outs = waveOutGetNumDevs();
    for (UINT i = 0; i < outs; ++i) {
      WAVEOUTCAPSA caps{};
      UINT id = 0;
      if (waveOutGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR ||
          !std::strstr(caps.szPname, "USB") ||
          mixerGetID(reinterpret_cast<HMIXEROBJ>(static_cast<UINT_PTR>(i)), &id,
                     MIXER_OBJECTF_WAVEOUT) != MMSYSERR_NOERROR ||
          mixerOpen(&mixer_, id, reinterpret_cast<DWORD_PTR>(window_), 0, CALLBACK_WINDOW) !=
              MMSYSERR_NOERROR)
        continue;
      if (FindSpeakerVolume()) return true;
      mixerClose(mixer_);
    }
    return false;
  }

  // The volume control of the open mixer's first destination.
  bool FindSpeakerVolume() {
    const auto object = reinterpret_cast<HMIXEROBJ>(mixer_);
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    if (mixerGetLineInfoA(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) !=
        MMSYSERR_NOERROR)
      return false;
    MIXERCONTROLA control{};
    control.cbStruct = sizeof control;
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    if (mixerGetLineControlsA(object, &controls,
                              MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
        MMSYSERR_NOERROR)
      return false;
    control_ = control.dwControlID;
    channels_ = line.cChannels == 1 ? 1 : 2;
    return true;
  }

  void Run() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "BenchSpeakerWatch";
    RegisterClassA(&wc);
    window_ =
        CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    const bool opened = window_ && OpenMixer();
    {
      std::lock_guard lock(mu_);
      opened_ = opened;
      changed_.notify_all();
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (opened) mixerClose(mixer_);
  }

  std::thread thread_;
  HWND window_ = nullptr;
  HMIXER mixer_ = nullptr;
  DWORD control_ = 0, channels_ = 2;
  std::mutex mu_;
  std::condition_variable changed_;
  std::optional<bool> opened_;
  int changes_ = 0;
  Clock::time_point last_;
};

// One volume key, timed from its report to the speaker's change in the station, then its
// release; -1 when the level did not change within 2 s.
double TimeVolumeKey(unsigned device, uint8_t key, SpeakerWatch& speaker) {
  const int seen = speaker.Changes();
  const auto start = Clock::now();
  vz::bench::inject_key(device, key);
  Clock::time_point at;
  const bool changed = speaker.WaitChange(seen, at);
  vz::bench::inject_key(device, 0);
  return changed ? micros(at - start) : -1;
}

// The end of the volume key's way done bare: this process writes the level and times
// the station's notice of it.
double TimeBareWrite(DWORD level, SpeakerWatch& speaker) {
  const int seen = speaker.Changes();
  const auto start = Clock::now();
  speaker.SetLevel(level);
  Clock::time_point at;
  return speaker.WaitChange(seen, at) ? micros(at - start) : -1;
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  const unsigned device = vz::bench::add_handset();
  if (!device) return 1;
  SpeakerWatch speaker;
  if (!speaker.Open()) {
    std::fprintf(stderr, "volume_key: no handset mixer with a speaker volume\n");
    return 1;
  }
  vz::bench::KeyClient client;
  client.Start();
  const pid_t panel = vz::bench::start_program("dialbridge_ui.exe");
  // The panel has started the bridge, linked, and brought its volume group up; the bridge
  // has attached to the client and its first queries have come and gone.
  std::this_thread::sleep_for(std::chrono::seconds(4));

  std::vector<double> volume_us, client_us, write_us, client_and_write_us;
  int wrong_level = 0;
  for (int i = 0; i < kPresses; ++i) {
    // Up from the loaded level, then down to it again: every press changes the level.
    const DWORD before = speaker.Level();
    const bool up = i % 2 == 0;
    const double us = TimeVolumeKey(device, up ? kVolumeUp : kVolumeDown, speaker);
    if (us < 0) {
      std::fprintf(stderr, "volume press %d: the level did not change\n", i);
    } else {
      volume_us.push_back(us);
      if (speaker.Level() != (up ? before + 4096 : before - 4096)) ++wrong_level;
    }
    std::this_thread::sleep_for(kGap);
    const double key = vz::bench::time_key_to_client(device);
    std::this_thread::sleep_for(kGap);
    // One off the level and back over two rounds: the panel follows, the next press steps
    // from there.
    const double bare = TimeBareWrite(speaker.Level() + (up ? 1 : -1), speaker);
    if (key < 0 || bare < 0) {
      std::fprintf(stderr, "round %d: nothing arrived at the client or no notice\n", i);
    } else {
      client_us.push_back(key);
      write_us.push_back(bare);
      client_and_write_us.push_back(key + bare);
    }
    std::this_thread::sleep_for(kGap);
  }
  const pid_t bridge = vz::bench::window_process("TDialbridgeForm");
  int code = 1;
  if (!volume_us.empty() && !client_us.empty()) {
    auto volume = vz::bench::figures(volume_us);
    auto key = vz::bench::figures(client_us);
    std::printf("volume key to speaker level:   median %6.1f us, p99 %7.1f us (%zu presses)\n",
                volume.median_us, volume.p99_us, volume_us.size());
    std::printf("key to client, same run:       median %6.1f us, p99 %7.1f us (%zu presses)\n",
                key.median_us, key.p99_us, client_us.size());
    auto write = vz::bench::figures(write_us);
    auto sum = vz::bench::figures(client_and_write_us);
    std::printf("ratio to key to client:        median %6.2f, p99 %5.2f (target: p99 within 1.5)\n",
                volume.median_us / key.median_us, volume.p99_us / key.p99_us);
    std::printf("bare level write to notice:    median %6.1f us, p99 %7.1f us\n", write.median_us,
                write.p99_us);
    std::printf("key to client + bare write:    median %6.1f us, p99 %7.1f us (round by round)\n",
                sum.median_us, sum.p99_us);
    std::printf("ratio to that sum:             median %6.2f, p99 %5.2f\n",
                volume.median_us / sum.median_us, volume.p99_us / sum.p99_us);
    if (wrong_level)
      std::printf("presses that left another level than one step: %d\n", wrong_level);
    code = 0;
  }
  speaker.Close();
  ::kill(panel, SIGTERM);
  int status;
  ::waitpid(panel, &status, 0);
  if (bridge) ::kill(bridge, SIGTERM);
  client.Stop();
  vz::bench::stop_station(station);
  std::fflush(nullptr);
  std::_Exit(code);
}
