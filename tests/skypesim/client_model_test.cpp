// The client's answers to single commands, and whole call sequences driven by commands,
// verbs and ticks, checked text by text.
#include "client_model.h"

#include <gtest/gtest.h>

#include "verbs.h"

namespace vz::skypesim {
namespace {

// One command given to a fresh client, and the complete list of texts it must answer with, in
// order.
struct CommandCase {
  const char* command;
  Texts expected;
};

// Each parameter gets its own ClientModel inside the test body, so no mute, status or device
// setting carries over from one case to the next.
class FreshClient : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FreshClient, Answers) {
  ClientModel model;
  EXPECT_EQ(model.command(GetParam().command), GetParam().expected) << GetParam().command;
}

// Command words match in any letter case, and replies use upper case. A fresh client has no call,
// so "SET MUTE ON" still answers "MUTE OFF". "PROTOCOL 99" answers 8 while "PROTOCOL 5" echoes 5.
// The default model accepts "USB Audio Device" but not "USB Audio Device (2)", so it knows one
// device by that name. A trailing space after a device name is dropped. A name given in lower case
// is answered in the spelling the model knows. GET CALL and SET CALL use different error numbers
// (11/12 against 19/20) for the same faults.
INSTANTIATE_TEST_SUITE_P(
    Commands, FreshClient,
    ::testing::Values(
        CommandCase{"SEARCH ACTIVECALLS", {"CALLS "}},
        CommandCase{"search activecalls", {"CALLS "}}, CommandCase{"GET MUTE", {"MUTE OFF"}},
        CommandCase{"Get Mute", {"MUTE OFF"}},
        CommandCase{"SET MUTE ON", {"MUTE OFF"}},  // no call in progress
        CommandCase{"SET MUTE OFF", {"MUTE OFF"}},
        CommandCase{"SET MUTE LOUD", {"ERROR 1 General syntax error"}},
        CommandCase{"GET USERSTATUS", {"USERSTATUS ONLINE"}},
        CommandCase{"SET USERSTATUS dnd", {"USERSTATUS DND"}},
        CommandCase{"SET USERSTATUS LOGGEDOUT", {"USERSTATUS LOGGEDOUT"}},
        CommandCase{"SET USERSTATUS BUSY", {"ERROR 28 Unknown userstatus"}},
        CommandCase{"SET USERSTATUS", {"ERROR 28 Unknown userstatus"}},
        CommandCase{"FOCUS", {"FOCUS"}}, CommandCase{"PING", {"PONG"}},
        CommandCase{"PROTOCOL 5", {"PROTOCOL 5"}}, CommandCase{"PROTOCOL 99", {"PROTOCOL 8"}},
        CommandCase{"PROTOCOL five", {"ERROR 1 General syntax error"}},
        CommandCase{"HOOK ON", {"HOOK ON"}}, CommandCase{"hook off", {"HOOK OFF"}},
        CommandCase{"HOOK", {"ERROR 1 General syntax error"}},
        CommandCase{"", {"ERROR 2 Unknown command"}},
        CommandCase{"DIAL 5", {"ERROR 2 Unknown command"}},
        CommandCase{"GET PRIVILEGE", {"ERROR 7 GET: invalid WHAT"}},
        CommandCase{"SET PRIVILEGE", {"ERROR 18 SET: invalid WHAT"}},
        CommandCase{"SEARCH FRIENDS", {"ERROR 3 Search: unknown WHAT"}},
        CommandCase{"CALL", {"ERROR 4 Empty target not allowed"}},
        // "#id" comes back in front of the reply, errors included.
        CommandCase{"#12 GET MUTE", {"#12 MUTE OFF"}},
        CommandCase{"#x DIAL", {"#x ERROR 2 Unknown command"}},
        CommandCase{"#only", {"#only ERROR 2 Unknown command"}},
        // Keys: digits, letters, # * +, the named keys, any letter case.
        CommandCase{"BTN_PRESSED 1", {"BTN_PRESSED 1"}},
        CommandCase{"btn_released yes", {"BTN_RELEASED YES"}},
        CommandCase{"BTN_RELEASED q", {"BTN_RELEASED Q"}},
        CommandCase{"BTN_RELEASED #", {"BTN_RELEASED #"}},
        CommandCase{"BTN_RELEASED *", {"BTN_RELEASED *"}},
        CommandCase{"btn_released +", {"BTN_RELEASED +"}},
        CommandCase{"BTN_PRESSED PageDown", {"BTN_PRESSED PAGEDOWN"}},
        CommandCase{"BTN_PRESSED skype", {"BTN_PRESSED SKYPE"}},
        CommandCase{"BTN_PRESSED 12", {"ERROR 74 Invalid key"}},
        CommandCase{"BTN_PRESSED LEFT", {"ERROR 74 Invalid key"}},
        CommandCase{"BTN_PRESSED \xC3\xA9", {"ERROR 74 Invalid key"}},
        CommandCase{"BTN_PRESSED", {"ERROR 74 Invalid key"}},
        CommandCase{"BTN_PRESSED 1 2", {"ERROR 74 Invalid key"}},
        // Sound devices: "" is the system default; only known names are taken.
        CommandCase{"GET AUDIO_IN", {"AUDIO_IN "}}, CommandCase{"GET RINGER", {"RINGER "}},
        CommandCase{"SET AUDIO_OUT USB Audio Device", {"AUDIO_OUT USB Audio Device"}},
        CommandCase{"SET RINGER usb audio device", {"RINGER USB Audio Device"}},
        CommandCase{"SET AUDIO_IN USB Audio Device ", {"AUDIO_IN USB Audio Device"}},
        CommandCase{"SET AUDIO_OUT ", {"AUDIO_OUT "}},
        CommandCase{"SET AUDIO_IN Nothing Here", {"ERROR 50 cannot set device"}},
        CommandCase{"SET AUDIO_OUT USB Audio Device (2)", {"ERROR 50 cannot set device"}},
        CommandCase{"SET AUDIO_OUT USB Audio", {"ERROR 50 cannot set device"}},
        // Calls that do not exist, or ids that are not call numbers.
        CommandCase{"GET CALL 5 TYPE", {"ERROR 12 Unknown call"}},
        CommandCase{"GET CALL abc TYPE", {"ERROR 11 Invalid call id"}},
        CommandCase{"GET CALL -5 TYPE", {"ERROR 11 Invalid call id"}},
        CommandCase{"GET CALL", {"ERROR 11 Invalid call id"}},
        CommandCase{"SET CALL 5 STATUS FINISHED", {"ERROR 20 Unknown call"}},
        CommandCase{"SET CALL 5x STATUS FINISHED", {"ERROR 19 Invalid call id"}}));

// A refused SET leaves the earlier setting in place, so the following GET still reads the UTF-8
// name. AUDIO_IN keeps its own empty default, and device() returns the same string the GET reply
// carries.
TEST(Devices, ASetDeviceIsReadBackAndARefusedOneChangesNothing) {
  const std::string french = "Haut-parleurs (p\xC3\xA9riph\xC3\xA9rique USB)";
  ClientModel model({"USB Audio Device", french});
  EXPECT_EQ(model.command("SET AUDIO_OUT " + french), Texts{"AUDIO_OUT " + french});
  EXPECT_EQ(model.command("SET AUDIO_OUT Missing"), Texts{"ERROR 50 cannot set device"});
  EXPECT_EQ(model.command("GET AUDIO_OUT"), Texts{"AUDIO_OUT " + french});
  EXPECT_EQ(model.command("GET AUDIO_IN"), Texts{"AUDIO_IN "});  // each device on its own
  EXPECT_EQ(model.device(Device::kAudioOut), french);
}

// Names that repeat, compared without regard to letter case, are numbered by occurrence and keep
// their own spelling. Here the third entry is the second occurrence, so it becomes "(2)", and the
// fourth becomes "(3)". Lookup ignores case, so "USB Audio Device (2)" finds the lower-case entry,
// and "(4)" does not exist.
TEST(Devices, ARepeatedNameIsKnownWithANumber) {
  ClientModel model({"USB Audio Device", "Realtek", "usb audio device", "USB Audio Device"});
  EXPECT_EQ(model.known_devices(),
            (Texts{"USB Audio Device", "Realtek", "usb audio device (2)", "USB Audio Device (3)"}));
  EXPECT_EQ(model.command("SET AUDIO_IN USB Audio Device (2)"),
            Texts{"AUDIO_IN usb audio device (2)"});
  EXPECT_EQ(model.command("SET AUDIO_IN USB Audio Device (4)"),
            Texts{"ERROR 50 cannot set device"});
}

// A device with both sides is one device; two devices of one name are two.
TEST(Devices, TheMachinesDevicesAreItsOutputsThenTheInputsTheyDoNotName) {
  // Output names, input names, and the list known_devices must report for them.
  struct Case {
    Texts outs, ins, known;
  };
  // An input is taken as the other side of an output with the same name, ignoring case ("usb"
  // joins "USB"), but only as many times as that name appears among the outputs. Extra inputs are
  // appended after all outputs and numbered: in the fourth case the second "USB" input becomes
  // "USB (2)". No devices gives an empty list.
  for (const Case& c : std::vector<Case>{
           {{"USB", "Realtek"}, {"USB", "Realtek"}, {"USB", "Realtek"}},
           {{"USB"}, {"Mic Array", "usb"}, {"USB", "Mic Array"}},
           {{"USB", "USB"}, {"USB"}, {"USB", "USB (2)"}},
           {{"USB"}, {"USB", "Webcam", "USB"}, {"USB", "Webcam", "USB (2)"}},
           {{}, {}, {}},
       }) {
    // machine_devices builds the list, the constructor takes it, and known_devices returns it with
    // repeats numbered.
    EXPECT_EQ(ClientModel(ClientModel::machine_devices(c.outs, c.ins)).known_devices(), c.known)
        << c.outs.size() << " outputs, " << c.ins.size() << " inputs";
  }
}

// The model knows "USB Audio Device" twice, so the second is "USB Audio Device (2)", and it also
// knows "Realtek".
TEST(Devices, OtherKeepsReportingAnotherDeviceForAName) {
  ClientModel model({"USB Audio Device", "USB Audio Device", "Realtek"});
  struct Row {
    std::string input;
    Texts expected;
  };
  // After ".other usb audio", any SET whose name falls under that text, ignoring case, is answered
  // with Realtek instead. This holds even for "(16)", which is not a known device. GET then reads
  // back Realtek, so the substituted device is the one stored. ".other off" restores normal
  // matching.
  const Row rows[] = {
      {".other usb audio", {}},
      {"SET AUDIO_OUT USB Audio Device", {"AUDIO_OUT Realtek"}},
      {"SET AUDIO_OUT USB Audio Device (2)", {"AUDIO_OUT Realtek"}},
      {"SET RINGER USB Audio Device (16)", {"RINGER Realtek"}},
      {"GET AUDIO_OUT", {"AUDIO_OUT Realtek"}},
      {"SET AUDIO_IN Realtek", {"AUDIO_IN Realtek"}},
      {".other off", {}},
      {"SET AUDIO_OUT USB Audio Device (2)", {"AUDIO_OUT USB Audio Device (2)"}},
  };
  // Lines starting with '.' go through run_verb, which must report no error and return the listed
  // texts. All other lines are commands.
  for (const Row& r : rows) {
    if (r.input[0] == '.') {
      VerbResult v = run_verb(model, r.input);
      EXPECT_EQ(v.error, "") << r.input;
      EXPECT_EQ(v.texts, r.expected) << r.input;
    } else {
      EXPECT_EQ(model.command(r.input), r.expected) << r.input;
    }
  }
  // Without an argument the verb gives its usage text as the error.
  EXPECT_EQ(run_verb(model, ".other").error, "usage: .other NAME|off");
  // With every known device under the name, the client falls back to the system's default.
  ClientModel only_usb({"USB Audio Device"});
  // The field is set directly here, bypassing the verb, to the same effect as ".other USB".
  only_usb.reports_other_for = "USB";
  // The reply carries the empty name, which is the system default.
  EXPECT_EQ(only_usb.command("SET AUDIO_OUT USB Audio Device"), Texts{"AUDIO_OUT "});
}

// A step is a command, a verb (starting with '.'), or "~tick" for one second passing.
struct Step {
  // A command, a verb, or "~tick".
  std::string input;
  // Every text the step must produce, in order. A verb failure appears as one "verb error: ..."
  // text.
  Texts expected;
};

// "~tick" is checked first, so it never reaches the command parser. A verb error is turned into a
// single text so that expected lists can compare it like any other reply.
Texts run_step(ClientModel& model, const Step& step) {
  if (step.input == "~tick") return model.tick();
  if (step.input.starts_with(".")) {
    VerbResult r = run_verb(model, step.input);
    if (!r.error.empty()) return {"verb error: " + r.error};
    return r.texts;
  }
  return model.command(step.input);
}

// The model is taken by value, so each sequence runs on its own copy, and a default-built client
// is used when none is given. EXPECT keeps playing after a mismatch, and the step index names the
// failing step.
void play(const std::vector<Step>& steps, ClientModel model = ClientModel()) {
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(run_step(model, steps[i]), steps[i].expected)
        << "step " << i << ": " << steps[i].input;
  }
}

