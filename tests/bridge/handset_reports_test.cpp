// The bridge form with a handset listed: which events write a status report to it and
// with what indication, the active-call poll, the attach result, and the reports at the
// end of a session and at close.
#include <sstream>

#include "fixture.h"
#include "support/process.h"

namespace vz::bridge_test {
namespace {

using namespace vz::bridge;
using namespace vz::handset;
using vz::test::run_vzctl;

class WithHandset : public BridgeTest {
 protected:
  void SetUp() override {
    id_ = run_vzctl("hid add --vid 0x062a --pid 0x9001").out;
    id_.erase(id_.find_last_not_of('\n') + 1);
    BridgeTest::SetUp();
    ASSERT_EQ(form_->FDevice->DeviceCount(), 1u);
  }
  void TearDown() override {
    BridgeTest::TearDown();
    run_vzctl("hid remove " + id_);
  }
  // The status reports written to the handset, oldest first, as hex.
  Texts Reports() {
    std::istringstream all(run_vzctl("hid reports " + id_).out);
    Texts lines;
    for (std::string line; std::getline(all, line);) lines.push_back(line);
    return lines;
  }
  // The indication byte of each report written since `before` reports.
  std::vector<int> IndicationsSince(size_t before) {
    std::vector<int> out;
    const Texts all = Reports();
    for (size_t i = before; i < all.size(); ++i)
      out.push_back(std::stoi(all[i].substr(2 * kIndicationByte, 2), nullptr, 16));
    return out;
  }
  void Tick() { form_->CheckTalkingTimerTimer(form_->CheckTalkingTimer); }

  std::string id_;
};

// Every row that sets the state writes one report, also when the state stays; the rows
// that leave the state alone write none.
TEST_F(WithHandset, EachStateWriteSendsOneReportAndOtherRowsNone) {
  AttachClient();
  struct Row {
    const char* text;
    uint8_t from;
    bool muted;
    std::vector<int> indications;  // of the reports the text writes
  };
  const std::vector<int> none, off{kIndicationOff}, lit{kIndicationMuted};
  const Row rows[] = {
      {"CALL 12 STATUS INPROGRESS", kTalking, false, off},
      {"CALL 12 STATUS RINGING", kStandby, false, none},
      {"CALL 12 STATUS ROUTING", kCallingOut, false, none},
      {"CALL 12 STATUS FINISHED", kTalking, false, none},
      {"CALL 12 TYPE INCOMING_PSTN", kTalking, false, none},
      {"CALL 12 TYPE INCOMING_PSTN", kStandby, false, off},
      {"CALL 12 TYPE OUTGOING_PSTN", kTalking, false, none},
      {"CALL 12 TYPE OUTGOING_PSTN", kMuted, true, off},
      {"CALLS", kTalking, true, off},
      {"CALLS 12", kRinging, false, off},  // ringing, and still ringing
      {"CALLS 12", kTalking, true, lit},
      {"CALLS 12", kTalking, false, off},
      {"MUTE ON", kMuted, true, lit},  // muted, and still muted
      {"MUTE OFF", kMuted, true, none},
      {"USERSTATUS DND", kTalking, false, none},
      {"HELLO", kTalking, false, none},
  };
  for (const Row& r : rows) {
    HandsetState = r.from;
    form_->FMuted = r.muted;
    form_->FRingingCallId = "12";
    const size_t before = Reports().size();
    Notify(r.text);
    EXPECT_EQ(IndicationsSince(before), r.indications) << r.text << " from " << int{r.from};
  }
}

// The panel's microphone mute lights the handset whatever the call state; without it only
// the muted state does. Each mute word writes the handsets once.
TEST_F(WithHandset, PanelMuteWordLightsTheHandset) {
  AttachClient();
  FakePanel panel;
  AttachPanel(panel);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> indications;
  };
  const Step steps[] = {
      {"panel mutes in standby",
       [&] { SendMessageA(bridge(), WM_LINK_STATUS, 1, 0); },
       {kIndicationMuted}},
      {"a call comes in", [&] { Notify("CALL 7 TYPE INCOMING_PSTN"); }, {kIndicationMuted}},
      {"it is answered", [&] { Notify("CALL 7 STATUS INPROGRESS"); }, {kIndicationMuted}},
      {"panel unmutes while talking",
       [&] { SendMessageA(bridge(), WM_LINK_STATUS, 0, 0); },
       {kIndicationOff}},
      {"the client mutes", [&] { Notify("MUTE ON"); }, {kIndicationMuted}},
      {"the panel's word again",
       [&] { SendMessageA(bridge(), WM_LINK_STATUS, 0, 0); },
       {kIndicationMuted}},
  };
  HandsetState = kStandby;
  for (const Step& s : steps) {
    const size_t before = Reports().size();
    s.act();
    EXPECT_EQ(IndicationsSince(before), s.indications) << s.what;
  }
}

// Once a second the active calls are read again while a call rings, talks or is muted.
TEST_F(WithHandset, TheTimerPollsTheActiveCallsDuringACall) {
  AttachClient();
  const std::pair<uint8_t, Texts> rows[] = {
      {kStandby, {}},    {kRinging, {"SEARCH ACTIVECALLS"}}, {kMuted, {"SEARCH ACTIVECALLS"}},
      {kCallingOut, {}}, {kTalking, {"SEARCH ACTIVECALLS"}},
  };
  for (const auto& [state, sent] : rows) {
    HandsetState = state;
    client_->clear();
    Tick();
    Pump();
    EXPECT_EQ(client_->received(), sent) << int{state};
  }
  EXPECT_EQ(form_->CheckTalkingTimer->Interval(), 1000u);
}

TEST_F(WithHandset, AttachIsAnsweredOneWhileAHandsetIsListed) {
  for (LPARAM status : {kAttachSuccess, kAttachAvailable, intptr_t{2}})
    EXPECT_EQ(SendMessageA(bridge(), msg_client_attach_, reinterpret_cast<WPARAM>(client_->hwnd()),
                           status),
              1)
        << status;
}

// The end of a session and the end of the program put the mute light out.
TEST_F(WithHandset, EndSessionAndCloseWriteTheIndicationOff) {
  HandsetState = kMuted;
  size_t before = Reports().size();
  SendMessageA(bridge(), WM_ENDSESSION, 1, 0);
  EXPECT_EQ(IndicationsSince(before), std::vector<int>{kIndicationOff});
  before = Reports().size();
  StopBridge();
  EXPECT_EQ(IndicationsSince(before), std::vector<int>{kIndicationOff});
  StartBridge();  // for TearDown
}

}  // namespace
}  // namespace vz::bridge_test
