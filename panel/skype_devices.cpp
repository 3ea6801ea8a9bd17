// The client's output, input and ringing devices: the three lists, the commands that set
// and query them through the bridge, the replies compared with the choice, and the retry
// cycle with numbered names for the handset.
#include "Unit1.h"
#include "code_page.h"

namespace vz::panel {

using namespace vz::forms;

namespace {

constexpr const char* kWindowsDefault = "Windows default sound device";
constexpr const char* kDefaultChoice = "-1";
constexpr LONG_PTR kMaxRetries = 15;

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
  for (TComboBox* list : {suiComboBoxSkypeOut, suiComboBoxSkypeIn, suiComboBoxSkypeRing})
    list->SetItemIndex(0);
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
  Query(list);
  RememberChoice(list);
}

std::string& TForm1::ChoiceOf(TComboBox* list) {
  if (list == suiComboBoxSkypeOut) return FChoiceOut;
  if (list == suiComboBoxSkypeIn) return FChoiceIn;
  return FChoiceRing;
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
  } else if (expected.find(FNameFilter) == std::string::npos) {
    FReapplyPending = true;
  } else if (list->Tag > kMaxRetries) {
    list->Tag = 0;
    list->SetItemIndex(0);  // the remembered choice stays
  } else {
    FReapplyPending = true;
    ++list->Tag;
  }
}

void TForm1::suiComboBoxSkypeOutChange(TObject* Sender) {
  auto* list = dynamic_cast<TComboBox*>(Sender);
  if (!list) return;
  list->Tag = 0;
  SendSetCommand(list);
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
  ChoicesHook();
}

// A property of a sound device changed: the names may have moved, so the choices are
// taken again from the positions the lists show.
void TForm1::AudioMixerUsbPropertyChange(TObject*, uint32_t, uint32_t) {
  AudioMixerUsb->Enum();
  int noted[3];
  TComboBox* lists[3] = {suiComboBoxSkypeOut, suiComboBoxSkypeIn, suiComboBoxSkypeRing};
  for (int k = 0; k < 3; ++k) noted[k] = ChoiceOf(lists[k]).empty() ? -1 : lists[k]->ItemIndex();
  OpenHandsetMixer(true);
  if (noted[0] > 0) FChoiceOut = AudioMixerUsb->WaveOutDevName(noted[0] - 1, false);
  if (noted[1] > 0) FChoiceIn = AudioMixerUsb->WaveInDevName(noted[1] - 1, false);
  if (noted[2] > 0) FChoiceRing = AudioMixerUsb->WaveOutDevName(noted[2] - 1, false);
  FReapplyPending = true;
  QueryAudioIn();
  QueryAudioOut();
  QueryRinger();
}

}  // namespace vz::panel