// ".ring" without a type makes an incoming PSTN call, announced as CONF_ID 0 followed by RINGING.
// Ticks count only calls in progress. DTMF takes one character from the digits, '#' and '*'. "HOOK
// ON" ends the call in progress and turns mute back off. The finished call stays queryable with
// its duration frozen at 2. SEARCH CALLS lists it, but SEARCH ACTIVECALLS does not.
TEST(CallSequence, IncomingCallAnsweredMutedAndHungUpByTheProgram) {
  play({
      {".ring 1218", {"CALL 1218 CONF_ID 0", "CALL 1218 STATUS RINGING"}},
      {"GET CALL 1218 TYPE", {"CALL 1218 TYPE INCOMING_PSTN"}},
      {"SEARCH ACTIVECALLS", {"CALLS 1218"}},
      {"~tick", {}},  // ringing calls have no duration
      {"SET CALL 1218 STATUS INPROGRESS",
       {"CALL 1218 STATUS INPROGRESS", "CALL 1218 VIDEO_STATUS VIDEO_NONE",
        "CALL 1218 VAA_INPUT_STATUS FALSE"}},
      {"~tick", {"CALL 1218 DURATION 1"}},
      {"~tick", {"CALL 1218 DURATION 2"}},
      {"SET MUTE ON", {"MUTE ON"}},
      {"GET MUTE", {"MUTE ON"}},
      {"SET CALL 1218 DTMF 5", {"SET CALL 1218 DTMF 5"}},
      {"set call 1218 dtmf #", {"SET CALL 1218 DTMF #"}},
      {"SET CALL 1218 DTMF *", {"SET CALL 1218 DTMF *"}},
      {"SET CALL 1218 DTMF 55", {"ERROR 42 Invalid DTMF code"}},
      {"SET CALL 1218 DTMF A", {"ERROR 42 Invalid DTMF code"}},
      {"SET CALL 1218 DTMF", {"ERROR 21 Unknown/disallowed call prop"}},
      {"SET CALL 1218 VOLUME 5", {"ERROR 21 Unknown/disallowed call prop"}},
      {"SET CALL 1218 STATUS RINGING", {"ERROR 21 Unknown/disallowed call prop"}},
      {"hook on", {"HOOK ON", "CALL 1218 STATUS FINISHED", "MUTE OFF"}},
      {"SEARCH ACTIVECALLS", {"CALLS "}},
      {"~tick", {}},
      {"GET CALL 1218 STATUS", {"CALL 1218 STATUS FINISHED"}},
      {"GET CALL 1218 DURATION", {"CALL 1218 DURATION 2"}},
      {"GET CALL 1218 PARTICIPANTS", {"ERROR 13 Invalid PROP"}},
      {"SET CALL 1218 STATUS FINISHED", {"ERROR 24 Cannot hangup inactive call"}},
      {"SET CALL 1218 DTMF 1", {"ERROR 21 Unknown/disallowed call prop"}},
      {"SEARCH CALLS", {"CALLS 1218"}},
  });
}

