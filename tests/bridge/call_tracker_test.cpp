// The call tracker: each client text against a starting state, the state it leaves, the
// queries it makes and the fields it keeps.
#include "fixture.h"

namespace vz::bridge_test {
namespace {

using namespace vz::bridge;
using namespace vz::handset;

// One client text, the handset state and mute flag before it, the state expected after it, and the
// texts sent to the client in answer.
struct Transition {
  const char* text;
  uint8_t from;
  bool muted;
  uint8_t to;
  Texts queries;  // what reaches the client once the posted queries are handled
};

class CallTracker : public BridgeTest {
 protected:
  // Sets the starting state and mute flag, clears what the client has received, then sends the
  // text and checks the resulting state and the queries.
  void Run(const Transition& r) {
    HandsetState = r.from;
    form_->FMuted = r.muted;
    client_->clear();
    // The text is answered 1 whether or not it changes anything, as the texts that change nothing
    // below show.
    EXPECT_EQ(Notify(r.text), 1) << r.text;
    EXPECT_EQ(HandsetState, r.to) << r.text << " from " << int{r.from};
    EXPECT_EQ(client_->received(), r.queries) << r.text << " from " << int{r.from};
  }
};

TEST_F(CallTracker, TransitionTableRowByRow) {
  AttachClient();
  const Texts none;
  const Texts calls{"SEARCH ACTIVECALLS"};
  // As listed, INPROGRESS leads to talking from each starting state shown. RINGING only asks for
  // the call's type. Any other status asks for the call list. An incoming type rings and an
  // outgoing one calls out, except while talking. An empty list ends in standby. A non-empty list
  // keeps ringing, or otherwise gives muted or talking according to the mute flag.
  const Transition rows[] = {
      {"CALL 12 STATUS INPROGRESS", kStandby, false, kTalking, none},
      {"CALL 12 STATUS INPROGRESS", kRinging, false, kTalking, none},
      {"CALL 12 STATUS INPROGRESS", kMuted, true, kTalking, none},
      {"CALL 12 STATUS INPROGRESS", kCallingOut, false, kTalking, none},
      {"CALL 12 STATUS RINGING", kStandby, false, kStandby, {"GET CALL 12 TYPE"}},
      {"CALL 12 STATUS RINGING", kTalking, false, kTalking, {"GET CALL 12 TYPE"}},
      {"CALL 12 STATUS ROUTING", kCallingOut, false, kCallingOut, none},
      {"CALL 12 STATUS FINISHED", kTalking, false, kTalking, calls},
      {"CALL 12 STATUS ONHOLD", kRinging, false, kRinging, calls},
      {"CALL 12 TYPE INCOMING_PSTN", kTalking, false, kTalking, none},
      {"CALL 12 TYPE INCOMING_PSTN", kStandby, false, kRinging, none},
      {"CALL 12 TYPE INCOMING_P2P", kRinging, false, kRinging, none},
      {"CALL 12 TYPE INCOMING_PSTN", kMuted, true, kRinging, none},
      {"CALL 12 TYPE INCOMING_PSTN", kCallingOut, false, kRinging, none},
      {"CALL 12 TYPE OUTGOING_PSTN", kTalking, false, kTalking, none},
      {"CALL 12 TYPE OUTGOING_P2P", kStandby, false, kCallingOut, none},
      {"CALL 12 TYPE OUTGOING_PSTN", kRinging, false, kCallingOut, none},
      {"CALL 12 TYPE OUTGOING_PSTN", kMuted, false, kCallingOut, none},
      {"CALL 12 TYPE UNKNOWN", kStandby, false, kStandby, none},
      {"CALLS", kTalking, true, kStandby, none},
      {"CALLS ", kRinging, false, kStandby, none},
      {"CALLS 12", kRinging, false, kRinging, none},
      {"CALLS 12", kRinging, true, kRinging, none},
      {"CALLS 12", kStandby, true, kMuted, none},
      {"CALLS 12", kTalking, true, kMuted, none},
      {"CALLS 12", kStandby, false, kTalking, none},
      {"CALLS 12", kCallingOut, false, kTalking, none},
      {"CALLS 12", kMuted, false, kTalking, none},
      {"MUTE ON", kStandby, false, kMuted, none},
      {"MUTE ON", kTalking, false, kMuted, none},
      {"MUTE OFF", kMuted, true, kMuted, calls},
      {"USERSTATUS DND", kTalking, false, kTalking, none},
      {"USERSTATUS ONLINE", kRinging, false, kRinging, none},
  };
  for (const Transition& r : rows) Run(r);
}

// A second call rings during a muted call and ends unanswered: once it is no longer
// listed, the state follows the call that remains, and the handset acts on it again.
TEST_F(CallTracker, RingingEndsWhenTheRingingCallIsNoLongerListed) {
  AttachClient();
  const Texts none, calls{"SEARCH ACTIVECALLS"};
  // Call 51 rings over the muted call 50. While 51 is still listed the handset keeps ringing, and
  // once only 50 is listed the state falls back to muted.
  const Transition rows[] = {
      {"CALL 50 STATUS INPROGRESS", kStandby, false, kTalking, none},
      {"MUTE ON", kTalking, false, kMuted, none},
      {"CALL 51 STATUS RINGING", kMuted, true, kMuted, {"GET CALL 51 TYPE"}},
      {"CALL 51 TYPE INCOMING_PSTN", kMuted, true, kRinging, none},
      {"CALLS 50, 51", kRinging, true, kRinging, none},  // still ringing
      {"CALL 51 STATUS MISSED", kRinging, true, kRinging, calls},
      {"CALLS 50", kRinging, true, kMuted, none},
      {"CALLS 50", kMuted, true, kMuted, none},
  };
  for (const Transition& r : rows) Run(r);
  // Not muted: the remaining call is talking again, and digits dial.
  const Transition unmuted[] = {
      {"CALL 52 TYPE INCOMING_PSTN", kCallingOut, false, kRinging, none},
      {"CALLS 52", kRinging, false, kRinging, none},
      {"CALLS 5, 50, 52", kRinging, false, kRinging, none},
      {"CALLS 50", kRinging, false, kTalking, none},
  };
  for (const Transition& r : unmuted) Run(r);
  client_->clear();
  // The digit goes as DTMF to call 50, the call the last list left current. kNo then sends "hook
  // on", each preceded by FOCUS.
  SendMessageA(bridge(), WM_HANDSET_KEY, kDigit5, 0);
  SendMessageA(bridge(), WM_HANDSET_KEY, kNo, 0);
  EXPECT_EQ(client_->received(), (Texts{"FOCUS", "SET CALL 50 DTMF 5", "FOCUS", "hook on"}));
}

TEST_F(CallTracker, FieldsKeptByEachText) {
  AttachClient();
  Run({"CALL 12 STATUS INPROGRESS", kStandby, false, kTalking, {}});
  EXPECT_EQ(form_->FCurrentCallId, "12");

  Run({"CALL 13 TYPE INCOMING_PSTN", kTalking, false, kTalking, {}});
  EXPECT_EQ(form_->FRingingCallId, "");  // unchanged while talking
  // The type is matched in any letter case, and the ringing id is kept only because the handset
  // was not talking.
  Run({"CALL 13 TYPE incoming_pstn", kStandby, false, kRinging, {}});
  EXPECT_EQ(form_->FRingingCallId, "13");

  // With two ids, the first becomes the held call and the second the current one.
  Run({"CALLS 5, 7", kStandby, false, kTalking, {}});
  EXPECT_TRUE(form_->FMultiCall);
  EXPECT_EQ(form_->FHeldCallId, "5");
  EXPECT_EQ(form_->FCurrentCallId, "7");

  // Only five tokens are read.
  Run({"CALLS 1, 2, 3, 4, 5", kStandby, false, kTalking, {}});
  // The tokens read are "CALLS", "1,", "2,", "3," and "4,". The last, "4,", becomes the current id
  // as it stands, comma included, and the one before it becomes the held id with its comma
  // dropped.
  EXPECT_EQ(form_->FHeldCallId, "3");
  EXPECT_EQ(form_->FCurrentCallId, "4,");

  // A single id clears the multi-call flag.
  Run({"CALLS 9", kStandby, false, kTalking, {}});
  EXPECT_FALSE(form_->FMultiCall);
  EXPECT_EQ(form_->FCurrentCallId, "9");

  Run({"MUTE ON", kTalking, false, kMuted, {}});
  EXPECT_TRUE(form_->FMuted);
  // "mute off" in lower case is still understood, and it asks for the call list.
  Run({"mute off", kMuted, true, kMuted, {"SEARCH ACTIVECALLS"}});
  EXPECT_FALSE(form_->FMuted);
  // An empty list clears both the mute and the multi-call flags.
  Run({"CALLS", kTalking, true, kStandby, {}});
  EXPECT_FALSE(form_->FMuted);
  EXPECT_FALSE(form_->FMultiCall);

  // The user status is matched in any letter case, and any status other than DND clears the flag.
  Run({"userstatus dnd", kStandby, false, kStandby, {}});
  EXPECT_TRUE(form_->FDoNotDisturb);
  Run({"USERSTATUS AWAY", kStandby, false, kStandby, {}});
  EXPECT_FALSE(form_->FDoNotDisturb);
}

TEST_F(CallTracker, IncomingCallWhileDoNotDisturbEndsKeyMode) {
  AttachClient();
  KeyMode = 1;
  Run({"CALL 3 TYPE INCOMING_PSTN", kStandby, false, kRinging, {}});
  // Without do-not-disturb, the incoming call leaves KeyMode as it was.
  EXPECT_EQ(KeyMode, 1);
  Run({"USERSTATUS DND", kStandby, false, kStandby, {}});
  Run({"CALL 3 TYPE INCOMING_PSTN", kStandby, false, kRinging, {}});
  EXPECT_EQ(KeyMode, 0);
}

TEST_F(CallTracker, TextsThatChangeNothing) {
  AttachClient();
  // A current id is preset so that a text wrongly taking an id would show up below.
  form_->FCurrentCallId = "1";
  const char* texts[] = {
      "CALL 12 STATUS",              // three tokens
      "CALL 12 FOO BAR",             //
      "CALL 12 status INPROGRESS",   // STATUS is compared with case counting
      "CALL  12 STATUS INPROGRESS",  // a doubled space ends the split
      " CALL 12 STATUS INPROGRESS",  // so does a leading one
      "CALLSX 12",                   //
      "MUTE MAYBE",                  //
      "",                            //
      "HELLO WORLD",                 //
      "CALL 12 TYPE",                //
  };
  // Each text is tried from kCallingOut and must leave it there, with nothing sent.
  for (const char* text : texts) Run({text, kCallingOut, false, kCallingOut, {}});
  EXPECT_EQ(form_->FCurrentCallId, "1");
  EXPECT_FALSE(form_->FMuted);
  // Status values count letter case: this one is "another status".
  Run({"CALL 12 STATUS inprogress", kCallingOut, false, kCallingOut, {"SEARCH ACTIVECALLS"}});
  // "call" in any case is the same word.
  Run({"call 12 STATUS INPROGRESS", kCallingOut, false, kTalking, {}});
}

TEST_F(CallTracker, RingingQueriesTheNumberAsTheClientMeansIt) {
  AttachClient();
  // The id is queried as the number it reads as, so "0012" is asked for as 12 and a negative id
  // keeps its sign.
  Run({"CALL 0012 STATUS RINGING", kStandby, false, kStandby, {"GET CALL 12 TYPE"}});
  Run({"CALL -5 STATUS RINGING", kStandby, false, kStandby, {"GET CALL -5 TYPE"}});
  Run({"CALL 2147483647 STATUS RINGING", kStandby, false, kStandby, {"GET CALL 2147483647 TYPE"}});
  // Not a number, or not one of 32 bits: the text is dropped, not a wrong call queried.
  Run({"CALL abc STATUS RINGING", kStandby, false, kStandby, {}});
  // 4294967308 is 2^32 + 12; cut to 32 bits it would become 12, so the text is dropped instead.
  Run({"CALL 4294967308 STATUS RINGING", kStandby, false, kStandby, {}});
  Run({"CALL 12x STATUS RINGING", kStandby, false, kStandby, {}});
}

TEST_F(CallTracker, QueriesWhileNoClientIsAttachedAreDropped) {
  // Not attached: the client's texts are not taken and nothing is sent.
  HandsetState = kStandby;
  // The text is still answered 1 without a client attached.
  EXPECT_EQ(Notify("CALL 12 STATUS FINISHED"), 1);
  SendMessageA(bridge(), WM_CALL_QUERY, kQueryActiveCalls, 0);
  SendMessageA(bridge(), WM_CALL_QUERY, kQueryCallType, 12);
  EXPECT_EQ(client_->received(), Texts{});
  // Nothing is written to the diagnostics list either.
  EXPECT_EQ(form_->Memo2->Lines.Count(), 0);
}

TEST_F(CallTracker, CallQueryMessage) {
  AttachClient();
  // The id passes through LPARAM as a sign-extended 32-bit value and comes out as "-7".
  SendMessageA(bridge(), WM_CALL_QUERY, kQueryCallType,
               static_cast<LPARAM>(static_cast<int32_t>(-7)));
  SendMessageA(bridge(), WM_CALL_QUERY, kQueryCallType, 0x1'0000'0005);  // the low 32 bits count
  SendMessageA(bridge(), WM_CALL_QUERY, kQueryActiveCalls, 0);
  // Query kind 2 is neither of the two known kinds, so nothing is sent for it.
  SendMessageA(bridge(), WM_CALL_QUERY, 2, 0);
  EXPECT_EQ(client_->received(),
            (Texts{"GET CALL -7 TYPE", "GET CALL 5 TYPE", "SEARCH ACTIVECALLS"}));
}

TEST_F(CallTracker, TypicalIncomingCall) {
  AttachClient();
  Run({"CALL 12 STATUS RINGING", kStandby, false, kStandby, {"GET CALL 12 TYPE"}});
  Run({"CALL 12 TYPE INCOMING_PSTN", kStandby, false, kRinging, {}});
  SendMessageA(bridge(), WM_HANDSET_KEY, kYes, 0);  // answer
  // Answering sends FOCUS, then sets call 12, the ringing call, to INPROGRESS.
  EXPECT_EQ(client_->received(), (Texts{"FOCUS", "SET CALL 12 STATUS INPROGRESS"}));
  // The state becomes talking only once the client reports INPROGRESS, not when the key is
  // pressed.
  Run({"CALL 12 STATUS INPROGRESS", kRinging, false, kTalking, {}});
  Run({"CALLS 12", kTalking, false, kTalking, {}});
  Run({"CALL 12 STATUS FINISHED", kTalking, false, kTalking, {"SEARCH ACTIVECALLS"}});
  // The list text ends in a space with no ids after it, so it counts as empty and the handset
  // returns to standby.
  Run({"CALLS ", kTalking, false, kStandby, {}});
}

}  // namespace
}  // namespace vz::bridge_test
