// The call tracker: each client text against a starting state, the state it leaves, the
// queries it makes and the fields it keeps.
#include "fixture.h"

namespace vz::bridge_test {
namespace {

using namespace vz::bridge;

struct Row {
  const char* text;
  uint8_t from;
  bool muted;
  uint8_t to;
  Texts queries;  // what reaches the client once the posted queries are handled
};

class CallTracker : public BridgeTest {
 protected:
  void Run(const Row& r) {
    HandsetState = r.from;
    form_->FMuted = r.muted;
    client_->clear();
    EXPECT_EQ(Notify(r.text), 1) << r.text;
    EXPECT_EQ(HandsetState, r.to) << r.text << " from " << int{r.from};
    EXPECT_EQ(client_->received(), r.queries) << r.text << " from " << int{r.from};
  }
};

TEST_F(CallTracker, TransitionTableRowByRow) {
  AttachClient();
  const Texts none;
  const Texts calls{"SEARCH ACTIVECALLS"};
  const Row rows[] = {
      {"CALL 12 STATUS INPROGRESS", 0, false, 6, none},
      {"CALL 12 STATUS INPROGRESS", 1, false, 6, none},
      {"CALL 12 STATUS INPROGRESS", 2, true, 6, none},
      {"CALL 12 STATUS INPROGRESS", 4, false, 6, none},
      {"CALL 12 STATUS RINGING", 0, false, 0, {"GET CALL 12 TYPE"}},
      {"CALL 12 STATUS RINGING", 6, false, 6, {"GET CALL 12 TYPE"}},
      {"CALL 12 STATUS ROUTING", 4, false, 4, none},
      {"CALL 12 STATUS FINISHED", 6, false, 6, calls},
      {"CALL 12 STATUS ONHOLD", 1, false, 1, calls},
      {"CALL 12 TYPE INCOMING_PSTN", 6, false, 6, none},
      {"CALL 12 TYPE INCOMING_PSTN", 0, false, 1, none},
      {"CALL 12 TYPE INCOMING_P2P", 1, false, 1, none},
      {"CALL 12 TYPE INCOMING_PSTN", 2, true, 1, none},
      {"CALL 12 TYPE INCOMING_PSTN", 4, false, 1, none},
      {"CALL 12 TYPE OUTGOING_PSTN", 6, false, 6, none},
      {"CALL 12 TYPE OUTGOING_P2P", 0, false, 4, none},
      {"CALL 12 TYPE OUTGOING_PSTN", 1, false, 4, none},
      {"CALL 12 TYPE OUTGOING_PSTN", 2, false, 4, none},
      {"CALL 12 TYPE UNKNOWN", 0, false, 0, none},
      {"CALLS", 6, true, 0, none},
      {"CALLS ", 1, false, 0, none},
      {"CALLS 12", 1, false, 1, none},
      {"CALLS 12", 1, true, 1, none},
      {"CALLS 12", 0, true, 2, none},
      {"CALLS 12", 6, true, 2, none},
      {"CALLS 12", 0, false, 6, none},
      {"CALLS 12", 4, false, 6, none},
      {"CALLS 12", 2, false, 6, none},
      {"MUTE ON", 0, false, 2, none},
      {"MUTE ON", 6, false, 2, none},
      {"MUTE OFF", 2, true, 2, calls},
      {"USERSTATUS DND", 6, false, 6, none},
      {"USERSTATUS ONLINE", 1, false, 1, none},
  };
  for (const Row& r : rows) Run(r);
}

TEST_F(CallTracker, FieldsKeptByEachText) {
  AttachClient();
  Run({"CALL 12 STATUS INPROGRESS", 0, false, 6, {}});
  EXPECT_EQ(form_->FCurrentCallId, "12");

  Run({"CALL 13 TYPE INCOMING_PSTN", 6, false, 6, {}});
  EXPECT_EQ(form_->FRingingCallId, "");  // unchanged while talking
  Run({"CALL 13 TYPE incoming_pstn", 0, false, 1, {}});
  EXPECT_EQ(form_->FRingingCallId, "13");

  Run({"CALLS 5, 7", 0, false, 6, {}});
  EXPECT_TRUE(form_->FMultiCall);
  EXPECT_EQ(form_->FHeldCallId, "5");
  EXPECT_EQ(form_->FCurrentCallId, "7");

  // Only five tokens are read.
  Run({"CALLS 1, 2, 3, 4, 5", 0, false, 6, {}});
  EXPECT_EQ(form_->FHeldCallId, "3");
  EXPECT_EQ(form_->FCurrentCallId, "4,");

  Run({"CALLS 9", 0, false, 6, {}});
  EXPECT_FALSE(form_->FMultiCall);
  EXPECT_EQ(form_->FCurrentCallId, "9");

  Run({"MUTE ON", 6, false, 2, {}});
  EXPECT_TRUE(form_->FMuted);
  Run({"mute off", 2, true, 2, {"SEARCH ACTIVECALLS"}});
  EXPECT_FALSE(form_->FMuted);
  Run({"CALLS", 6, true, 0, {}});
  EXPECT_FALSE(form_->FMuted);
  EXPECT_FALSE(form_->FMultiCall);

  Run({"userstatus dnd", 0, false, 0, {}});
  EXPECT_TRUE(form_->FDoNotDisturb);
  Run({"USERSTATUS AWAY", 0, false, 0, {}});
  EXPECT_FALSE(form_->FDoNotDisturb);
}

TEST_F(CallTracker, IncomingCallWhileDoNotDisturbEndsKeyMode) {
  AttachClient();
  KeyMode = 1;
  Run({"CALL 3 TYPE INCOMING_PSTN", 0, false, 1, {}});
  EXPECT_EQ(KeyMode, 1);
  Run({"USERSTATUS DND", 0, false, 0, {}});
  Run({"CALL 3 TYPE INCOMING_PSTN", 0, false, 1, {}});
  EXPECT_EQ(KeyMode, 0);
}

TEST_F(CallTracker, TextsThatChangeNothing) {
  AttachClient();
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
  for (const char* text : texts) Run({text, 4, false, 4, {}});
  EXPECT_EQ(form_->FCurrentCallId, "1");
  EXPECT_FALSE(form_->FMuted);
  // Status values count letter case: this one is "another status".
  Run({"CALL 12 STATUS inprogress", 4, false, 4, {"SEARCH ACTIVECALLS"}});
  // "call" in any case is the same word.
  Run({"call 12 STATUS INPROGRESS", 4, false, 6, {}});
}

TEST_F(CallTracker, RingingQueriesTheNumberAsTheClientMeansIt) {
  AttachClient();
  Run({"CALL 0012 STATUS RINGING", 0, false, 0, {"GET CALL 12 TYPE"}});
  Run({"CALL -5 STATUS RINGING", 0, false, 0, {"GET CALL -5 TYPE"}});
  Run({"CALL 2147483647 STATUS RINGING", 0, false, 0, {"GET CALL 2147483647 TYPE"}});
  // Not a number, or not one of 32 bits: the text is dropped, not a wrong call queried.
  Run({"CALL abc STATUS RINGING", 0, false, 0, {}});
  Run({"CALL 4294967308 STATUS RINGING", 0, false, 0, {}});
  Run({"CALL 12x STATUS RINGING", 0, false, 0, {}});
}

TEST_F(CallTracker, QueriesWhileNoClientIsAttachedAreDropped) {
  // Not attached: the client's texts are not taken and nothing is sent.
  HandsetState = 0;
  EXPECT_EQ(Notify("CALL 12 STATUS FINISHED"), 1);
  SendMessageA(bridge(), WM_CALL_QUERY, 1, 0);
  SendMessageA(bridge(), WM_CALL_QUERY, 0, 12);
  EXPECT_EQ(client_->received(), Texts{});
  EXPECT_EQ(form_->Memo2->Lines.Count(), 0);
}

TEST_F(CallTracker, CallQueryMessage) {
  AttachClient();
  SendMessageA(bridge(), WM_CALL_QUERY, 0, static_cast<LPARAM>(static_cast<int32_t>(-7)));
  SendMessageA(bridge(), WM_CALL_QUERY, 0, 0x1'0000'0005);  // the low 32 bits count
  SendMessageA(bridge(), WM_CALL_QUERY, 1, 0);
  SendMessageA(bridge(), WM_CALL_QUERY, 2, 0);
  EXPECT_EQ(client_->received(),
            (Texts{"GET CALL -7 TYPE", "GET CALL 5 TYPE", "SEARCH ACTIVECALLS"}));
}

TEST_F(CallTracker, TypicalIncomingCall) {
  AttachClient();
  Run({"CALL 12 STATUS RINGING", 0, false, 0, {"GET CALL 12 TYPE"}});
  Run({"CALL 12 TYPE INCOMING_PSTN", 0, false, 1, {}});
  SendMessageA(bridge(), WM_HANDSET_KEY, 27, 0);  // answer
  EXPECT_EQ(client_->received(), (Texts{"FOCUS", "SET CALL 12 STATUS INPROGRESS"}));
  Run({"CALL 12 STATUS INPROGRESS", 1, false, 6, {}});
  Run({"CALLS 12", 6, false, 6, {}});
  Run({"CALL 12 STATUS FINISHED", 6, false, 6, {"SEARCH ACTIVECALLS"}});
  Run({"CALLS ", 6, false, 0, {}});
}

}  // namespace
}  // namespace vz::bridge_test
