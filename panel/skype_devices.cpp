// The client's output, input and ringing devices: the three lists, the commands that set
// and query them through the bridge, the replies compared with the choice, and the retry
// cycle with numbered names for the handset.
#include <strings.h>

#include "Unit1.h"
#include "code_page.h"

namespace vz::panel {

using namespace vz::forms;

namespace {

constexpr const char* kWindowsDefault = "Windows default sound device";
constexpr const char* kDefaultChoice = "-1";
constexpr int kMaxRetries = 15;

// Letter case ignored, as the lists compare their items.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

void TForm1::SetUpSkypeLists() {
  FSkypeOut = {suiComboBoxSkypeOut, "AUDIO_OUT",     false,
               &FChoiceOut,         &FUserChoiceOut, &FHandsetOutName};
  FSkypeIn = {suiComboBoxSkypeIn, "AUDIO_IN", true, &FChoiceIn, &FUserChoiceIn, &FHandsetInName};
  FSkypeRing = {suiComboBoxSkypeRing, "RINGER",         false,
                &FChoiceRing,         &FUserChoiceRing, &FHandsetOutName};
}

TForm1::TSkypeList* TForm1::SkypeListOf(TComboBox* combo) {
  for (TSkypeList* list : SkypeLists())
    if (list->Combo == combo) return list;
  return nullptr;
}

void TForm1::SetSkypeGroup(bool enable) {
  if (suiGroupBoxSkype->Enabled() == enable) return;
  if (enable) FReapplyPending = true;
  suiGroupBoxSkype->SetEnabled(enable);
  FillDeviceLists();
}

int TForm1::DeviceCount(const TSkypeList& list) {
  return list.Input ? AudioMixerUsb->WaveInDevNum() : AudioMixerUsb->WaveOutDevNum();
}

void TForm1::FillDeviceLists() {
  for (TSkypeList* list : SkypeLists()) {
    TComboBox* combo = list->Combo;
    combo->Items.Clear();
    combo->Items.Add(kWindowsDefault);
    for (int i = 0; i < DeviceCount(*list); ++i)
      combo->Items.Add(list->Input ? AudioMixerUsb->WaveInDevNormalName(i)
                                   : AudioMixerUsb->WaveOutDevNormalName(i));
    combo->SetItemIndex(0);
    list->State = kNotSent;
  }
  for (TSkypeList* list : SkypeLists()) Query(*list);
}

void TForm1::QueryAudioOut() {
  Query(FSkypeOut);
}
void TForm1::QueryAudioIn() {
  Query(FSkypeIn);
}
void TForm1::QueryRinger() {
  Query(FSkypeRing);
}

void TForm1::Query(const TSkypeList& list) {
  SendBridgeCommand(std::string("GET ") + list.Word);
}

// The recorded Windows default of the list's kind.
std::string TForm1::WindowsDefaultFor(const TSkypeList& list) {
  std::string playback, recording;
  ReadSoundMapper(playback, recording);
  return list.Input ? recording : playback;
}

void TForm1::SendSetCommand(TSkypeList& list) {
  if (!suiGroupBoxSkype->Enabled()) return;
  std::string command = std::string("SET ") + list.Word + " ";
  const int i = list.Combo->ItemIndex();
  if (i == 0) {
    command += WindowsDefaultFor(list);
    list.Retries = 0;
  } else if (i < 0 || i >= list.Combo->Items.Count()) {
    list.Retries = 0;
  } else {
    command += list.Input ? AudioMixerUsb->WaveInDevShortName(i - 1)
                          : AudioMixerUsb->WaveOutDevShortName(i - 1);
    // The client names a second device of the same name with a number.
    if (list.Retries > 1) command += " (" + std::to_string(list.Retries) + ")";
  }
  SendBridgeCommand(AnsiToUtf8(command));
  list.State = kSent;
  Query(list);
  RememberChoice(list);
}

bool TForm1::DeviceListed(const TSkypeList& list, const std::string& name) {
  if (name == kDefaultChoice) return true;
  for (int i = 0; i < DeviceCount(list); ++i) {
    const std::string device =
        list.Input ? AudioMixerUsb->WaveInDevNormalName(i) : AudioMixerUsb->WaveOutDevNormalName(i);
    if (SameText(device, name)) return true;
  }
  return false;
}

void TForm1::TakeInitialChoice(TSkypeList& list) {
  std::string& choice = *list.Choice;
  if (!choice.empty()) return;
  const std::string& kept = *list.UserChoice;
  choice = !kept.empty() && DeviceListed(list, kept) ? kept : *list.HandsetName;
}

void TForm1::RememberChoice(TSkypeList& list) {
  *list.Choice = list.Combo->ItemIndex() > 0 ? list.Combo->Text() : kDefaultChoice;
}

void TForm1::ReapplyChoices() {
  if (!FReapplyPending) return;
  FReapplyPending = false;
  for (TSkypeList* list : SkypeLists()) {
    const std::string& choice = *list->Choice;
    const int index = choice == kDefaultChoice ? 0 : list->Combo->Items.IndexOf(choice);
    if (index < 0) continue;
    list->Combo->SetItemIndex(index);
    SendSetCommand(*list);
  }
}

void TForm1::CheckReply(const std::string& text, const std::string&, TSkypeList& list) {
  const std::string reply = text.empty() ? text : Utf8ToAnsi(text);
  TComboBox* combo = list.Combo;
  if (!combo->Enabled()) combo->SetEnabled(true);
  const std::string expected = combo->ItemIndex() == 0 ? WindowsDefaultFor(list) : combo->Text();
  if (reply.find(expected) != std::string::npos) {
    list.Retries = 0;
    return;
  }
  // A reply to a query made before anything was set says where the client was, not
  // that it refused.
  if (list.State == kNotSent) return;
  if (expected.find(FNameFilter) == std::string::npos || list.State == kRefusalCounted) {
    FReapplyPending = true;
  } else if (list.Retries > kMaxRetries) {
    list.Retries = 0;
    combo->SetItemIndex(0);  // the remembered choice stays
    list.State = kNotSent;
  } else {
    FReapplyPending = true;
    ++list.Retries;
    list.State = kRefusalCounted;
  }
}

void TForm1::suiComboBoxSkypeOutChange(TObject* Sender) {
  TSkypeList* list = SkypeListOf(dynamic_cast<TComboBox*>(Sender));
  if (!list) return;
  list->Retries = 0;
  SendSetCommand(*list);
  *list->UserChoice = *list->Choice;
  ChoicesHook();
}

// The lists go back to the handset's own devices, sent as a user's choice would be.
void TForm1::suiButtonDefaultClick(TObject*) {
  for (TSkypeList* list : SkypeLists()) {
    const std::string& name = *list->HandsetName;
    const int index = name.empty() ? -1 : list->Combo->Items.IndexOf(name);
    if (index <= 0) continue;
    list->Combo->SetItemIndex(index);
    list->Retries = 0;
    SendSetCommand(*list);
  }
  // Back to the panel's own choice: no user choice is kept, so a new handset is taken
  // up at the next start.
  for (TSkypeList* list : SkypeLists()) list->UserChoice->clear();
  ChoicesHook();
}

// A property of a sound device changed: the names may have moved, so the choices are
// taken again from the positions the lists show.
void TForm1::AudioMixerUsbPropertyChange(TObject*, uint32_t, uint32_t) {
  AudioMixerUsb->Enum();
  const auto lists = SkypeLists();
  std::array<int, 3> noted{};
  // Names at the positions the lists had, from the enumeration above.
  std::array<std::string, 3> renamed;
  for (size_t k = 0; k < lists.size(); ++k) {
    const TSkypeList& list = *lists[k];
    noted[k] = list.Choice->empty() ? -1 : list.Combo->ItemIndex();
    if (noted[k] > 0)
      renamed[k] = list.Input ? AudioMixerUsb->WaveInDevName(noted[k] - 1, false)
                              : AudioMixerUsb->WaveOutDevName(noted[k] - 1, false);
  }
  OpenHandsetMixer(true);
  for (size_t k = 0; k < lists.size(); ++k) {
    if (noted[k] <= 0) continue;
    TSkypeList& list = *lists[k];
    // A device the user chose keeps being the user's under its new name.
    if (SameText(*list.UserChoice, *list.Choice)) *list.UserChoice = renamed[k];
    *list.Choice = renamed[k];
  }
  FReapplyPending = true;
  QueryAudioIn();
  QueryAudioOut();
  QueryRinger();
}

}  // namespace vz::panel
