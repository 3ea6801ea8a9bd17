// The client's three sound devices: the first choices, the retry cycle with numbered
// names, text outside ASCII, and the entry for the Windows default.
#include "sound_fixture.h"

namespace vz::panel_test {
namespace {

using namespace vz::panel;

// On the first link, the panel chooses the handset for all three client lists. The lists hold
// three entries: entry 0 for the Windows default, then the two devices.
TEST_F(PanelSoundTest, TheFirstLinkPutsTheClientOnTheHandsetsDevices) {
  Linked();  // the groups come up; the next periodic status sends the choices
  EXPECT_EQ(form_->FChoiceOut, "USB Audio Device");
  EXPECT_EQ(form_->FChoiceIn, "USB Audio Device");
  EXPECT_EQ(form_->suiComboBoxSkypeOut->Items.Count(), 3);
  bridge_->clear();
  Periodic(0x101);
  // Each choice is followed by a query for it, in the order out, in, ring.
  EXPECT_EQ(bridge_->received("text"),
            (Texts{"text !SET AUDIO_OUT USB Audio Device", "text !GET AUDIO_OUT",
                   "text !SET AUDIO_IN USB Audio Device", "text !GET AUDIO_IN",
                   "text !SET RINGER USB Audio Device", "text !GET RINGER"}));
  // Index 1 is the handset, because entry 0 is the Windows default.
  EXPECT_EQ(form_->suiComboBoxSkypeOut->ItemIndex(), 1);
  // The client agrees: nothing more is sent.
  for (const char* reply : {"AUDIO_OUT USB Audio Device", "AUDIO_IN USB Audio Device"})
    EXPECT_EQ(ReplyFromBridge(reply), 1);
  bridge_->clear();
  Periodic(0x101);
  EXPECT_TRUE(bridge_->received("text").empty());
}

// Every round, the client answers with another device. The handset's name goes out twice plain,
// then as "(2)" to "(16)", which makes 17 sends. After that the list falls back to entry 0, the
// retry count returns to 0, and the last three rounds send nothing.
TEST_F(PanelSoundTest, ARefusedHandsetChoiceIsSentSeventeenTimesThenTheListShowsEntryZero) {
  Linked();
  bridge_->clear();
  for (int round = 0; round < 20; ++round) {
    Periodic(0x101);
    ReplyFromBridge("AUDIO_OUT Realtek HD Audio");
  }
  Texts sent = bridge_->received("text !SET AUDIO_OUT");
  Texts expected = {"text !SET AUDIO_OUT USB Audio Device", "text !SET AUDIO_OUT USB Audio Device"};
  for (int n = 2; n <= 16; ++n)
    expected.push_back("text !SET AUDIO_OUT USB Audio Device (" + std::to_string(n) + ")");
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(form_->suiComboBoxSkypeOut->ItemIndex(), 0);
  EXPECT_EQ(form_->FSkypeOut.Retries, 0);
  EXPECT_EQ(form_->FChoiceOut, "USB Audio Device") << "the remembered choice stays";
}

// The byte 0xE4 is the code page 1252 form of the character, and it goes out as the UTF-8 pair C3
// A4. The client's UTF-8 reply is converted back before the comparison, so it matches, and no
// retry or reapply follows.
TEST_F(PanelSoundTest, ANameOutsideAsciiGoesOutInUtf8AndComparesAfterConversionBack) {
  fakemm::machine().outs[0].name = "USB Ger\xE4t";  // the system's ANSI code page, 1252
  Linked();
  bridge_->clear();
  Periodic(0x101);
  EXPECT_EQ(bridge_->received("text !SET AUDIO_OUT"),
            Texts{"text !SET AUDIO_OUT USB Ger\xC3\xA4t"});
  EXPECT_EQ(ReplyFromBridge("AUDIO_OUT USB Ger\xC3\xA4t"), 1);
  EXPECT_EQ(form_->FSkypeOut.Retries, 0);
  EXPECT_FALSE(form_->FReapplyPending) << "the reply agrees";
}

// One change handler serves all three lists and tells them apart by the sender. Entry 0 sends the
// recorded Playback device for out and ring, and the Record device for in. The remembered choice
// is stored as "-1".
TEST_F(PanelSoundTest, EntryZeroSendsTheRecordedWindowsDefault) {
  SetMapper("Playback", "Realtek HD Audio");
  SetMapper("Record", "Realtek Mic");
  Linked();
  bridge_->clear();
  for (vz::forms::TComboBox* list :
       {form_->suiComboBoxSkypeOut, form_->suiComboBoxSkypeIn, form_->suiComboBoxSkypeRing}) {
    list->SetItemIndex(0);
    form_->suiComboBoxSkypeOutChange(list);
  }
  EXPECT_EQ(bridge_->received("text !SET"),
            (Texts{"text !SET AUDIO_OUT Realtek HD Audio", "text !SET AUDIO_IN Realtek Mic",
                   "text !SET RINGER Realtek HD Audio"}));
  EXPECT_EQ(form_->FChoiceOut, "-1");
}

// All three lists are first moved to entry 2, the built-in device. The button must then send the
// handset's name for each list, in the order out, in, ring.
TEST_F(PanelSoundTest, TheDefaultButtonPutsTheListsBackOnTheHandset) {
  Linked();
  for (vz::forms::TComboBox* list :
       {form_->suiComboBoxSkypeOut, form_->suiComboBoxSkypeIn, form_->suiComboBoxSkypeRing}) {
    list->SetItemIndex(2);
    form_->suiComboBoxSkypeOutChange(list);
  }
  EXPECT_EQ(form_->FChoiceOut, "Realtek HD Audio");
  bridge_->clear();
  SendMessageA(form_->suiButtonDefault->Handle(), BM_CLICK, 0, 0);
  Pump();
  EXPECT_EQ(bridge_->received("text !SET"),
            (Texts{"text !SET AUDIO_OUT USB Audio Device", "text !SET AUDIO_IN USB Audio Device",
                   "text !SET RINGER USB Audio Device"}));
  EXPECT_EQ(form_->FChoiceRing, "USB Audio Device");
}

}  // namespace
}  // namespace vz::panel_test
