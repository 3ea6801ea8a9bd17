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
constexpr LONG_PTR kMaxRetries = 15;

// Letter case ignored, as the lists compare their items.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace

bool TForm1::IsInputList(TComboBox* list) const {
  return list == suiComboBoxSkypeIn;
}

void TForm1::SetSkypeGroup(bool enable) {
  if (suiGroupBoxSkype->Enabled() == enable) return;
  if (enable) FReapplyPending = true;
  suiGroupBoxSkype->SetEnabled(enable);
  FillDeviceLists();
}

void TForm1::FillDeviceLists() {
  for (TComboBox* list : {suiComboBoxSkypeOut, suiComboBoxSkypeIn, suiComboBoxSkypeRing}) {
    list->Items.Clear();
    list->Items.Add(kWindowsDefault);
  }
  for (int i = 0; i < AudioMixerUsb->WaveOutDevNum(); ++i) {
    suiComboBoxSkypeOut->Items.Add(AudioMixerUsb->WaveOutDevNormalName(i));
    suiComboBoxSkypeRing->Items.Add(AudioMixerUsb->WaveOutDevNormalName(i));
  }
  for (int i = 0; i < AudioMixerUsb->WaveInDevNum(); ++i)
    suiComboBoxSkypeIn->Items.Add(AudioMixerUsb->WaveInDevNormalName(i));
  for (TComboBox* list : {suiComboBoxSkypeOut, suiComboBoxSkypeIn, suiComboBoxSkypeRing}) {
    list->SetItemIndex(0);
    SetStateOf(list) = kNotSent;
  }
  QueryAudioOut();
  QueryAudioIn();
  QueryRinger();
}

void TForm1::QueryAudioOut() {
  SendBridgeCommand("GET AUDIO_OUT");
}
void TForm1::QueryAudioIn() {
  SendBridgeCommand("GET AUDIO_IN");
}
void TForm1::QueryRinger() {
  SendBridgeCommand("GET RINGER");
}

void TForm1::Query(TComboBox* list) {
  if (list == suiComboBoxSkypeOut) QueryAudioOut();
  if (list == suiComboBoxSkypeIn) QueryAudioIn();
  if (list == suiComboBoxSkypeRing) QueryRinger();
}

// The recorded Windows default of the list's kind.
std::string TForm1::WindowsDefaultFor(TComboBox* list) {
  std::string playback, recording;
  ReadSoundMapper(playback, recording);
  return IsInputList(list) ? recording : playback;
}

void TForm1::SendSetCommand(TComboBox* list) {
  if (!suiGroupBoxSkype->Enabled()) return;
  std::string command = list == suiComboBoxSkypeOut  ? "SET AUDIO_OUT "
                        : list == suiComboBoxSkypeIn ? "SET AUDIO_IN "
                                                     : "SET RINGER ";
  const int i = list->ItemIndex();
  if (i == 0) {
    command += WindowsDefaultFor(list);
    list->Tag = 0;
  } else if (i < 0 || i >= list->Items.Count()) {
    list->Tag = 0;
  } else {
    command += IsInputList(list) ? AudioMixerUsb->WaveInDevShortName(i - 1)
                                 : AudioMixerUsb->WaveOutDevShortName(i - 1);
    // The client names a second device of the same name with a number.
    if (list->Tag > 1) command += " (" + std::to_string(list->Tag) + ")";
  }
  SendBridgeCommand(AnsiToUtf8(command));
  SetStateOf(list) = kSent;
  Query(list);
  RememberChoice(list);
}

std::string& TForm1::ChoiceOf(TComboBox* list) {
  if (list == suiComboBoxSkypeOut) return FChoiceOut;
  if (list == suiComboBoxSkypeIn) return FChoiceIn;
  return FChoiceRing;
}

std::string& TForm1::UserChoiceOf(TComboBox* list) {
  if (list == suiComboBoxSkypeOut) return FUserChoiceOut;
  if (list == suiComboBoxSkypeIn) return FUserChoiceIn;
  return FUserChoiceRing;
}

TForm1::SetState& TForm1::SetStateOf(TComboBox* list) {
  if (list == suiComboBoxSkypeOut) return FSetStateOut;
  if (list == suiComboBoxSkypeIn) return FSetStateIn;
  return FSetStateRing;
}

bool TForm1::DeviceListed(TComboBox* list, const std::string& name) {
  if (name == kDefaultChoice) return true;
  const bool input = IsInputList(list);
  const int count = input ? AudioMixerUsb->WaveInDevNum() : AudioMixerUsb->WaveOutDevNum();
  for (int i = 0; i < count; ++i) {
    const std::string device =
        input ? AudioMixerUsb->WaveInDevNormalName(i) : AudioMixerUsb->WaveOutDevNormalName(i);
    if (SameText(device, name)) return true;
  }
  return false;
}

