// The handset's speaker and microphone: the volume group that follows the mixer, the
// changes a user makes there, and the volume and mute keys the bridge forwards.
#include "Unit1.h"

namespace vz::panel {

using namespace vz::forms;
namespace keys = vz::handset;

namespace {

constexpr int kSpeakerMax = 0xC000;
constexpr int kMicrophoneMax = 0xFFFF;
constexpr int kSpeaker = 0;     // mixer destination of the playback side
constexpr int kMicrophone = 1;  // and of the recording side
constexpr int kOwnLine = -1;    // the destination line itself, not a source line
constexpr int kFirstSource = 0;
constexpr int kLeave = -1;  // argument that leaves a property as it is

enum KeyKind { kPress = 0, kRepeat = 1, kRelease = 2 };

}  // namespace

void TForm1::SetBar(TTrackBar* bar, int position, int enabled, int minimum, int maximum) {
  FRefreshing = true;
  if (position >= 0 && position != bar->Position()) bar->SetPosition(position);
  if (minimum >= 0 && minimum != bar->Min()) bar->SetMin(minimum);
  if (maximum >= 0 && maximum != bar->Max()) bar->SetMax(maximum);
  if (enabled >= 0 && (enabled != 0) != bar->Enabled()) bar->SetEnabled(enabled != 0);
  FRefreshing = false;
}

void TForm1::SetBox(TCheckBox* box, int checked, int enabled) {
  FRefreshing = true;
  if (checked >= 0 && (checked != 0) != box->Checked()) box->SetChecked(checked != 0);
  if (enabled >= 0 && (enabled != 0) != box->Enabled()) box->SetEnabled(enabled != 0);
  FRefreshing = false;
}

bool TForm1::LoadLine(int dest, int conn, TTrackBar* bar, TCheckBox* box, int minimum,
                      int maximum) {
  int left = 0, right = 0, mute = 0;
  bool noVolume = false, noMute = false;
  if (AudioMixerUsb->GetVolume(dest, conn, left, right, mute, noVolume, noMute)) {
    const bool muteAvailable = !noMute;
    const bool muted = muteAvailable && mute != 0;
    const bool volumeAvailable = left != -1;
    if (volumeAvailable) {
      const int wanted = left > maximum ? maximum : (left < minimum ? minimum : left);
      // The mixer itself is brought into the bar's range.
      if (wanted != left) AudioMixerUsb->SetVolume(dest, conn, wanted, kLeave, muted ? 1 : 0);
      left = wanted;
    } else {
      left = 0;
    }
    SetBox(box, muted ? 1 : 0, muteAvailable ? 1 : 0);
    SetBar(bar, left, volumeAvailable ? 1 : 0, kLeave, kLeave);
  }
  return bar->Enabled() && box->Enabled();
}

bool TForm1::LinesDiffer() {
  int l[2], r[2], m[2];
  bool noVolume = false, noMute = false;
  const int lines[2] = {kOwnLine, kFirstSource};
  for (int i = 0; i < 2; ++i) {
    if (!AudioMixerUsb->GetVolume(kSpeaker, lines[i], l[i], r[i], m[i], noVolume, noMute) ||
        noVolume || noMute)
      return false;
  }
  return l[0] != l[1] || r[0] != r[1] || m[0] != m[1];
}

// Copies one speaker line's volume and mute, as the bar and box show them, onto the other.
void TForm1::CopySpeakerTo(int conn) {
  const int level = suiTrackBarVolOut->Position(), mute = suiCheckBoxVolOut->Checked() ? 1 : 0;
  if (conn == kFirstSource) {
    FCopiedLevel = level;
    FCopiedMute = mute;
  }
  AudioMixerUsb->SetVolume(kSpeaker, conn, level, kLeave, mute);
}

bool TForm1::SourceChangedElsewhere() {
  int left = -1, right = -1, mute = -1;
  bool noVolume = true, noMute = true;
  if (!AudioMixerUsb->GetVolume(kSpeaker, kFirstSource, left, right, mute, noVolume, noMute))
    return false;
  return left != FCopiedLevel || mute != FCopiedMute;
}

bool TForm1::OpenHandsetMixer(bool refill) {
  bool opened = false;
  if (HandsetPresent() &&
      AudioMixerUsb->ActiveMixer(FNameFilter, FNameFilter, FHandsetOutName, FHandsetInName, true)) {
    if (LoadLine(kSpeaker, kOwnLine, suiTrackBarVolOut, suiCheckBoxVolOut, 0, kSpeakerMax) &&
        LinesDiffer())
      CopySpeakerTo(kFirstSource);
    LoadLine(kMicrophone, kOwnLine, suiTrackBarVolIn, suiCheckBoxVolIn, 0, kMicrophoneMax);
    PostMuteStatus();
    // Unless the user picks otherwise, the client goes to the handset.
    for (TSkypeList* list : SkypeLists()) TakeInitialChoice(*list);
    FReapplyPending = true;
    opened = true;
  }
  if (refill) FillDeviceLists();
  return opened;
}

void TForm1::SetVolumeGroup(bool enable) {
  // A key held while the handset went away must not act when it comes back.
  if (!enable) EndKeyRepeat();
  if (suiGroupBoxVol->Enabled() == enable) return;
  for (TSkypeList* list : SkypeLists()) list->Retries = 0;
  AudioMixerUsb->Enum();
  if (enable) {
    if (!OpenHandsetMixer(true)) return;  // tried again by the next periodic status
    FixWindowsDefault();
    suiGroupBoxVol->SetEnabled(true);
    suiTrackBarVolOut->SetTickStyle(tsAuto);
    suiTrackBarVolIn->SetTickStyle(tsAuto);
    return;
  }
  suiGroupBoxVol->SetEnabled(false);
  suiTrackBarVolOut->SetTickStyle(tsNone);
  suiTrackBarVolIn->SetTickStyle(tsNone);
  SetBar(suiTrackBarVolOut, suiTrackBarVolOut->Min(), kLeave, kLeave, kLeave);
  SetBar(suiTrackBarVolIn, suiTrackBarVolIn->Min(), kLeave, kLeave, kLeave);
  SetBox(suiCheckBoxVolOut, 0, kLeave);
  SetBox(suiCheckBoxVolIn, 0, kLeave);
}

void TForm1::suiTrackBarVolOutChange(TObject*) {
  if (FRefreshing || !MixerActive()) return;
  CopySpeakerTo(kOwnLine);
}

void TForm1::suiTrackBarVolInChange(TObject*) {
  if (FRefreshing || !MixerActive()) return;
  AudioMixerUsb->SetVolume(kMicrophone, kOwnLine, suiTrackBarVolIn->Position(), kLeave,
                           suiCheckBoxVolIn->Checked() ? 1 : 0);
  PostMuteStatus();
}

// A volume or mute control of the handset changed, here or in another program. The
// speaker's two lines are kept alike: a change another program made to the first source
// line is read first and copied onto the speaker line, so it sticks; otherwise the
// speaker line leads.
void TForm1::AudioMixerUsbCtrlChange(TObject*, uint32_t lPara, uint32_t) {
  if (!HandsetPresent()) return;
  int dest = -1, conn = kOwnLine;
  const bool sourceChanged = AudioMixerUsb->FindControl(lPara, dest, conn) && dest == kSpeaker &&
                             conn == kFirstSource && SourceChangedElsewhere();
  const int first = sourceChanged ? kFirstSource : kOwnLine;
  const int second = sourceChanged ? kOwnLine : kFirstSource;
  for (int line : {first, second})
    if (LoadLine(kSpeaker, line, suiTrackBarVolOut, suiCheckBoxVolOut, 0, kSpeakerMax) &&
        LinesDiffer())
      CopySpeakerTo(line == kOwnLine ? kFirstSource : kOwnLine);
  LoadLine(kMicrophone, kOwnLine, suiTrackBarVolIn, suiCheckBoxVolIn, 0, kMicrophoneMax);
  PostMuteStatus();
}

void TForm1::KeyStatus(uint8_t code) {
  TimerKeyRepeat->SetEnabled(false);
  FPrevKey = FCurKey;
  FCurKey = code;
  TimerKeyRepeatTimer(this);
  if (FCurKey != 0) TimerKeyRepeat->SetEnabled(true);
}

void TForm1::EndKeyRepeat() {
  TimerKeyRepeat->SetEnabled(false);
  FPrevKey = FCurKey = 0;
}

void TForm1::TimerKeyRepeatTimer(TObject*) {
  const uint8_t cur = FCurKey, prev = FPrevKey;
  uint8_t code = cur;
  int kind;
  if (cur == prev) {
    kind = kRepeat;
  } else if (prev == 0) {
    kind = kPress;
  } else if (cur == 0) {
    code = prev;
    kind = kRelease;
  } else {
    HandleKey(prev, kRelease);  // another key replaced the held one
    kind = kPress;
  }
  FPrevKey = FCurKey;
  HandleKey(code, kind);
}

void TForm1::HandleKey(uint8_t code, int kind) {
  if (code == 0 || kind == kRelease) return;
  switch (code) {
    case keys::kMute:
      if (kind == kPress) suiCheckBoxVolIn->SetChecked(!suiCheckBoxVolIn->Checked());
      break;
    case keys::kVolumeUp:
      suiTrackBarVolOut->SetPosition(suiTrackBarVolOut->Position() + suiTrackBarVolOut->PageSize());
      break;
    case keys::kVolumeDown:
      suiTrackBarVolOut->SetPosition(suiTrackBarVolOut->Position() - suiTrackBarVolOut->PageSize());
      break;
  }
}

}  // namespace vz::panel