// The verbs play the far end. ".answer" needs a ringing call, ".end" needs an active one, and
// ".mute" needs a call in progress. Ending the call resets mute.
TEST(CallSequence, IncomingCallAnsweredAndEndedAtTheClient) {
  play({
      {".ring 7 incoming_p2p", {"CALL 7 CONF_ID 0", "CALL 7 STATUS RINGING"}},
      {"GET CALL 7 TYPE", {"CALL 7 TYPE INCOMING_P2P"}},
      {".answer 7",
       {"CALL 7 STATUS INPROGRESS", "CALL 7 VIDEO_STATUS VIDEO_NONE",
        "CALL 7 VAA_INPUT_STATUS FALSE"}},
      {".answer 7", {"verb error: call 7 is not ringing"}},
      {".mute on", {"MUTE ON"}},
      {".end 7", {"CALL 7 STATUS FINISHED", "MUTE OFF"}},
      {".end 7", {"verb error: no active call 7"}},
      {".mute on", {"verb error: no call in progress to mute"}},
  });
}

// An outgoing call announces UNPLACED, ROUTING and RINGING, with no CONF_ID. The program cannot
// move it to INPROGRESS, but ".answer" can.
TEST(CallSequence, OutgoingCallGoesThroughUnplacedRoutingRingingInProgress) {
  play({
      {".ring 56 OUTGOING_P2P",
       {"CALL 56 STATUS UNPLACED", "CALL 56 STATUS ROUTING", "CALL 56 STATUS RINGING"}},
      {"GET CALL 56 TYPE", {"CALL 56 TYPE OUTGOING_P2P"}},
      // Only the far end answers an outgoing call.
      {"SET CALL 56 STATUS INPROGRESS", {"ERROR 23 Cannot resume this call at the moment"}},
      {".answer 56",
       {"CALL 56 STATUS INPROGRESS", "CALL 56 VIDEO_STATUS VIDEO_NONE",
        "CALL 56 VAA_INPUT_STATUS FALSE"}},
      {"~tick", {"CALL 56 DURATION 1"}},
      {"SET CALL 56 STATUS FINISHED", {"CALL 56 STATUS FINISHED"}},
  });
}

