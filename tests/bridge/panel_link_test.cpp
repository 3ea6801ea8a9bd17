// The bridge side of the panel link: announce and attach, the periodic and key status
// words, the panel's mute word, its "!" commands and the "AUDIO" replies forwarded to it.
#include "fixture.h"

namespace vz::bridge_test {
namespace {

using namespace vz::bridge;
using namespace vz::handset;

class PanelLink : public BridgeTest {
 protected:
  void Tick() { form_->CheckTalkingTimerTimer(form_->CheckTalkingTimer); }
  LRESULT Command(FakePanel& panel, const std::string& text) { return Notify(text, panel.hwnd()); }
};

TEST_F(PanelLink, StartUpAndAnnounceBroadcastTheDiscovery) {
  FakePanel panel;
  StopBridge();
  StartBridge();
  EXPECT_EQ(PanelLines(panel, 1), Texts{"<discover>"});

  // An announce from another process is answered 1 at once, then exactly one discovery.
  panel.clear();
  LRESULT result = 0;
  FromOtherThread([&] {
    result =
        SendMessageA(bridge(), msg_panel_attach_, reinterpret_cast<WPARAM>(panel.hwnd()), 0x8001);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(PanelLines(panel, 1), Texts{"<discover>"});
  EXPECT_EQ(PanelWnd, nullptr);  // an announce does not attach
}

TEST_F(PanelLink, StatusWordsFollowTheLinkAndTheState) {
  FakePanel panel;
  Tick();  // no panel yet: nothing is posted
  AttachPanel(panel);
  panel.clear();
  EXPECT_EQ(PanelWnd, panel.hwnd());

  Tick();
  AttachClient();
  HandsetState = kTalking;
  Tick();
  LastKeyWord = 0x115;  // a reader saw key 21 in key mode
  Tick();
  Tick();  // the word was taken by the previous status
  HandsetState = kRinging;
  SendMessageA(bridge(), WM_HANDSET_KEY, kNoKey, 0);  // a release: key status, nothing else
  LastKeyWord = 0x17;
  SendMessageA(bridge(), WM_HANDSET_KEY, kDigit0, 0);
  EXPECT_EQ(LastKeyWord, 0x17u);  // a key status leaves the word
  EXPECT_EQ(PanelLines(panel, 6),
            (Texts{"status 0 ff", "status 1 60000ff", "status 1 60001ff", "status 1 60000ff",
                   "status 1 1000000", "status 1 1000017"}));
  EXPECT_EQ(client_->received(), (Texts{"FOCUS", "btn_released 0"}));
}

TEST_F(PanelLink, DetachAndReplacement) {
  FakePanel first, second;
  AttachPanel(first);
  AttachPanel(second);
  first.clear();
  second.clear();
  Tick();
  EXPECT_EQ(PanelLines(second, 1), Texts{"status 0 ff"});
  // A detach (wParam 0, lParam 0) ends the statuses; other lParams change nothing.
  PostMessageA(bridge(), msg_panel_attach_, reinterpret_cast<WPARAM>(first.hwnd()), 5);
  Pump();
  EXPECT_EQ(PanelWnd, second.hwnd());
  PostMessageA(bridge(), msg_panel_attach_, 0, 0);
  Pump();
  Tick();
  SendMessageA(bridge(), WM_HANDSET_KEY, kNoKey, 0);
  Sleep(50);
  EXPECT_EQ(first.received(), Texts{});
  EXPECT_EQ(second.received(), Texts{"status 0 ff"});
  EXPECT_EQ(PanelWnd, nullptr);
}

TEST_F(PanelLink, MuteWordIsTakenAndAnswered) {
  FakePanel panel;
  AttachPanel(panel);
  EXPECT_EQ(SendMessageA(bridge(), WM_LINK_STATUS, 1, 0), 1);
  EXPECT_EQ(PanelMuteFlag, 1);
  EXPECT_EQ(SendMessageA(bridge(), WM_LINK_STATUS, 0xFE, 0), 1);
  EXPECT_EQ(PanelMuteFlag, 0);
}

TEST_F(PanelLink, CommandsPassThroughToTheClient) {
  FakePanel panel;
  AttachClient();
  AttachPanel(panel);
  const std::string long_command(300, 'a');
  struct Row {
    std::string text;
    Texts sent;
  };
  const Row rows[] = {
      {"!GET AUDIO_IN", {"GET AUDIO_IN"}},
      {"!SET AUDIO_OUT H\xC3\xA9lios USB", {"SET AUDIO_OUT H\xC3\xA9lios USB"}},
      {"!", {""}},  // an empty command: one NUL, cbData 1 (checked by the client window)
      {"!" + long_command, {long_command.substr(0, 255)}},
      {"! ", {" "}},          // the rest goes as it is
      {"!CALLS", {"CALLS"}},  // passed on, not parsed
  };
  HandsetState = kCallingOut;
  for (const Row& r : rows) {
    client_->clear();
    EXPECT_EQ(Command(panel, r.text), 1);
    EXPECT_EQ(client_->received(), r.sent) << r.text.substr(0, 20);
  }
  EXPECT_EQ(HandsetState, kCallingOut);
  // Only the attached panel's commands are taken.
  client_->clear();
  EXPECT_EQ(Notify("!GET MUTE"), 1);  // from the client's window
  FakePanel stranger;
  EXPECT_EQ(Command(stranger, "!GET MUTE"), 1);
  EXPECT_EQ(client_->received(), Texts{});
}

TEST_F(PanelLink, AudioRepliesAreForwardedAndStillParsed) {
  FakePanel panel;
  AttachClient();
  Notify("AUDIO_IN USB Audio Device");  // no panel yet: only parsed
  AttachPanel(panel);
  panel.clear();
  for (const char* text : {"AUDIO_OUT USB Audio Device", "audio_in X", "RINGER USB Audio Device",
                           "AUDIO_IN H\xC3\xA9lios"})
    EXPECT_EQ(Notify(text), 1);
  EXPECT_EQ(PanelLines(panel, 2),
            (Texts{"text AUDIO_OUT USB Audio Device", "text AUDIO_IN H\xC3\xA9lios"}));
}

}  // namespace
}  // namespace vz::bridge_test
