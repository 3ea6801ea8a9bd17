// skypesim as a process against a private station, with a test window playing the program
// that attaches: announcement, discovery and attach, commands and replies by WM_COPYDATA,
// verbs on standard input, refusals, the duration timer, and ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/station.h"
#include "windows.h"

namespace {

using Texts = std::vector<std::string>;

// skypesim started with pipes on its standard input and output.
struct SimProcess : vz::test::Process {
  explicit SimProcess(std::vector<std::string> args)
      : Process("skypesim", std::move(args), /*pipes=*/true) {}
};

// The attaching program's side: one window that records what it is sent.
struct Attach {
  HWND client;
  LPARAM status;
};

struct Program {
  UINT msg_discover = RegisterWindowMessageA("SkypeControlAPIDiscover");
  UINT msg_attach = RegisterWindowMessageA("SkypeControlAPIAttach");
  HWND hwnd = nullptr;
  std::vector<Attach> attaches;
  Texts received;
  // Called for each received text, inside the WM_COPYDATA handler.
  std::function<void(const std::string&)> on_text;
  // Called for each attach message, inside its handler.
  std::function<void(HWND client, LPARAM status)> on_attach;
};

Program* g_program = nullptr;

LRESULT CALLBACK program_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_program && m == g_program->msg_attach) {
    g_program->attaches.push_back({reinterpret_cast<HWND>(w), l});
    if (g_program->on_attach) g_program->on_attach(reinterpret_cast<HWND>(w), l);
    return 1;
  }
  if (g_program && m == WM_COPYDATA) {
    auto* block = reinterpret_cast<const COPYDATASTRUCT*>(l);
    const char* data = static_cast<const char*>(block->lpData);
    // Every block is text + NUL, cbData counting the NUL.
    EXPECT_GT(block->cbData, 0u);
    EXPECT_EQ(block->dwData, 0u);
    if (block->cbData == 0) return 1;
    EXPECT_EQ(data[block->cbData - 1], '\0');
    std::string text(data, block->cbData - 1);
    g_program->received.push_back(text);
    if (g_program->on_text) g_program->on_text(text);
    return 1;
  }
  return DefWindowProcA(h, m, w, l);
}

class SkypesimWindow : public ::testing::Test {
 protected:
  // One station for the suite: a thread keeps its first connection to the station.
  static void SetUpTestSuite() { station_ = new vz::test::PrivateStation(); }
  static void TearDownTestSuite() {
    delete station_;
    station_ = nullptr;
  }

  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = program_proc;
    wc.lpszClassName = "SkypesimTestProgram";
    RegisterClassA(&wc);
    program_.hwnd = CreateWindowExA(0, "SkypesimTestProgram", "program", 0, 0, 0, 0, 0, nullptr,
                                    nullptr, nullptr, nullptr);
    ASSERT_TRUE(program_.hwnd);
    g_program = &program_;
  }

  void TearDown() override {
    g_program = nullptr;
    DestroyWindow(program_.hwnd);
  }

  // Handles this thread's messages until cond holds.
  bool pump_until(const std::function<bool()>& cond, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  HWND sim_window(SimProcess& sim) {
    HWND found = nullptr;
    pump_until([&] {
      Texts lines = sim.lines();
      if (lines.empty()) return false;
      unsigned long long h = 0;
      if (std::sscanf(lines[0].c_str(), "skypesim: window 0x%llx", &h) == 1) {
        found = reinterpret_cast<HWND>(static_cast<uintptr_t>(h));
      }
      return true;
    });
    return found;
  }

  // The client's window, once it has announced itself to every window.
  HWND start(SimProcess& sim) {
    HWND client = sim_window(sim);
    bool announced = pump_until([&] {
      return std::any_of(program_.attaches.begin(), program_.attaches.end(),
                         [&](const Attach& a) { return a.client == client && a.status == 0x8001; });
    });
    return announced ? client : nullptr;
  }

  // Discovers and waits for the answer; returns the statuses seen.
  std::vector<LPARAM> discover(HWND sim, size_t expected) {
    program_.attaches.clear();
    SendMessageA(HWND_BROADCAST, program_.msg_discover, reinterpret_cast<WPARAM>(program_.hwnd), 0);
    pump_until([&] { return program_.attaches.size() >= expected; });
    std::vector<LPARAM> statuses;
    for (const Attach& a : program_.attaches) {
      EXPECT_EQ(a.client, sim);
      statuses.push_back(a.status);
    }
    return statuses;
  }

  LRESULT send_text(HWND to, const std::string& text) {
    std::string block_text = text + '\0';
    COPYDATASTRUCT block{0, static_cast<DWORD>(block_text.size()), block_text.data()};
    return SendMessageA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(program_.hwnd),
                        reinterpret_cast<LPARAM>(&block));
  }

  bool received(const std::string& text) {
    return pump_until([&] {
      return std::find(program_.received.begin(), program_.received.end(), text) !=
             program_.received.end();
    });
  }

  static vz::test::PrivateStation* station_;
  Program program_;
};