// With no earlier calls, numbering starts at 1218 and then counts up. The "#3" tag goes only in
// front of the first text of the reply. A target starting with '+' makes a PSTN call, and any
// other target a P2P call.
TEST(CallSequence, CallCommandPlacesACallWithTheNextNumber) {
  play({
      {"CALL echo123",
       {"CALL 1218 STATUS UNPLACED", "CALL 1218 STATUS ROUTING", "CALL 1218 STATUS RINGING"}},
      {"#3 CALL +3725551234",
       {"#3 CALL 1219 STATUS UNPLACED", "CALL 1219 STATUS ROUTING", "CALL 1219 STATUS RINGING"}},
      {"GET CALL 1218 TYPE", {"CALL 1218 TYPE OUTGOING_P2P"}},
      {"GET CALL 1219 TYPE", {"CALL 1219 TYPE OUTGOING_PSTN"}},
      {"SEARCH ACTIVECALLS", {"CALLS 1218, 1219"}},
  });
}

// Holding an in-progress call first repeats its status and then reports LOCALHOLD, while holding a
// call that is already held only reports LOCALHOLD. A ringing call cannot be held. Mute needs a
// call in progress.
TEST(CallSequence, HoldResumeAndASecondCall) {
  play({
      {".ring 25", {"CALL 25 CONF_ID 0", "CALL 25 STATUS RINGING"}},
      {"SET CALL 25 STATUS INPROGRESS",
       {"CALL 25 STATUS INPROGRESS", "CALL 25 VIDEO_STATUS VIDEO_NONE",
        "CALL 25 VAA_INPUT_STATUS FALSE"}},
      {".ring 56", {"CALL 56 CONF_ID 0", "CALL 56 STATUS RINGING"}},
      {"SEARCH ACTIVECALLS", {"CALLS 25, 56"}},
      // The reply names the status before the hold; the hold follows.
      {"SET CALL 25 STATUS ONHOLD", {"CALL 25 STATUS INPROGRESS", "CALL 25 STATUS LOCALHOLD"}},
      {"SET CALL 25 STATUS ONHOLD", {"CALL 25 STATUS LOCALHOLD"}},
      {"SET CALL 56 STATUS ONHOLD", {"ERROR 22 Cannot hold this call at the moment"}},
      {"SET MUTE ON", {"MUTE OFF"}},  // nothing in progress while 25 is held and 56 rings
      {"SET CALL 56 STATUS INPROGRESS",
       {"CALL 56 STATUS INPROGRESS", "CALL 56 VIDEO_STATUS VIDEO_NONE",
        "CALL 56 VAA_INPUT_STATUS FALSE"}},
      {"~tick", {"CALL 56 DURATION 1"}},
      // Resuming 25 puts 56 on hold; 25 was answered before, so no video texts again.
      {"SET CALL 25 STATUS INPROGRESS", {"CALL 25 STATUS INPROGRESS", "CALL 56 STATUS LOCALHOLD"}},
      {"SET CALL 25 STATUS INPROGRESS", {"CALL 25 STATUS INPROGRESS"}},
      {"~tick", {"CALL 25 DURATION 1"}},
      {"HOOK ON", {"HOOK ON", "CALL 25 STATUS FINISHED"}},
      {"HOOK ON", {"HOOK ON"}},  // 56 is held, not in progress
      {"SEARCH ACTIVECALLS", {"CALLS 56"}},
  });
}

