// What crosses baresip's control socket: netstrings cut from a stream however it is
// split, responses and events read from their JSON, commands written with every string
// escaped; and what the command line accepts for the socket and the sound devices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "baresip_messages.h"
#include "baresip_process.h"
#include "device_routes.h"
#include "loopback_address.h"
#include "netstring.h"
#include "options.h"

namespace vz::sip {
namespace {

// One stream for the reader, the payloads it must yield, and the start of the error it must
// report.
struct StreamCase {
  std::string stream;
  std::vector<std::string> payloads;
  std::string error;  // the start of why the stream broke; empty when it did not
};

// Every case is fed whole, then one byte at a time: the framing may not depend on reads.
TEST(NetstringReader, CutsPayloadsAndStopsAtTheFirstBrokenFrame) {
  // "00003" shows that leading zeros in the length are accepted. The trailing "2:x" is a frame
  // still arriving: it yields no payload and no error. "65537:" is one byte over the 65536 limit
  // given to the reader below, so the length alone breaks the stream before any payload byte
  // comes.
  const StreamCase cases[] = {
      {"5:hello,0:,3:a,b,", {"hello", "", "a,b"}, ""},
      {"11:{\"ok\":true},2:x", {"{\"ok\":true}"}, ""},  // the second has not arrived yet
      {"00003:abc,", {"abc"}, ""},
      {"2:ab,junk", {"ab"}, "bytes that are not a netstring"},
      {":abc,", {}, "bytes that are not a netstring"},
      {"3:abcd", {}, "a netstring without its closing comma"},
      {"65537:", {}, "a netstring of 65537 bytes"},
      {"1234567890:", {}, "a netstring length of more than 9 digits"},
      {"-1:x,", {}, "bytes that are not a netstring"},
  };
  for (const StreamCase& c : cases) {
    for (bool bytewise : {false, true}) {
      // A fresh reader for each case and each way of feeding, so a stream that broke cannot carry
      // into the next run.
      NetstringReader reader(65536);
      std::vector<std::string> got;
      // Pulls every whole payload buffered so far; next() yields nothing until a frame's closing
      // comma has arrived.
      auto drain = [&] {
        while (auto p = reader.next()) got.push_back(*p);
      };
      if (bytewise) {
        for (char ch : c.stream) {
          // With "5:hello," fed this way, the digit, the colon, each payload byte and the comma
          // arrive in separate feeds, and nothing may come out before the comma.
          reader.feed(std::string_view(&ch, 1));
          drain();
        }
      } else {
        reader.feed(c.stream);
        drain();
      }
      // Payloads before a broken frame still come out: "2:ab,junk" yields "ab" and only then
      // fails.
      EXPECT_EQ(got, c.payloads) << c.stream << (bytewise ? " bytewise" : "");
      // Only the start of the error is compared, so the reader may add detail after it. An empty
      // expected error always matches here, which is why the next check asks failed() whether any
      // error was set.
      EXPECT_EQ(reader.error().substr(0, c.error.size()), c.error) << c.stream;
      EXPECT_EQ(reader.failed(), !c.error.empty()) << c.stream;
      if (reader.failed()) {
        // After a failure, feed() returns false even for a well-formed frame.
        EXPECT_FALSE(reader.feed("5:hello,")) << "stays broken";
      }
    }
  }
  // The length is written in decimal before the colon: "{}" is 2 bytes, giving "2:{},".
  EXPECT_EQ(netstring("{}"), "2:{},");
  EXPECT_EQ(netstring(""), "0:,");
}

TEST(BaresipMessages, ReadsResponsesAndEventsAndRefusesTheRest) {
  std::string why;
  // parse_message returns nothing on refusal and writes the reason into why.
  auto r = parse_message(R"({"response":true,"ok":true,"data":"call muted\n","token":"7"})", why);
  ASSERT_TRUE(r);
  // std::get throws if the message was read as an event, which fails the test.
  const auto& response = std::get<BaresipResponse>(*r);
  EXPECT_TRUE(response.ok);
  EXPECT_EQ(response.data, "call muted\n");
  EXPECT_EQ(response.token, "7");

  // The event flag here is the string "true", not a boolean, and the message is still read as an
  // event. The unknown "extra" field is ignored.
  auto e = parse_message(R"({"event":"true","class":"call","type":"CALL_INCOMING","id":"a1",)"
                         R"("direction":"incoming","peeruri":"sip:bob@h","param":"x","extra":[1]})",
                         why);
  ASSERT_TRUE(e);
  const auto& event = std::get<BaresipEvent>(*e);
  EXPECT_EQ(event.type, "CALL_INCOMING");
  EXPECT_EQ(event.event_class, "call");
  EXPECT_EQ(event.id, "a1");
  EXPECT_EQ(event.direction, "incoming");
  EXPECT_EQ(event.peer, "sip:bob@h");
  EXPECT_EQ(event.param, "x");

  // Fields of the wrong type read as missing: "ok" that is not true is not ok.
  auto odd = parse_message(R"({"response":true,"ok":"yes","data":5,"token":null})", why);
  ASSERT_TRUE(odd);
  EXPECT_FALSE(std::get<BaresipResponse>(*odd).ok);
  EXPECT_EQ(std::get<BaresipResponse>(*odd).data, "");

  // Empty text, an array, truncated JSON and an invalid UTF-8 byte all give the same reason. The
  // last case is an object holding 20 further nested objects, 21 levels in all, and that is
  // already too deep.
  const std::pair<std::string, std::string> refused[] = {
      {"", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {"{\"response\":tru", "not a JSON object"},
      {"{\"data\":\"\xff\"}", "not a JSON object"},
      {R"({"event":false,"type":"CALL_CLOSED"})", "neither a response nor an event"},
      {std::string(40, '[') + std::string(40, ']'), "JSON nested too deep"},
      {"{\"a\":" + std::string(20, '{') + std::string(21, '}'), "JSON nested too deep"},
  };
  for (const auto& [text, reason] : refused) {
    // Cleared so that a reason left over from an earlier call cannot pass for this one.
    why.clear();
    EXPECT_FALSE(parse_message(text, why)) << text;
    EXPECT_EQ(why, reason) << text;
  }
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse_message(R"({"event":true,"param":")" + std::string(40, '[') + "\"}", why));
}

TEST(BaresipMessages, CommandsAreJsonWhateverTheyCarry) {
  // The second command tries to smuggle in a "command" key. It reads back as a plain "dial" only
  // if encode escapes its quotes. The third carries a multi-byte UTF-8 character and a newline.
  const BaresipCommand commands[] = {
      {"dial", "sip:a\"b\\c@host", "1"},
      {"dial", "sip:x@y\",\"command\":\"quit", "2"},
      {"auplay", "alsa,Caf\xC3\xA9\n", "3"},
      {"hangup", "", ""},
  };
  for (const BaresipCommand& c : commands) {
    // parse throws on text that is not valid JSON, so broken escaping fails here.
    auto j = nlohmann::json::parse(encode(c));
    EXPECT_EQ(j["command"], c.command);
    EXPECT_EQ(j.value("params", std::string()), c.params);
    EXPECT_EQ(j.value("token", std::string()), c.token);
    // "params" and "token" are written only when non-empty: "hangup" with both empty encodes to an
    // object with only "command", of size 1.
    EXPECT_EQ(j.size(), 1u + !c.params.empty() + !c.token.empty());
  }
  // Bytes that are not UTF-8 cannot break the text.
  EXPECT_NO_THROW(nlohmann::json::parse(encode({"dial", "\xff\xfe", "4"})));
}

TEST(LoopbackAddress, TakesOnlyThisMachinesLoopback) {
  const std::pair<const char*, const char*> taken[] = {{"127.0.0.1:4444", "127.0.0.1"},
                                                       {"127.1.2.3:1", "127.1.2.3"},
                                                       {"localhost:65535", "127.0.0.1"},
                                                       {"[::1]:4444", "::1"}};
  for (const auto& [text, host] : taken) {
    std::string why;
    auto a = parse_loopback_address(text, why);
    ASSERT_TRUE(a) << text << ": " << why;
    EXPECT_EQ(a->host, host);
    EXPECT_EQ(a->text, text);
  }
  const char* refused[] = {"10.0.0.1:4444",         "0.0.0.0:4444",     "[::]:4444",
                           "192.0.2.2:4444",        "example.org:4444", "127.0.0.1",
                           "127.0.0.1:0",           "127.0.0.1:65536",  "127.0.0.1:44x",
                           "[::ffff:10.0.0.1]:4444"};
  for (const char* text : refused) {
    std::string why;
    EXPECT_FALSE(parse_loopback_address(text, why)) << text;
    // Every refusal comes with a reason.
    EXPECT_FALSE(why.empty()) << text;
  }
}

TEST(Options, DeviceRoutesAndTheDialPlan) {
  std::string why;
  // The name is what comes before the first '='. It may hold spaces, and the device keeps its
  // comma and any later '='.
  auto route = DeviceRoutes::parse("USB Audio Device=alsa,plughw:CARD=Device", why);
  ASSERT_TRUE(route);
  EXPECT_EQ(route->name, "USB Audio Device");
  EXPECT_EQ(route->device, "alsa,plughw:CARD=Device");
  // An empty name is allowed: it sets the route used for the empty lookup, as the checks below
  // show.
  EXPECT_TRUE(DeviceRoutes::parse("=aubridge,nil", why));
  // Refused are a route without '=', a device without a comma, an empty part before the comma, a
  // space in that part, and a newline in the device.
  for (const char* bad : {"USB Audio Device", "X=alsa", "X=,dev", "X=al sa,dev", "X=alsa,a\nb"})
    EXPECT_FALSE(DeviceRoutes::parse(bad, why)) << bad;

  // "usb" and "USB" name the same route, and the second --player wins.
  const char* argv[] = {"baresip-client", "--player",    "usb=alsa,hw:1",
                        "--player",       "USB=jack,x",  "--source",
                        "=ausine,440",    "--dial-plan", "sip:{number}@pbx"};
  auto o = parse_options(9, argv, why);
  ASSERT_TRUE(o) << why;
  auto s = phone_settings(*o, why);
  ASSERT_TRUE(s) << why;
  EXPECT_EQ(s->players.find("Usb"), "jack,x");  // the later one, letter case ignored
  // No route for the empty name was given, so the lookup falls back to "alsa,default".
  EXPECT_EQ(s->players.find(""), "alsa,default");
  EXPECT_EQ(s->sources.find(""), "ausine,440");
  EXPECT_EQ(s->dial_plan, "sip:{number}@pbx");

  // The same options from a file.
  const std::string file = "/tmp/vz-baresip-client-" + std::to_string(getpid()) + ".conf";
  // The file uses the option names without their dashes, and a list stands for the option given
  // more than once.
  std::ofstream(file) << "dial-plan = \"sip:{number}@file\"\n"
                      << "player = [\"Headset=alsa,hw:2\", \"=jack,system\"]\n"
                      << "start-baresip = true\n";
  const char* from_file[] = {"baresip-client", "--config", file.c_str()};
  auto f = parse_options(3, from_file, why);
  // Removed before any assertion can end the test, so a failure does not leave the file behind.
  std::remove(file.c_str());
  ASSERT_TRUE(f) << why;
  EXPECT_TRUE(f->start_baresip);
  auto fs = phone_settings(*f, why);
  ASSERT_TRUE(fs) << why;
  EXPECT_EQ(fs->dial_plan, "sip:{number}@file");
  EXPECT_EQ(fs->players.find("headset"), "alsa,hw:2");
  EXPECT_EQ(fs->players.find(""), "jack,system");

  // Each of these is accepted by parse_options and refused only by phone_settings: a dial plan
  // without the {number} placeholder, a player route without '=', and a baresip config path
  // containing a newline.
  for (std::vector<const char*> bad : {std::vector<const char*>{"x", "--dial-plan", "sip:1@pbx"},
                                       {"x", "--player", "nothing"},
                                       {"x", "--baresip-config", "a\nb"}}) {
    auto parsed = parse_options(static_cast<int>(bad.size()), bad.data(), why);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(phone_settings(*parsed, why)) << bad[1];
  }
}

TEST(BaresipConfig, ListensOnTheControlAddressAndLoadsWhatTheDevicesNeed) {
  BaresipSetup setup;
  setup.module_dir = "/nonexistent";  // no codec found: none listed
  std::string why;
  // Dereferenced without a check because this address is taken, as the loopback test shows.
  setup.control = *parse_loopback_address("127.0.0.1:5555", why);
  setup.extra = {"sip_listen 127.0.0.1:5060"};
  // The module list names ausine twice. The config must still load it only once.
  const std::string config = baresip_config(
      setup, {"aubridge,nil", "ausine,440", "alsa,hw:1", {"aubridge", "ausine", "alsa", "ausine"}});
  // Keys and values are separated by tabs, and the extra lines follow after a blank line.
  for (const char* line :
       {"ctrl_tcp_listen\t\t127.0.0.1:5555\n", "audio_player\t\taubridge,nil\n",
        "audio_source\t\tausine,440\n", "audio_alert\t\talsa,hw:1\n", "module\t\t\taubridge.so\n",
        "module\t\t\tausine.so\n", "module\t\t\talsa.so\n", "module_app\t\tctrl_tcp.so\n",
        "module_app\t\tmenu.so\n", "\nsip_listen 127.0.0.1:5060\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line;
  // find and rfind agree only when the text occurs exactly once.
  EXPECT_EQ(config.find("ausine.so"), config.rfind("ausine.so"));  // each module once
}

}  // namespace
}  // namespace vz::sip