vz::test::PrivateStation* SkypesimWindow::station_ = nullptr;

TEST_F(SkypesimWindow, AnnouncesItselfThenAttachesOnDiscoveryAndAnswersCommands) {
  SimProcess sim({});
  HWND client = sim_window(sim);
  ASSERT_TRUE(client);
  ASSERT_TRUE(pump_until([&] { return !program_.attaches.empty(); }));
  EXPECT_EQ(program_.attaches[0].client, client);
  EXPECT_EQ(program_.attaches[0].status, 0x8001);
  EXPECT_TRUE(sim.lines()[0].starts_with("skypesim: window 0x"));

  EXPECT_EQ(discover(client, 2), (std::vector<LPARAM>{1, 0}));

  EXPECT_NE(send_text(client, "GET MUTE"), 0);
  EXPECT_TRUE(received("MUTE OFF"));
  EXPECT_NE(send_text(client, "#5 SEARCH ACTIVECALLS"), 0);
  EXPECT_TRUE(received("#5 CALLS "));
  EXPECT_TRUE(pump_until([&] { return sim.has_line("-> #5 CALLS "); }));
  EXPECT_TRUE(sim.has_line("<- GET MUTE"));
  EXPECT_TRUE(sim.has_line("-> MUTE OFF"));

  // A line that is not a verb goes out as it is; UTF-8 passes unchanged.
  sim.write_line("USERSTATUS AWAY \xC3\xA9");
  EXPECT_TRUE(received("USERSTATUS AWAY \xC3\xA9"));
}

// The way the bridge works: it discovers while handling the announcement (releasing the
// client first), and sends its first queries while handling the attach.
TEST_F(SkypesimWindow, AttachesToAProgramThatDiscoversAndQueriesInsideItsHandlers) {
  HWND client = nullptr;
  program_.on_attach = [&](HWND from, LPARAM status) {
    if (status == 0x8001) {
      ReplyMessage(1);
      SendMessageA(HWND_BROADCAST, program_.msg_discover, reinterpret_cast<WPARAM>(program_.hwnd),
                   0);
    } else if (status == 0) {
      client = from;
      for (const char* query : {"SEARCH ACTIVECALLS", "GET MUTE", "GET USERSTATUS"}) {
        EXPECT_NE(send_text(from, query), 0) << query;
      }
    }
  };
  SimProcess sim({});
  ASSERT_TRUE(received("USERSTATUS ONLINE"));
  EXPECT_EQ(program_.received, (Texts{"CALLS ", "MUTE OFF", "USERSTATUS ONLINE"}));
  EXPECT_EQ(client, sim_window(sim));
  std::vector<LPARAM> statuses;
  for (const Attach& a : program_.attaches) statuses.push_back(a.status);
  EXPECT_EQ(statuses, (std::vector<LPARAM>{0x8001, 1, 0}));
}