// Answering 56 while 25 is in progress puts 25 on hold. The hold is reported right after 56's
// INPROGRESS text and before 56's video texts.
TEST(CallSequence, AnsweringWhileTalkingHoldsTheFirstCall) {
  play({
      {".ring 25", {"CALL 25 CONF_ID 0", "CALL 25 STATUS RINGING"}},
      {".answer 25",
       {"CALL 25 STATUS INPROGRESS", "CALL 25 VIDEO_STATUS VIDEO_NONE",
        "CALL 25 VAA_INPUT_STATUS FALSE"}},
      {".ring 56", {"CALL 56 CONF_ID 0", "CALL 56 STATUS RINGING"}},
      {"#a SET CALL 56 STATUS INPROGRESS",
       {"#a CALL 56 STATUS INPROGRESS", "CALL 25 STATUS LOCALHOLD",
        "CALL 56 VIDEO_STATUS VIDEO_NONE", "CALL 56 VAA_INPUT_STATUS FALSE"}},
      {"~tick", {"CALL 56 DURATION 1"}},
  });
}

// "HOOK OFF" answers the ringing call with the same texts an answer produces.
TEST(CallSequence, HookOffAnswersTheRingingCall) {
  play({
      {".ring 9", {"CALL 9 CONF_ID 0", "CALL 9 STATUS RINGING"}},
      {"HOOK OFF",
       {"HOOK OFF", "CALL 9 STATUS INPROGRESS", "CALL 9 VIDEO_STATUS VIDEO_NONE",
        "CALL 9 VAA_INPUT_STATUS FALSE"}},
      {"HOOK ON", {"HOOK ON", "CALL 9 STATUS FINISHED"}},
  });
}

