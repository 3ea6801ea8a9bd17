// The client made of baresip, without baresip: scripts of commands from the attached
// program, baresip's events and responses, and the control socket coming and going, each
// step with the texts the program is sent and the commands baresip is sent.
#include "phone.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vz::sip {
namespace {

// One step. `in` is one of:
//   "> TEXT"                           a command from the attached program
//   "ev TYPE ID DIRECTION PEER"        a call event from baresip
//   "ok TOKEN DATA" / "no TOKEN DATA"  baresip's response to a command (ok true / false)
//   "up" / "down"                      the control socket opens / goes
// Commands to baresip are written "COMMAND PARAMS #TOKEN".
struct Step {
  std::string in;
  Texts texts;
  std::vector<std::string> commands = {};
};

struct Script {
  const char* name;
  std::vector<Step> steps;
  bool linked = true;  // the script starts with baresip connected
};

void PrintTo(const Script& s, std::ostream* os) {
  *os << s.name;
}

PhoneSettings test_settings() {
  PhoneSettings s;
  s.dial_plan = "sip:{number}@pbx.example.org";
  s.players.add({"", "aubridge,default"});
  s.players.add({"USB Audio Device", "alsa,plughw:CARD=Device"});
  s.sources.add({"", "ausine,440"});
  s.sources.add({"USB Audio Device", "alsa,plughw:CARD=Device"});
  return s;
}

std::string rest_after(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  return rest;
}

Actions run_step(Phone& phone, const std::string& in) {
  if (in.rfind("> ", 0) == 0) return phone.command(in.substr(2));
  if (in == "up") return phone.linked();
  if (in == "down") return phone.unlinked();
  std::istringstream words(in);
  std::string kind;
  words >> kind;
  if (kind == "ev") {
    BaresipEvent e;
    e.event_class = "call";
    words >> e.type >> e.id >> e.direction >> e.peer;
    return phone.message(e);
  }
  BaresipResponse r;
  r.ok = kind == "ok";
  words >> r.token;
  r.data = rest_after(words);
  return phone.message(r);
}

std::vector<std::string> written(const std::vector<BaresipCommand>& commands) {
  std::vector<std::string> out;
  for (const BaresipCommand& c : commands)
    out.push_back(c.command + (c.params.empty() ? "" : " " + c.params) + " #" + c.token);
  return out;
}

class PhoneScript : public ::testing::TestWithParam<Script> {};

TEST_P(PhoneScript, Runs) {
  Phone phone(test_settings());
  phone.set_devices({"USB Audio Device", "Built-in Audio"}, {"USB Audio Device"});
  if (GetParam().linked) phone.linked();
  for (const Step& step : GetParam().steps) {
    Actions a = run_step(phone, step.in);
    EXPECT_EQ(a.texts, step.texts) << step.in;
    EXPECT_EQ(written(a.commands), step.commands) << step.in;
  }
}

std::string script_name(const ::testing::TestParamInfo<Script>& info) {
  return info.param.name;
}

const Script kScripts[] = {
    {"IncomingCallAnsweredToldAndEnded",
     {
         {"ev CALL_INCOMING a1 incoming sip:bob@10.1.1.1", {"CALL 1 STATUS RINGING"}},
         {"> GET CALL 1 TYPE", {"CALL 1 TYPE INCOMING_P2P"}},
         {"> GET CALL 1 PARTNER_HANDLE", {"CALL 1 PARTNER_HANDLE sip:bob@10.1.1.1"}},
         {"> SEARCH ACTIVECALLS", {"CALLS 1"}},
         // The answer waits for baresip, which is first pointed at the call.
         {"> SET CALL 1 STATUS INPROGRESS", {}, {"callfind a1 #1", "accept #2"}},
         {"ok 1 setting current call: a1", {}},
         {"ok 2 Answering incoming call", {"CALL 1 STATUS INPROGRESS"}},
         {"ev CALL_ESTABLISHED a1 incoming sip:bob@10.1.1.1", {}},  // told already
         {"> SET CALL 1 DTMF 5", {}, {"callfind a1 #3", "sndcode 5 #4"}},
         {"ok 4", {"SET CALL 1 DTMF 5"}},
         {"> SET CALL 1 DTMF x", {"ERROR 42 Invalid DTMF code"}},
         {"> HOOK ON", {"HOOK ON"}, {"callfind a1 #5", "hangup #6"}},
         {"ev CALL_CLOSED a1 incoming sip:bob@10.1.1.1", {"CALL 1 STATUS FINISHED"}},
         {"ok 6", {}},
         {"> SEARCH ACTIVECALLS", {"CALLS "}},
         {"> SEARCH CALLS", {"CALLS 1"}},
         {"> GET CALL 1 STATUS", {"CALL 1 STATUS FINISHED"}},
         {"> SET CALL 1 STATUS FINISHED", {"ERROR 24 Cannot hangup inactive call"}},
     }},
    {"MuteFollowsWhatBaresipSays",
     {
         {"> SET MUTE ON", {"MUTE OFF"}},  // no call: nothing to mute
         {"ev CALL_ESTABLISHED b7 outgoing sip:+4930123@pbx",
          {"CALL 1 STATUS ROUTING", "CALL 1 STATUS INPROGRESS"}},
         {"> GET CALL 1 TYPE", {"CALL 1 TYPE OUTGOING_PSTN"}},
         {"> SET MUTE ON", {}, {"callfind b7 #1", "mute #2"}},
         {"ok 2 call muted", {"MUTE ON"}},
         {"> SET MUTE ON", {"MUTE ON"}},  // already: baresip's toggle is not touched
         {"> GET MUTE", {"MUTE ON"}},
         // baresip was switched back behind our back: the toggle is tried once more.
         {"> #7 SET MUTE OFF", {}, {"callfind b7 #3", "mute #4"}},
         {"ok 4 call muted", {}, {"callfind b7 #5", "mute #6"}},
         {"ok 6 call un-muted", {"#7 MUTE OFF"}},
         {"> SET MUTE ON", {}, {"callfind b7 #7", "mute #8"}},
         {"ok 8 call muted", {"MUTE ON"}},
         // The last call's end ends mute.
         {"ev CALL_CLOSED b7 outgoing sip:+4930123@pbx", {"CALL 1 STATUS FINISHED", "MUTE OFF"}},
     }},
    {"KeypadDialsThroughTheDialPlan",
     {
         {"> BTN_RELEASED 0", {"BTN_RELEASED 0"}},
         {"> BTN_RELEASED no", {"BTN_RELEASED NO"}},  // clears the number
         {"> BTN_RELEASED +", {"BTN_RELEASED +"}},
         {"> BTN_RELEASED 4", {"BTN_RELEASED 4"}},
         {"> BTN_RELEASED 9", {"BTN_RELEASED 9"}},
         {"> BTN_PRESSED 7", {"BTN_PRESSED 7"}},  // a press alone types nothing
         {"> BTN_RELEASED up", {"BTN_RELEASED UP"}},
         {"> BTN_RELEASED yes",
          {"BTN_RELEASED YES", "CALL 1 STATUS ROUTING"},
          {"dial sip:+49@pbx.example.org #1"}},
         {"ok 1", {}},
         // baresip names the call in its first event with an id.
         {"ev CALL_RINGING c3 outgoing sip:+49@pbx.example.org", {"CALL 1 STATUS RINGING"}},
         {"> GET CALL 1 TYPE", {"CALL 1 TYPE OUTGOING_PSTN"}},
         {"ev CALL_ESTABLISHED c3 outgoing sip:+49@pbx.example.org", {"CALL 1 STATUS INPROGRESS"}},
         // During a call the keypad's digits are tones; the hang-up key ends it.
         {"> BTN_RELEASED 3", {"BTN_RELEASED 3"}, {"callfind c3 #2", "sndcode 3 #3"}},
         {"ok 3", {}},
         {"> BTN_RELEASED yes", {"BTN_RELEASED YES"}},  // nothing typed, nothing ringing
         {"> BTN_RELEASED no", {"BTN_RELEASED NO"}, {"callfind c3 #4", "hangup #5"}},
         {"ev CALL_CLOSED c3 outgoing sip:+49@pbx.example.org", {"CALL 1 STATUS FINISHED"}},
         {"> CALL 2002", {"CALL 2 STATUS ROUTING"}, {"dial sip:2002@pbx.example.org #6"}},
         {"> #t CALL sip:carol@example.net",
          {"#t CALL 3 STATUS ROUTING"},
          {"dial sip:carol@example.net #7"}},
         {"no 7 invalid address", {"CALL 3 STATUS FAILED"}},
         {"> SEARCH ACTIVECALLS", {"CALLS 2"}},
     }},
    {"AnswerAndHangUpKeysOnARingingCall",
     {
         {"ev CALL_INCOMING d1 incoming sip:5551234@pbx", {"CALL 1 STATUS RINGING"}},
         {"> GET CALL 1 TYPE", {"CALL 1 TYPE INCOMING_PSTN"}},
         {"> BTN_RELEASED 5", {"BTN_RELEASED 5"}},  // typed: no call in progress
         {"> BTN_RELEASED yes", {"BTN_RELEASED YES"}, {"callfind d1 #1", "accept #2"}},
         // A key's reply went first; the new status follows as a notification.
         {"ok 2 Answering incoming call", {"CALL 1 STATUS INPROGRESS"}},
         {"ev CALL_INCOMING d2 incoming sip:eve@pbx", {"CALL 2 STATUS RINGING"}},
         {"> SET CALL 1 STATUS ONHOLD", {}, {"callfind d1 #3", "hold #4"}},
         {"ok 4", {"CALL 1 STATUS LOCALHOLD"}},
         {"> SET CALL 1 STATUS ONHOLD", {"CALL 1 STATUS LOCALHOLD"}},
         {"> SET CALL 2 STATUS ONHOLD", {"ERROR 22 Cannot hold this call at the moment"}},
         // The hang-up key rejects the ringing call before it ends the held one.
         {"> BTN_RELEASED no", {"BTN_RELEASED NO"}, {"callfind d2 #5", "hangup #6"}},
         {"ev CALL_CLOSED d2 incoming sip:eve@pbx", {"CALL 2 STATUS FINISHED"}},
         {"> SET CALL 1 STATUS INPROGRESS", {}, {"callfind d1 #7", "resume #8"}},
         {"ok 8", {"CALL 1 STATUS INPROGRESS"}},
         {"> HOOK OFF", {"HOOK OFF"}},  // nothing ringing
     }},
    {"ACallThatHasGoneIsNotActedOnAnother",
     {
         {"ev CALL_INCOMING e1 incoming sip:a@pbx", {"CALL 1 STATUS RINGING"}},
         {"> SET CALL 1 STATUS INPROGRESS", {}, {"callfind e1 #1", "accept #2"}},
         {"ok 1 call not found (id=e1)", {"ERROR 23 Cannot resume this call at the moment"}},
         {"ok 2 Answering incoming call", {}},  // answered whatever was current: not ours
         {"> SET CALL 1 DTMF 1", {"ERROR 21 Unknown/disallowed call prop"}},
         {"> SET CALL 9 STATUS INPROGRESS", {"ERROR 20 Unknown call"}},
         {"> SET CALL x STATUS INPROGRESS", {"ERROR 19 Invalid call id"}},
         {"> SET CALL 1 STATUS RINGING", {"ERROR 21 Unknown/disallowed call prop"}},
         {"> GET CALL 1 VIDEO", {"ERROR 13 Invalid PROP"}},
         {"> SET CALL 1 STATUS FINISHED", {}, {"callfind e1 #3", "hangup #4"}},
         {"no 4 no active call", {"ERROR 24 Cannot hangup inactive call"}},
         {"ok 99 an answer to nothing we asked", {}},
         // Events of calls never seen that do not start one are ignored.
         {"ev CALL_CLOSED zz incoming sip:a@pbx", {}},
         {"ev CALL_RTCP e1 incoming sip:a@pbx", {}},
     }},
    {"SoundDevicesReachBaresip",
     {
         {"> GET AUDIO_OUT", {"AUDIO_OUT "}},
         {"> SET AUDIO_OUT usb audio device", {}, {"auplay alsa,plughw:CARD=Device #1"}},
         {"ok 1 switch audio player: alsa,plughw:CARD=Device", {"AUDIO_OUT USB Audio Device"}},
         {"> GET AUDIO_OUT", {"AUDIO_OUT USB Audio Device"}},
         {"> SET AUDIO_IN USB Audio Device", {}, {"ausrc alsa,plughw:CARD=Device #2"}},
         {"ok 2 no such audio-source: alsa", {"ERROR 50 cannot set device"}},
         {"> GET AUDIO_IN", {"AUDIO_IN "}},
         {"> SET AUDIO_IN ", {}, {"ausrc ausine,440 #3"}},
         {"ok 3 switch audio device: ausine,440", {"AUDIO_IN "}},
         // Known to the machine but without a baresip device, or not known at all.
         {"> SET AUDIO_OUT Built-in Audio", {"ERROR 50 cannot set device"}},
         {"> SET AUDIO_IN Built-in Audio", {"ERROR 50 cannot set device"}},
         {"> SET AUDIO_OUT Headset", {"ERROR 50 cannot set device"}},
         // baresip has no command for its alert device: the choice is kept.
         {"> SET RINGER USB Audio Device", {"RINGER USB Audio Device"}},
         {"> GET RINGER", {"RINGER USB Audio Device"}},
         // After baresip comes back, the choices made reach it again.
         {"down", {"USERSTATUS OFFLINE"}},
         {"up", {"USERSTATUS ONLINE"}, {"auplay alsa,plughw:CARD=Device #4"}},
         {"ok 4 switch audio player: alsa,plughw:CARD=Device", {}},
     }},
    {"WithoutBaresipTheClientIsOfflineAndCallsFail",
     {
         {"> GET USERSTATUS", {"USERSTATUS OFFLINE"}},
         {"> SET USERSTATUS DND", {"USERSTATUS OFFLINE"}},
         {"> CALL 123", {"CALL 1 STATUS ROUTING", "CALL 1 STATUS FAILED"}},
         // A device choice is kept for when baresip comes.
         {"> SET AUDIO_OUT USB Audio Device", {"AUDIO_OUT USB Audio Device"}},
         {"up", {"USERSTATUS DND"}, {"auplay alsa,plughw:CARD=Device #1"}},
         {"ev CALL_INCOMING f1 incoming sip:a@pbx", {"CALL 2 STATUS RINGING"}},
         {"> SET CALL 2 STATUS INPROGRESS", {}, {"callfind f1 #2", "accept #3"}},
         // baresip goes with the call: it ends, and the answer waiting for baresip fails.
         {"down",
          {"ERROR 23 Cannot resume this call at the moment", "CALL 2 STATUS FINISHED",
           "USERSTATUS OFFLINE"}},
         {"ok 3 Answering incoming call", {}},
     },
     /*linked=*/false},
    {"TheProtocolsSmallWords",
     {
         {"> NAME Dialbridge", {"OK"}},
         {"> NAME", {"ERROR 1 General syntax error"}},
         {"> PROTOCOL 99", {"PROTOCOL 8"}},
         {"> #4 PROTOCOL 5", {"#4 PROTOCOL 5"}},
         {"> PING", {"PONG"}},
         {"> FOCUS", {"FOCUS"}},
         {"> SET USERSTATUS away", {"USERSTATUS AWAY"}},
         {"> SET USERSTATUS BUSY", {"ERROR 28 Unknown userstatus"}},
         {"> SET MUTE LOUD", {"ERROR 1 General syntax error"}},
         {"> BTN_RELEASED 12", {"ERROR 74 Invalid key"}},
         {"> CALL", {"ERROR 4 Empty target not allowed"}},
         {"> CALL a\tb", {"ERROR 1 General syntax error"}},
         {"> GET PRIVILEGE", {"ERROR 7 GET: invalid WHAT"}},
         {"> SEARCH FRIENDS", {"ERROR 3 Search: unknown WHAT"}},
         {"> DIAL 5", {"ERROR 2 Unknown command"}},
         {"> ", {"ERROR 2 Unknown command"}},
     }},
};

INSTANTIATE_TEST_SUITE_P(Scripts, PhoneScript, ::testing::ValuesIn(kScripts), script_name);

// A baresip that never answers does not make the client keep every command: past the
// bound the oldest is given up with the reply a client gives when it cannot.
TEST(Phone, GivesUpCommandsBaresipNeverAnswers) {
  Phone phone(test_settings());
  phone.set_devices({"USB Audio Device"}, {});
  phone.linked();
  Texts replies;
  for (int i = 0; i < 70; ++i) {
    Actions a = phone.command("SET AUDIO_OUT USB Audio Device");
    replies.insert(replies.end(), a.texts.begin(), a.texts.end());
  }
  EXPECT_EQ(replies, Texts(6, "ERROR 50 cannot set device"));
  // The latest ones are still waited for.
  Actions answered = phone.message(BaresipResponse{true, "switch audio player: x", "70"});
  EXPECT_EQ(answered.texts, Texts{"AUDIO_OUT USB Audio Device"});
  Actions given_up = phone.message(BaresipResponse{true, "switch audio player: x", "1"});
  EXPECT_TRUE(given_up.texts.empty());
}

}  // namespace
}  // namespace vz::sip
