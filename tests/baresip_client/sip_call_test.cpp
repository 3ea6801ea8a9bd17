// Real SIP calls from a virtual handset: the station, dialbridge.exe, baresip-client
// attached to one baresip, and a second baresip as the far end, played by the test
// through its control socket. Everything stays on 127.0.0.1; every process is ended by
// its pid.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "netstring.h"
#include "support/process.h"
#include "support/sip_fixture.h"
#include "support/station.h"
#include "support/temp_dir.h"
#include "windows.h"

namespace vz::sip_test {
namespace {

using vz::test::Process;

// Handset key codes.
constexpr int kKey0 = 23, kKey2 = 30, kKey5 = 34, kMute = 21, kNo = 22, kYes = 27;
// A plugged handset is listed, opened and read by a new reader thread; under the
// sanitizers on a busy machine that takes seconds.
constexpr int kSlowMs = 8000;

std::string vzctl(const std::string& args) {
  std::string out = vz::test::run_vzctl(args).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string last_report(const std::string& handset) {
  std::string all = vzctl("hid reports " + handset);
  auto cut = all.rfind('\n');
  return cut == std::string::npos ? all : all.substr(cut + 1);
}

std::string transcript(Process& p) {
  std::string all;
  for (const auto& l : p.lines()) all += l + "\n";
  return all;
}

class SipCall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static vz::test::PrivateStation station; }

  void TearDown() override {
    for (const auto& id : handsets_) vzctl("hid remove " + id);
    // A bridge the panel started is ended by its pid too.
    DWORD bridge_pid = 0;
    if (HWND bridge = FindWindowA("TDialbridgeForm", nullptr))
      GetWindowThreadProcessId(bridge, &bridge_pid);
    if (bridge_pid) kill(static_cast<pid_t>(bridge_pid), SIGKILL);
    // The next test's bridge may start only once this one's single-instance name is free.
    EXPECT_TRUE(vz::test::eventually(
        [] {
          HANDLE h = OpenSemaphoreA(0, FALSE, "QXN_PCSKYPE");
          if (h) CloseHandle(h);
          return h == nullptr;
        },
        kSlowMs));
  }

  std::string AddHandset() {
    handsets_.push_back(vzctl("hid add --vid 0x062a --pid 0x9001"));
    return handsets_.back();
  }

  void Press(int code) { vzctl("hid key " + handsets_.back() + " " + std::to_string(code)); }

  bool ReportIs(const std::string& prefix) {
    return vz::test::eventually([&] { return last_report(handsets_.back()).rfind(prefix, 0) == 0; },
                                kSlowMs);
  }

  // baresip-client on the near baresip, dialling numbers at the far one.
  static std::vector<std::string> ClientArgs(const Baresip& near, const Baresip& far) {
    return {"--connect", "127.0.0.1:" + std::to_string(near.control_port()), "--dial-plan",
            "sip:{number}@127.0.0.1:" + std::to_string(far.sip_port())};
  }

  // A text has reached the bridge: the client printed it before sending it, and whatever it
  // prints next comes after the bridge has taken it.
  static bool Delivered(Process& client, const std::string& text) {
    return vz::test::eventually(
        [&] {
          auto lines = client.lines();
          auto at = std::find(lines.begin(), lines.end(), text);
          return at != lines.end() && at + 1 != lines.end();
        },
        kSlowMs);
  }

  // The bridge has attached and its start-up queries are answered: the first list of
  // calls, and the second one that "MUTE OFF" asks for.
  static void WaitForBridge(Process& client) {
    ASSERT_TRUE(client.wait_for("<- GET USERSTATUS", 1, kSlowMs)) << transcript(client);
    ASSERT_TRUE(client.wait_for("-> MUTE OFF"));
    ASSERT_TRUE(client.wait_for("-> CALLS ", 2)) << transcript(client);
  }