// A plain ".ring" takes the number after the highest used so far, or 1218 when none has been used.
// ".ring INCOMING_P2P" takes a type without a number. A finished number may be rung again. SEARCH
// ACTIVECALLS then lists it last, so the order follows ringing, not number.
TEST(CallSequence, CallNumbersFollowTheHighestAndMayBeRungAgainWhenFinished) {
  play({
      {".ring", {"CALL 1218 CONF_ID 0", "CALL 1218 STATUS RINGING"}},
      {".ring 2000", {"CALL 2000 CONF_ID 0", "CALL 2000 STATUS RINGING"}},
      {".ring INCOMING_P2P", {"CALL 2001 CONF_ID 0", "CALL 2001 STATUS RINGING"}},
      {".ring 2000", {"verb error: call 2000 is already active"}},
      {".end 2000", {"CALL 2000 STATUS FINISHED"}},
      {".ring 2000 OUTGOING_PSTN",
       {"CALL 2000 STATUS UNPLACED", "CALL 2000 STATUS ROUTING", "CALL 2000 STATUS RINGING"}},
      {"GET CALL 2000 TYPE", {"CALL 2000 TYPE OUTGOING_PSTN"}},
      {"SEARCH ACTIVECALLS", {"CALLS 1218, 2001, 2000"}},
  });
}

// Call 1 stays ringing while 200 calls (100 to 299) ring and finish. The oldest finished call is
// forgotten and the newest is kept, but the active call is never dropped, even though it is the
// oldest.
TEST(CallSequence, OldFinishedCallsAreForgottenActiveOnesKept) {
  ClientModel model;
  model.ring(1, CallType::kIncomingPstn);
  for (uint32_t id = 100; id < 300; ++id) {
    model.ring(id, CallType::kIncomingPstn);
    model.end(id);
  }
  EXPECT_EQ(model.command("GET CALL 100 STATUS"), Texts{"ERROR 12 Unknown call"});
  EXPECT_EQ(model.command("GET CALL 299 STATUS"), Texts{"CALL 299 STATUS FINISHED"});
  EXPECT_EQ(model.command("GET CALL 1 STATUS"), Texts{"CALL 1 STATUS RINGING"});
  EXPECT_EQ(model.command("SEARCH ACTIVECALLS"), Texts{"CALLS 1"});
}