TEST_F(SkypesimWindow, CallTextsReachTheProgramInOrderAndACommandSentFromItsHandlerIsAnswered) {
  SimProcess sim({});
  HWND client = start(sim);
  ASSERT_TRUE(client);
  ASSERT_EQ(discover(client, 2), (std::vector<LPARAM>{1, 0}));

  // Like a program that asks for the call type while handling the RINGING notification.
  program_.on_text = [&](const std::string& text) {
    if (text == "CALL 25 STATUS RINGING") {
      EXPECT_NE(send_text(client, "GET CALL 25 TYPE"), 0);
    }
  };
  sim.write_line(".ring 25");
  ASSERT_TRUE(received("CALL 25 TYPE INCOMING_PSTN"));
  EXPECT_EQ(program_.received,
            (Texts{"CALL 25 CONF_ID 0", "CALL 25 STATUS RINGING", "CALL 25 TYPE INCOMING_PSTN"}));
  program_.on_text = nullptr;

  program_.received.clear();
  EXPECT_NE(send_text(client, "SET CALL 25 STATUS INPROGRESS"), 0);
  ASSERT_TRUE(received("CALL 25 DURATION 1"));
  EXPECT_EQ(program_.received,
            (Texts{"CALL 25 STATUS INPROGRESS", "CALL 25 VIDEO_STATUS VIDEO_NONE",
                   "CALL 25 VAA_INPUT_STATUS FALSE", "CALL 25 DURATION 1"}));

  EXPECT_NE(send_text(client, "HOOK ON"), 0);
  EXPECT_TRUE(received("CALL 25 STATUS FINISHED"));
}

TEST_F(SkypesimWindow, RefusesCommandsWhenToldAndFromWindowsThatHaveNotAttached) {
  SimProcess sim({});
  HWND client = start(sim);
  ASSERT_TRUE(client);

  EXPECT_EQ(send_text(client, "GET MUTE"), 0);  // not attached yet
  ASSERT_EQ(discover(client, 2), (std::vector<LPARAM>{1, 0}));

  sim.write_line(".refuse on");
  ASSERT_TRUE(pump_until([&] { return sim.has_line("skypesim: .refuse on: ok"); }));
  EXPECT_EQ(send_text(client, "GET MUTE"), 0);
  EXPECT_TRUE(pump_until([&] { return sim.has_line("<- GET MUTE"); }));

  sim.write_line(".refuse off");
  ASSERT_TRUE(pump_until([&] { return sim.has_line("skypesim: .refuse off: ok"); }));
  EXPECT_NE(send_text(client, "GET MUTE"), 0);
  EXPECT_TRUE(received("MUTE OFF"));
}

TEST_F(SkypesimWindow, RefusesToAttachWhenStartedSo) {
  SimProcess sim({"--refuse-attach"});
  HWND client = start(sim);
  ASSERT_TRUE(client);
  EXPECT_EQ(discover(client, 1), (std::vector<LPARAM>{2}));
  EXPECT_EQ(send_text(client, "GET MUTE"), 0);

  sim.write_line(".ring 1");  // no one attached: nothing is sent
  program_.attaches.clear();
  sim.write_line(".refuse off");
  ASSERT_TRUE(pump_until([&] { return sim.has_line("skypesim: .refuse off: ok"); }));
  EXPECT_TRUE(sim.has_line("skypesim: .ring 1: ok"));
  // Allowed now, it announces itself again, so a program that was refused comes back.
  EXPECT_TRUE(pump_until([&] {
    return std::any_of(program_.attaches.begin(), program_.attaches.end(),
                       [&](const Attach& a) { return a.client == client && a.status == 0x8001; });
  }));
  EXPECT_EQ(discover(client, 2), (std::vector<LPARAM>{1, 0}));
}

TEST_F(SkypesimWindow, EndsAtTheEndOfInputOrOnQuitButStaysWhenAsked) {
  {
    SimProcess sim({});
    ASSERT_TRUE(start(sim));
    sim.close_input();
    EXPECT_EQ(sim.wait_exit(5000), 0);
  }
  {
    SimProcess sim({"--stay"});
    HWND client = start(sim);
    ASSERT_TRUE(client);
    sim.write_line(".quit");
    EXPECT_EQ(sim.wait_exit(5000), 0);
    EXPECT_TRUE(pump_until([&] { return !IsWindow(client); }));
  }
  {
    SimProcess sim({"--stay"});
    HWND client = start(sim);
    ASSERT_TRUE(client);
    sim.close_input();
    EXPECT_EQ(sim.wait_exit(300), -1);
    EXPECT_TRUE(IsWindow(client));
  }
}