void TForm1::TakeInitialChoice(TComboBox* list, const std::string& handsetName) {
  std::string& choice = ChoiceOf(list);
  if (!choice.empty()) return;
  const std::string& kept = UserChoiceOf(list);
  choice = !kept.empty() && DeviceListed(list, kept) ? kept : handsetName;
}

void TForm1::RememberChoice(TComboBox* list) {
  ChoiceOf(list) = list->ItemIndex() > 0 ? list->Text() : kDefaultChoice;
}

void TForm1::ReapplyChoices() {
  if (!FReapplyPending) return;
  FReapplyPending = false;
  for (TComboBox* list : {suiComboBoxSkypeOut, suiComboBoxSkypeIn, suiComboBoxSkypeRing}) {
    const std::string& choice = ChoiceOf(list);
    const int index = choice == kDefaultChoice ? 0 : list->Items.IndexOf(choice);
    if (index < 0) continue;
    list->SetItemIndex(index);
    SendSetCommand(list);
  }
}

void TForm1::CheckReply(const std::string& text, const std::string&, TComboBox* list) {
  const std::string reply = text.empty() ? text : Utf8ToAnsi(text);
  if (!list->Enabled()) list->SetEnabled(true);
  const std::string expected = list->ItemIndex() == 0 ? WindowsDefaultFor(list) : list->Text();
  if (reply.find(expected) != std::string::npos) {
    list->Tag = 0;
    return;
  }
  // A reply to a query made before anything was set says where the client was, not
  // that it refused.
  SetState& state = SetStateOf(list);
  if (state == kNotSent) return;
  if (expected.find(FNameFilter) == std::string::npos || state == kRefusalCounted) {
    FReapplyPending = true;
  } else if (list->Tag > kMaxRetries) {
    list->Tag = 0;
    list->SetItemIndex(0);  // the remembered choice stays
    state = kNotSent;
  } else {
    FReapplyPending = true;
    ++list->Tag;
    state = kRefusalCounted;
  }
}

void TForm1::suiComboBoxSkypeOutChange(TObject* Sender) {
  auto* list = dynamic_cast<TComboBox*>(Sender);
  if (!list) return;
  list->Tag = 0;
  SendSetCommand(list);
  UserChoiceOf(list) = ChoiceOf(list);
  ChoicesHook();
}

// The lists go back to the handset's own devices, sent as a user's choice would be.
void TForm1::suiButtonDefaultClick(TObject*) {
  struct Pair {
    TComboBox* list;
    const std::string& name;
  };
  for (const Pair& p :
       {Pair{suiComboBoxSkypeOut, FHandsetOutName}, Pair{suiComboBoxSkypeIn, FHandsetInName},
        Pair{suiComboBoxSkypeRing, FHandsetOutName}}) {
    const int index = p.name.empty() ? -1 : p.list->Items.IndexOf(p.name);
    if (index <= 0) continue;
    p.list->SetItemIndex(index);
    p.list->Tag = 0;
    SendSetCommand(p.list);
  }
  // Back to the panel's own choice: no user choice is kept, so a new handset is taken
  // up at the next start.
  FUserChoiceOut = FUserChoiceIn = FUserChoiceRing = "";
  ChoicesHook();
}

// A property of a sound device changed: the names may have moved, so the choices are
// taken again from the positions the lists show.
void TForm1::AudioMixerUsbPropertyChange(TObject*, uint32_t, uint32_t) {
  AudioMixerUsb->Enum();
  int noted[3];
  TComboBox* lists[3] = {suiComboBoxSkypeOut, suiComboBoxSkypeIn, suiComboBoxSkypeRing};
  for (int k = 0; k < 3; ++k) noted[k] = ChoiceOf(lists[k]).empty() ? -1 : lists[k]->ItemIndex();
  // Names at the positions the lists had, from the enumeration above.
  std::string renamed[3];
  for (int k = 0; k < 3; ++k)
    if (noted[k] > 0)
      renamed[k] = lists[k] == suiComboBoxSkypeIn
                       ? AudioMixerUsb->WaveInDevName(noted[k] - 1, false)
                       : AudioMixerUsb->WaveOutDevName(noted[k] - 1, false);
  OpenHandsetMixer(true);
  for (int k = 0; k < 3; ++k) {
    if (noted[k] <= 0) continue;
    // A device the user chose keeps being the user's under its new name.
    if (SameText(UserChoiceOf(lists[k]), ChoiceOf(lists[k]))) UserChoiceOf(lists[k]) = renamed[k];
    ChoiceOf(lists[k]) = renamed[k];
  }
  FReapplyPending = true;
  QueryAudioIn();
  QueryAudioOut();
  QueryRinger();
}

}  // namespace vz::panel