// The verb's reply is the same text the client sends, and a rejected status leaves DND in place.
TEST(UserStatus, VerbAnnouncesTheNewStatus) {
  play({
      {".userstatus dnd", {"USERSTATUS DND"}},
      {"GET USERSTATUS", {"USERSTATUS DND"}},
      {".userstatus busy", {"verb error: unknown user status 'busy'"}},
      {"GET USERSTATUS", {"USERSTATUS DND"}},
  });
}

// Whether the verb must report an error. Every case below expects one.
struct VerbCase {
  const char* line;
  bool error;
};

class VerbErrors : public ::testing::TestWithParam<VerbCase> {};

// A failed verb must return no texts, must not ask to quit, and must not leave any call behind.
TEST_P(VerbErrors, BadVerbsChangeNothing) {
  ClientModel model;
  VerbResult r = run_verb(model, GetParam().line);
  EXPECT_EQ(!r.error.empty(), GetParam().error) << GetParam().line << ": " << r.error;
  EXPECT_TRUE(r.texts.empty());
  EXPECT_FALSE(r.quit);
  EXPECT_TRUE(model.active_call_ids().empty());
}

// ".ring 0" fails because 0 is not a valid call id. A lone "." is treated as an unknown verb.
INSTANTIATE_TEST_SUITE_P(Verbs, VerbErrors,
                         ::testing::Values(VerbCase{".ring abc", true},
                                           VerbCase{".ring 5 SIDEWAYS", true},
                                           VerbCase{".ring 5 INCOMING_PSTN extra", true},
                                           VerbCase{".ring 0", true}, VerbCase{".answer", true},
                                           VerbCase{".answer 99", true}, VerbCase{".end", true},
                                           VerbCase{".end 99", true},
                                           VerbCase{".refuse maybe", true}, VerbCase{".mute", true},
                                           VerbCase{".bogus", true}, VerbCase{".", true},
                                           VerbCase{".userstatus", true}));

// "on" sets only the command refusal and "attach" sets the attach refusal. "OFF" clears both,
// which also shows that verb words match in any letter case.
TEST(Verbs, RefuseSetsAndClearsBothRefusals) {
  ClientModel model;
  EXPECT_TRUE(run_verb(model, ".refuse on").error.empty());
  EXPECT_TRUE(model.refuses_commands);
  EXPECT_FALSE(model.refuses_attach);
  EXPECT_TRUE(run_verb(model, ".refuse attach").error.empty());
  EXPECT_TRUE(model.refuses_attach);
  EXPECT_TRUE(run_verb(model, ".REFUSE OFF").error.empty());
  EXPECT_FALSE(model.refuses_commands);
  EXPECT_FALSE(model.refuses_attach);
  EXPECT_TRUE(run_verb(model, ".quit").quit);
}

// nullopt means the text must be rejected.
struct IdCase {
  const char* text;
  std::optional<uint32_t> id;
};

class CallIds : public ::testing::TestWithParam<IdCase> {};

// parse_call_id is the shared parser in clientapi, not a member of ClientModel.
TEST_P(CallIds, OnlyPositiveDecimalNumbersThatFitASignedInt) {
  EXPECT_EQ(clientapi::parse_call_id(GetParam().text), GetParam().id) << GetParam().text;
}

// The largest accepted id is 2147483647, the top of a signed 32-bit int, and one more is rejected.
// Zero, any sign, leading space, trailing letters and the empty string are all refused.
INSTANTIATE_TEST_SUITE_P(Ids, CallIds,
                         ::testing::Values(IdCase{"1", 1u}, IdCase{"1218", 1218u},
                                           IdCase{"2147483647", 2147483647u},
                                           IdCase{"2147483648", std::nullopt},
                                           IdCase{"99999999999", std::nullopt},
                                           IdCase{"0", std::nullopt}, IdCase{"-1", std::nullopt},
                                           IdCase{"+5", std::nullopt}, IdCase{"12a", std::nullopt},
                                           IdCase{"", std::nullopt}, IdCase{" 5", std::nullopt}));

}  // namespace
}  // namespace vz::skypesim