  std::vector<std::string> handsets_;
};

TEST_F(SipCall, TheHandsetAnswersSendsTonesMutesAndHangsUp) {
  Baresip near("1001"), far("2002");
  Control far_end(far.control_port());
  AddHandset();
  Process client("baresip-client", ClientArgs(near, far), true);
  ASSERT_TRUE(client.wait_for("baresip-client: connected to baresip at 127.0.0.1:" +
                              std::to_string(near.control_port())))
      << transcript(client);
  Process bridge("dialbridge.exe", {}, false);
  ASSERT_NO_FATAL_FAILURE(WaitForBridge(client));

  // The far end calls: the bridge hears it ring and asks what kind of call it is.
  ASSERT_TRUE(far_end.command("dial", near.uri()));
  ASSERT_TRUE(client.wait_for("-> CALL 1 STATUS RINGING")) << transcript(client);
  ASSERT_TRUE(client.wait_for("-> CALL 1 TYPE INCOMING_PSTN")) << transcript(client);

  Press(kYes);
  EXPECT_TRUE(client.wait_for("<- SET CALL 1 STATUS INPROGRESS"));
  ASSERT_TRUE(far_end.wait_event("CALL_ESTABLISHED")) << transcript(client) << near.log();
  ASSERT_TRUE(Delivered(client, "-> CALL 1 STATUS INPROGRESS")) << transcript(client);

  Press(kKey5);  // while talking, a digit is a tone the far end hears
  EXPECT_TRUE(client.wait_for("<- SET CALL 1 DTMF 5"));
  EXPECT_TRUE(far_end.wait_event("CALL_DTMF_START", "5")) << transcript(client);

  // baresip mutes the call (the client says so only once baresip has answered "call
  // muted"), and the handset's mute light goes on.
  Press(kMute);
  EXPECT_TRUE(client.wait_for("=> mute")) << transcript(client);
  EXPECT_TRUE(client.wait_for("-> MUTE ON")) << transcript(client);
  EXPECT_TRUE(ReportIs("00400600"));
  Press(kMute);
  EXPECT_TRUE(client.wait_for("-> MUTE OFF", 2)) << transcript(client);
  EXPECT_TRUE(ReportIs("00400000"));  // talking again: the light is off

  Press(kNo);  // hangs up on both sides
  EXPECT_TRUE(client.wait_for("<- hook on")) << transcript(client);
  EXPECT_TRUE(far_end.wait_event("CALL_CLOSED")) << transcript(client);
  EXPECT_TRUE(client.wait_for("-> CALL 1 STATUS FINISHED"));
}

TEST_F(SipCall, ANumberTypedOnTheHandsetCallsOut) {
  Baresip near("1001"), far("2002");
  Control far_end(far.control_port());
  AddHandset();
  Process client("baresip-client", ClientArgs(near, far), true);
  Process bridge("dialbridge.exe", {}, false);
  ASSERT_NO_FATAL_FAILURE(WaitForBridge(client));

  for (int key : {kKey2, kKey0, kKey0, kKey2}) Press(key);
  Press(kYes);
  ASSERT_TRUE(client.wait_for("=> dial sip:2002@127.0.0.1:" + std::to_string(far.sip_port())))
      << transcript(client);
  auto incoming = far_end.wait_event("CALL_INCOMING");
  ASSERT_TRUE(incoming) << transcript(client) << near.log();
  EXPECT_EQ(incoming->peer, near.uri());
  EXPECT_TRUE(client.wait_for("-> CALL 1 TYPE OUTGOING_PSTN")) << transcript(client);

  ASSERT_TRUE(far_end.command("accept"));
  ASSERT_TRUE(Delivered(client, "-> CALL 1 STATUS INPROGRESS")) << transcript(client);
  Press(kMute);
  ASSERT_TRUE(ReportIs("00400600"));
  // While muted the hang-up key is a key press; it still ends the call.
  Press(kNo);
  EXPECT_TRUE(client.wait_for("<- btn_released no")) << transcript(client);
  EXPECT_TRUE(far_end.wait_event("CALL_CLOSED")) << transcript(client);
  EXPECT_TRUE(client.wait_for("-> MUTE OFF", 2));
  EXPECT_TRUE(ReportIs("00400000"));
}

// The panel switches the client's devices to the handset; baresip (one we start, with its
// configuration of our own) then plays and records the call on the devices those lead to.
TEST_F(SipCall, ThePanelsDeviceChoiceReachesTheCallsAudio) {
  Baresip far("2002");
  Control far_end(far.control_port());
  vz::test::TempDir home;
  const uint16_t sip_port = free_port(true), control_port = free_port(false);
  const std::string near_uri = "sip:1001@127.0.0.1:" + std::to_string(sip_port);
  std::ofstream(home.path() + "/accounts") << "<" << near_uri << ">;regint=0\n";
  std::vector<std::string> args = {"--start-baresip",
                                   "--baresip-home",
                                   home.path(),
                                   "--connect",
                                   "127.0.0.1:" + std::to_string(control_port),
                                   "--player",
                                   "=aubridge,default",
                                   "--source",
                                   "=ausine,440",
                                   "--player",
                                   "USB Audio Device=aubridge,handset",
                                   "--source",
                                   "USB Audio Device=ausine,880"};
  for (const std::string& line : loopback_config(sip_port)) {
    args.push_back("--baresip-config");
    args.push_back(line);
  }
  AddHandset();
  Process client("baresip-client", args, true);
  ASSERT_TRUE(client.wait_for("baresip-client: connected to baresip at 127.0.0.1:" +
                              std::to_string(control_port)))
      << transcript(client);
  Process panel("dialbridge_ui.exe", {}, false);  // it starts the bridge
  auto log = [&] {
    std::ifstream in(home.path() + "/baresip.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
  };
  // Each reply comes once baresip has said it switched.
  EXPECT_TRUE(client.wait_for("=> auplay aubridge,handset", 1, 15000)) << transcript(client);
  EXPECT_TRUE(client.wait_for("=> ausrc ausine,880", 1, 15000)) << transcript(client);
  EXPECT_TRUE(client.wait_for("-> AUDIO_OUT USB Audio Device", 1, 15000)) << transcript(client);
  EXPECT_TRUE(client.wait_for("-> AUDIO_IN USB Audio Device", 1, 15000)) << transcript(client);
  EXPECT_TRUE(client.wait_for("-> RINGER USB Audio Device", 1, 15000)) << transcript(client);

  ASSERT_TRUE(far_end.command("dial", near_uri));
  ASSERT_TRUE(client.wait_for("-> CALL 1 TYPE INCOMING_PSTN", 1, kSlowMs)) << transcript(client);
  Press(kYes);
  ASSERT_TRUE(far_end.wait_event("CALL_ESTABLISHED")) << transcript(client) << log();
  // The call plays and records on the handset's devices.
  EXPECT_TRUE(vz::test::eventually([&] {
    return log().find("ausine: 48000 Hz, 2 channels, frequency 880 Hz") != std::string::npos;
  })) << log();
  EXPECT_TRUE(vz::test::eventually([&] {
    return log().find("aubridge: created device 'handset'") != std::string::npos;
  })) << log();
  Press(kNo);
  EXPECT_TRUE(far_end.wait_event("CALL_CLOSED"));

  // Ours goes with us.
  client.kill_now();
  EXPECT_TRUE(vz::test::eventually([&] { return !accepts(control_port); })) << log();
}

// A daemon played here: it accepts, takes commands and answers none, then sends garbage,
// then goes. The bridge is never held up, and baresip-client goes on.
TEST_F(SipCall, AHostileOrDyingBaresipDoesNotHoldUpTheBridge) {
  Baresip near("1001"), far("2002");
  AddHandset();
  Process client("baresip-client", ClientArgs(near, far), true);
  Process bridge("dialbridge.exe", {}, false);
  ASSERT_NO_FATAL_FAILURE(WaitForBridge(client));
  HWND form = nullptr;
  ASSERT_TRUE(
      vz::test::eventually([&] { return (form = FindWindowA("TDialbridgeForm", nullptr)); }));
  auto bridge_answers = [&] {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
  };

  // baresip dies in the middle of a call: the call ends for the bridge too.
  Control far_end(far.control_port());
  ASSERT_TRUE(far_end.command("dial", near.uri()));
  ASSERT_TRUE(client.wait_for("-> CALL 1 TYPE INCOMING_PSTN")) << transcript(client);
  near.kill_now();
  EXPECT_TRUE(client.wait_for("-> CALL 1 STATUS FINISHED")) << transcript(client);
  EXPECT_TRUE(client.wait_for("-> USERSTATUS OFFLINE"));
  EXPECT_TRUE(bridge_answers());

  // It comes back on the same address: the client connects again and takes calls.
  ASSERT_TRUE(near.start());
  ASSERT_TRUE(client.wait_for(
      "baresip-client: connected to baresip at 127.0.0.1:" + std::to_string(near.control_port()), 2,
      15000))
      << transcript(client);
  ASSERT_TRUE(far_end.command("hangup"));
  ASSERT_TRUE(far_end.command("dial", near.uri()));
  EXPECT_TRUE(client.wait_for("-> CALL 2 TYPE INCOMING_PSTN")) << transcript(client);
  Press(kNo);
  EXPECT_TRUE(far_end.wait_event("CALL_CLOSED"));

  // Something else takes baresip's address: it rings a call, takes the answer and never
  // responds, then sends garbage.
  near.kill_now();
  ASSERT_TRUE(client.wait_for("-> USERSTATUS OFFLINE", 2)) << transcript(client);
  FakeDaemon hostile(near.control_port());
  ASSERT_TRUE(hostile.accept_one(15000)) << transcript(client);
  ASSERT_TRUE(
      hostile.say(sip::netstring(R"({"event":true,"class":"call","type":"CALL_INCOMING","id":"h1",)"
                                 R"("direction":"incoming","peeruri":"sip:mallory@127.0.0.1"})")));
  ASSERT_TRUE(client.wait_for("-> CALL 3 TYPE INCOMING_P2P")) << transcript(client);
  Press(kYes);
  ASSERT_TRUE(client.wait_for("=> accept")) << transcript(client);
  EXPECT_TRUE(bridge_answers());
  ASSERT_TRUE(hostile.say("}}}{{{ not a netstring"));
  EXPECT_TRUE(client.wait_for(
      "baresip-client: baresip sent bytes that are not a netstring; connecting again"))
      << transcript(client);
  EXPECT_TRUE(client.wait_for("-> CALL 3 STATUS FINISHED")) << transcript(client);
  EXPECT_TRUE(client.running());
  EXPECT_TRUE(bridge.running());
  EXPECT_TRUE(bridge_answers());
}

}  // namespace
}  // namespace vz::sip_test