// The station's built-in machine has "USB Audio Device" and "Built-in Audio"; a second
// handset's playback side joins them as "USB Audio Device (2)". --device replaces them all.
TEST_F(SkypesimWindow, KnowsTheStationsSoundDevicesUnlessGivenItsOwn) {
  auto added = vz::test::run_vzctl("sound add 'USB Audio Device' --no-recording");
  ASSERT_EQ(added.code, 0) << added.out;
  const std::string second = added.out.substr(0, added.out.find('\n'));
  const std::vector<std::pair<std::vector<std::string>, Texts>> cases = {
      {{},
       {"AUDIO_OUT Built-in Audio", "AUDIO_IN USB Audio Device", "AUDIO_OUT USB Audio Device (2)",
        "ERROR 50 cannot set device"}},
      {{"--device", "Headset"},
       {"ERROR 50 cannot set device", "ERROR 50 cannot set device", "ERROR 50 cannot set device",
        "AUDIO_OUT Headset"}},
  };
  for (const auto& [args, replies] : cases) {
    SimProcess sim(args);
    HWND client = start(sim);
    ASSERT_TRUE(client);
    discover(client, 2);
    program_.received.clear();
    for (const char* command : {"SET AUDIO_OUT Built-in Audio", "SET AUDIO_IN USB Audio Device",
                                "SET AUDIO_OUT USB Audio Device (2)", "SET AUDIO_OUT Headset"})
      send_text(client, command);
    EXPECT_TRUE(pump_until([&] { return program_.received.size() >= replies.size(); }));
    EXPECT_EQ(program_.received, replies) << args.size();
  }
  vz::test::run_vzctl("sound remove " + second);
}

// The client speaks UTF-8; the station's wave devices are named in the ANSI code page.
TEST_F(SkypesimWindow, KnowsADeviceNamedOutsideAscii) {
  auto added = vz::test::run_vzctl("sound add 'USB Ger\xC3\xA4t' --no-recording");
  ASSERT_EQ(added.code, 0) << added.out;
  SimProcess sim({});
  HWND client = start(sim);
  ASSERT_TRUE(client);
  discover(client, 2);
  program_.received.clear();
  send_text(client, "SET AUDIO_OUT USB Ger\xC3\xA4t");
  EXPECT_TRUE(pump_until([&] { return !program_.received.empty(); }));
  EXPECT_EQ(program_.received, Texts{"AUDIO_OUT USB Ger\xC3\xA4t"});
  vz::test::run_vzctl("sound remove " + added.out.substr(0, added.out.find('\n')));
}

// Without --device the client's list follows devices plugged in and pulled out while it runs.
TEST_F(SkypesimWindow, FollowsTheStationsDevicesAsTheyComeAndGo) {
  SimProcess sim({});
  HWND client = start(sim);
  ASSERT_TRUE(client);
  discover(client, 2);
  // The reply to one SET of the headset.
  auto set_headset = [&] {
    program_.received.clear();
    send_text(client, "SET AUDIO_OUT Headset");
    pump_until([&] { return !program_.received.empty(); });
    return program_.received.empty() ? std::string() : program_.received[0];
  };
  EXPECT_EQ(set_headset(), "ERROR 50 cannot set device");
  auto added = vz::test::run_vzctl("sound add Headset");
  ASSERT_EQ(added.code, 0) << added.out;
  EXPECT_TRUE(pump_until([&] { return set_headset() == "AUDIO_OUT Headset"; }));
  vz::test::run_vzctl("sound remove " + added.out.substr(0, added.out.find('\n')));
  EXPECT_TRUE(pump_until([&] { return set_headset() == "ERROR 50 cannot set device"; }));
}

}  // namespace
