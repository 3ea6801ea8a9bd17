// The client's three sound devices over the station's devices: the first choices, the
// retry cycle, the replies that count against a choice, kept choices, text outside
// ASCII and a device renamed on the endpoint path.
#include "station_fixture.h"
#include "support/station.h"

namespace vz::panel_test {
namespace {

using namespace vz::panel;
using vz::forms::TComboBox;

const Texts kHandsetSets = {"text !SET AUDIO_OUT USB Phone", "text !GET AUDIO_OUT",
                            "text !SET AUDIO_IN USB Phone",  "text !GET AUDIO_IN",
                            "text !SET RINGER USB Phone",    "text !GET RINGER"};

// The client still on its own devices answers the first queries: that is where it is,
// not a refusal, even when the recorded Windows default is a USB device.
TEST_F(PanelStationTest, TheFirstLinkSendsTheHandsetsPlainNames) {
  for (const char* recorded : {"", "USB Headset"}) {
    SCOPED_TRACE(recorded);
    StopPanel();
    SetMapper("Playback", recorded);
    SetMapper("Record", recorded);
    StartPanel();
    bridge_->clear();
    Linked();  // the groups come up, refill their lists and ask
    EXPECT_EQ(bridge_->received("text !GET AUDIO_OUT").size(), 2u);
    AnswerQueries("Built-in Audio", "Built-in Audio");
    EXPECT_EQ(form_->FSkypeOut.Retries, 0);
    bridge_->clear();
    Periodic(0x101);
    EXPECT_EQ(bridge_->received("text"), kHandsetSets);
  }
}

// A client that keeps its own device answers the SET and the GET behind it with that
// device: one refusal a round all the same, so the handset's name goes out plainly twice,
// then numbered 2 to 16, then the list shows entry 0.
TEST_F(PanelStationTest, TheRetryCycleIsSeventeenSetsWhateverTheClientAnswers) {
  Linked();
  AnswerQueries("Built-in Audio", "Built-in Audio");
  Texts sent;
  for (int round = 0; round < 20; ++round) {
    bridge_->clear();
    Periodic(0x101);
    for (const std::string& line : bridge_->received("text !"))
      if (line.rfind("text !SET AUDIO_OUT", 0) == 0 || line == "text !GET AUDIO_OUT")
        ReplyFromBridge("AUDIO_OUT Built-in Audio");
    for (const std::string& line : bridge_->received("text !SET AUDIO_OUT")) sent.push_back(line);
  }
  Texts expected = {"text !SET AUDIO_OUT USB Phone", "text !SET AUDIO_OUT USB Phone"};
  for (int n = 2; n <= 16; ++n)
    expected.push_back("text !SET AUDIO_OUT USB Phone (" + std::to_string(n) + ")");
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(form_->suiComboBoxSkypeOut->ItemIndex(), 0);
  EXPECT_EQ(form_->FSkypeOut.Retries, 0);
  EXPECT_EQ(form_->FChoiceOut, "USB Phone") << "the remembered choice stays";
}

// What a reply does to a list, by what the list shows and what the reply names.
TEST_F(PanelStationTest, RepliesCountAgainstAChoiceOnlyWhenTheyNameAnotherDevice) {
  Linked();
  AnswerQueries("USB Phone", "USB Phone");
  Periodic(0x101);  // the handset's names are sent
  TComboBox* out = form_->suiComboBoxSkypeOut;
  struct Case {
    const char* what;
    int index;  // the list's selection before the reply
    const char* reply;
    bool agreed;
  } cases[] = {
      {"the chosen name inside a longer one", 2, "AUDIO_OUT USB Phone Extra", true},
      {"no selection", -1, "AUDIO_OUT Anything", true},
      {"another device", 2, "AUDIO_OUT Built-in Audio", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out->SetItemIndex(c.index);
    form_->FSkypeOut.Retries = 3;
    form_->FReapplyPending = false;
    form_->FSkypeOut.State = TForm1::kSent;
    EXPECT_EQ(ReplyFromBridge(c.reply), 1);
    EXPECT_EQ(form_->FSkypeOut.Retries, c.agreed ? 0 : 4);
    EXPECT_EQ(form_->FReapplyPending, !c.agreed);
  }
}

// A device without "USB" in its name that the client refuses is set again at every
// periodic status, plainly, for as long as it lasts.
TEST_F(PanelStationTest, ARefusedChoiceWithoutUsbIsSentAgainPlainly) {
  Linked();
  AnswerQueries("USB Phone", "USB Phone");
  TComboBox* out = form_->suiComboBoxSkypeOut;
  out->SetItemIndex(out->Items.IndexOf("Built-in Audio"));
  form_->suiComboBoxSkypeOutChange(out);
  for (int round = 0; round < 3; ++round) {
    ReplyFromBridge("AUDIO_OUT USB Phone");
    bridge_->clear();
    Periodic(0x101);
    EXPECT_EQ(bridge_->received("text !SET AUDIO_OUT"), Texts{"text !SET AUDIO_OUT Built-in Audio"})
        << round;
  }
  EXPECT_EQ(form_->FSkypeOut.Retries, 0);
}

// Entry 0 sends the recorded Windows default; with none recorded, the bare command, and
// any reply agrees with it.
TEST_F(PanelStationTest, EntryZeroWithNoRecordedDefaultSendsTheBareCommand) {
  Linked();
  SetMapper("Playback", "");
  SetMapper("Record", "");
  bridge_->clear();
  PickInEachClientList([](TComboBox&) { return 0; });
  EXPECT_EQ(bridge_->received("text !SET"),
            (Texts{"text !SET AUDIO_OUT ", "text !SET AUDIO_IN ", "text !SET RINGER "}));
  form_->FReapplyPending = false;
  EXPECT_EQ(ReplyFromBridge("AUDIO_OUT Built-in Audio"), 1);
  EXPECT_FALSE(form_->FReapplyPending);
  EXPECT_EQ(form_->FChoiceOut, "-1");
}

// Only what the user chose is kept; a kept choice whose device is gone gives way to the
// handset, as on a first start, and is kept for when the device is back.
TEST_F(PanelStationTest, KeptChoicesAreTheUsersAndGiveWayWhenTheirDeviceIsGone) {
  Linked();
  AnswerQueries("USB Phone", "USB Phone");
  TComboBox* in = form_->suiComboBoxSkypeIn;
  in->SetItemIndex(in->Items.IndexOf("Built-in Audio"));
  form_->suiComboBoxSkypeOutChange(in);
  form_->FUserChoiceOut = "USB Headset";  // chosen in an earlier run, now unplugged
  StopPanel();
  StartPanel();
  bridge_->clear();
  Linked();
  EXPECT_EQ(form_->FChoiceOut, "USB Phone");
  EXPECT_EQ(form_->FChoiceIn, "Built-in Audio");
  EXPECT_EQ(form_->FChoiceRing, "USB Phone");
  AnswerQueries("Built-in Audio", "USB Phone");
  bridge_->clear();
  Periodic(0x101);
  EXPECT_EQ(bridge_->received("text !SET"),
            (Texts{"text !SET AUDIO_OUT USB Phone", "text !SET AUDIO_IN Built-in Audio",
                   "text !SET RINGER USB Phone"}));
  StopPanel();
  StartPanel();
  EXPECT_EQ(form_->FUserChoiceOut, "USB Headset");
  EXPECT_EQ(form_->FUserChoiceIn, "Built-in Audio");
  EXPECT_EQ(form_->FUserChoiceRing, "") << "the panel's own choice is not kept";
}

// The device's name is held in the ANSI code page and goes to the client in UTF-8.
TEST_F(PanelStationTest, ANameOutsideAsciiReachesTheClientInUtf8) {
  StopPanel();
  Unplug(handset_);
  Plug(R"({"name": "USB Ger\u00e4t", "playback": {}, "recording": {}})");
  StartPanel();
  Linked();
  EXPECT_EQ(form_->FHandsetOutName, "USB Ger\xE4t");
  AnswerQueries("Built-in Audio", "Built-in Audio");
  bridge_->clear();
  Periodic(0x101);
  EXPECT_EQ(bridge_->received("text !SET AUDIO_OUT"),
            Texts{"text !SET AUDIO_OUT USB Ger\xC3\xA4t"});
  EXPECT_EQ(ReplyFromBridge("AUDIO_OUT USB Ger\xC3\xA4t"), 1);
  EXPECT_EQ(form_->FSkypeOut.Retries, 0);
  EXPECT_FALSE(form_->FReapplyPending) << "the reply agrees";
}

// On the endpoint path a device renamed elsewhere raises the property change: the choice
// follows the device under its new name.
TEST_F(PanelStationTest, ARenamedDeviceKeepsBeingTheChoiceOnTheEndpointPath) {
  StopPanel();
  UseWindows(6, 0);
  StartPanel();
  Linked();
  ASSERT_TRUE(form_->AudioMixerUsb->FVistaMode);
  ASSERT_TRUE(form_->MixerActive());
  EXPECT_EQ(form_->FHandsetOutName, "Speakers (USB Phone)");
  TComboBox* out = form_->suiComboBoxSkypeOut;
  out->SetItemIndex(out->Items.IndexOf("Speakers (Built-in Audio)"));
  form_->suiComboBoxSkypeOutChange(out);
  ASSERT_EQ(form_->FChoiceOut, "Speakers (Built-in Audio)");
  ASSERT_EQ(vz::test::run_vzctl("sound rename 2 'Built-in Audio 2'").code, 0);
  const DWORD start = GetTickCount();
  while (form_->FChoiceOut == "Speakers (Built-in Audio)" && GetTickCount() - start < 5000)
    PumpFor(20);
  EXPECT_EQ(form_->FChoiceOut, "Speakers (Built-in Audio 2)");
  EXPECT_EQ(form_->FUserChoiceOut, "Speakers (Built-in Audio 2)");
  EXPECT_TRUE(form_->FReapplyPending);
  EXPECT_EQ(vz::test::run_vzctl("sound rename 2 'Built-in Audio'").code, 0);
}

// The first link puts the client on the handset's devices; a client that agrees is
// sent nothing more.
TEST_F(PanelStationTest, AClientThatAgreesWithTheHandsetsDevicesIsSentNothingMore) {
  Linked();
  EXPECT_EQ(form_->FChoiceOut, "USB Phone");
  EXPECT_EQ(form_->FChoiceIn, "USB Phone");
  EXPECT_EQ(form_->suiComboBoxSkypeOut->Items.Count(), 3);
  AnswerQueries("Built-in Audio", "Built-in Audio");
  bridge_->clear();
  Periodic(0x101);
  EXPECT_EQ(bridge_->received("text"), kHandsetSets);
  EXPECT_EQ(form_->suiComboBoxSkypeOut->ItemIndex(),
            form_->suiComboBoxSkypeOut->Items.IndexOf("USB Phone"));
  for (const char* reply : {"AUDIO_OUT USB Phone", "AUDIO_IN USB Phone"})
    EXPECT_EQ(ReplyFromBridge(reply), 1);
  bridge_->clear();
  Periodic(0x101);
  EXPECT_TRUE(bridge_->received("text").empty());
}

// Entry 0 sends the recorded Windows default: the playback one for the speaker and the
// ringer, the recording one for the microphone.
TEST_F(PanelStationTest, EntryZeroSendsTheRecordedWindowsDefault) {
  SetMapper("Playback", "Realtek HD Audio");
  SetMapper("Record", "Realtek Mic");
  Linked();
  bridge_->clear();
  PickInEachClientList([](TComboBox&) { return 0; });
  EXPECT_EQ(bridge_->received("text !SET"),
            (Texts{"text !SET AUDIO_OUT Realtek HD Audio", "text !SET AUDIO_IN Realtek Mic",
                   "text !SET RINGER Realtek HD Audio"}));
  EXPECT_EQ(form_->FChoiceOut, "-1");
}

TEST_F(PanelStationTest, TheDefaultButtonPutsTheListsBackOnTheHandset) {
  Linked();
  PickInEachClientList([](TComboBox& list) { return list.Items.IndexOf("Built-in Audio"); });
  EXPECT_EQ(form_->FChoiceOut, "Built-in Audio");
  bridge_->clear();
  SendMessageA(form_->suiButtonDefault->Handle(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(bridge_->received("text !SET"),
            (Texts{"text !SET AUDIO_OUT USB Phone", "text !SET AUDIO_IN USB Phone",
                   "text !SET RINGER USB Phone"}));
  EXPECT_EQ(form_->FChoiceRing, "USB Phone");
}

}  // namespace
}  // namespace vz::panel_test
