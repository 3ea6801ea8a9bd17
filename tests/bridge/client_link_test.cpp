// The client link: attach statuses, commands and refusals, nested notifications, and
// outside input that must change nothing but what its text says.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "fixture.h"

namespace vz::bridge_test {
namespace {

using namespace vz::bridge;
using namespace vz::handset;

class ClientLink : public BridgeTest {
 protected:
  LRESULT Attach(HWND client, LPARAM status) {
    return SendMessageA(bridge(), msg_client_attach_, reinterpret_cast<WPARAM>(client), status);
  }
  void SendCommand(const std::string& text) {
    form_->Edit1->SetText(text);
    form_->Button1->Perform(BM_CLICK, 0, 0);
  }
};

TEST_F(ClientLink, StartUpBroadcastsTheDiscovery) {
  // The client window existed before the bridge started.
  StopBridge();
  client_->clear();
  StartBridge();
  EXPECT_EQ(client_->received(), Texts{"<discover>"});
  EXPECT_EQ(form_->Label1->Caption(), "0");
}

TEST_F(ClientLink, AttachStatuses) {
  struct Row {
    LPARAM status;
    Texts received;
  };
  const Row rows[] = {
      {1, {}},
      {2, {}},
      {3, {}},
      {kAttachAvailable, {"<discover>"}},
      {kAttachSuccess, {"SEARCH ACTIVECALLS", "GET MUTE", "GET USERSTATUS"}},
  };
  for (const Row& r : rows) {
    client_->clear();
    // No handset is listed, so the attach is answered 0.
    EXPECT_EQ(Attach(client_->hwnd(), r.status), 0) << r.status;
    EXPECT_EQ(client_->received(), r.received) << r.status;
  }
  EXPECT_EQ(form_->FClientWnd, client_->hwnd());
}

TEST_F(ClientLink, LaterAttachReplacesTheClient) {
  AttachClient();
  FakeClient second;
  second.clear();
  Attach(second.hwnd(), kAttachSuccess);
  EXPECT_EQ(second.received(), (Texts{"SEARCH ACTIVECALLS", "GET MUTE", "GET USERSTATUS"}));
  SendCommand("GET MUTE");
  EXPECT_EQ(second.received().back(), "GET MUTE");
  EXPECT_EQ(client_->received(), Texts{});
  // A status other than 0 keeps the handle.
  Attach(client_->hwnd(), 2);
  EXPECT_EQ(form_->FClientWnd, second.hwnd());
}

TEST_F(ClientLink, CommandsWithoutAClientAreDroppedWithoutTrace) {
  SendCommand("GET MUTE");
  AttachClient();
  client_.reset();  // the client's window goes away
  SendCommand("GET MUTE");
  EXPECT_EQ(form_->Memo2->Lines.Count(), 0);
  client_ = std::make_unique<FakeClient>();
}

TEST_F(ClientLink, RefusedCommandLogsErrorAndRediscovers) {
  AttachClient();
  client_->result = 0;
  SendCommand("GET MUTE");
  EXPECT_EQ(client_->received(), (Texts{"GET MUTE", "<discover>"}));
  EXPECT_EQ(form_->Memo2->Lines.Count(), 1);
  SendMessageA(bridge(), WM_HANDSET_KEY, kDigit1, 0);  // FOCUS, btn_released 1: two refusals
  EXPECT_EQ(form_->Memo2->Lines.Count(), 3);
  EXPECT_EQ(form_->Memo2->Text(), "ERROR\r\nERROR\r\nERROR");
  client_->result = 1;
  client_->clear();
  SendCommand("GET MUTE");
  EXPECT_EQ(client_->received(), Texts{"GET MUTE"});  // not sent again, no new discovery
  EXPECT_EQ(form_->Memo2->Lines.Count(), 3);
}

TEST(RediscoveryPause, NoneAfterOneRefusalThenDoublingUpToASecond) {
  const std::pair<unsigned, unsigned> rows[] = {{0, 0},     {1, 0},          {2, 100},  {3, 200},
                                                {4, 400},   {5, 800},        {6, 1000}, {7, 1000},
                                                {40, 1000}, {UINT_MAX, 1000}};
  for (auto [refusals, pause] : rows) EXPECT_EQ(RediscoveryPauseMs(refusals), pause) << refusals;
}

// A client that refuses every command but attaches again to every discovery: the
// discoveries after the first wait, so the two programs do not keep each other busy,
// and once the client accepts again it is attached again within a second or so.
TEST_F(ClientLink, ARefusingClientThatAttachesAgainIsRediscoveredCalmly) {
  AttachClient();
  client_->result = 0;
  client_->attach_on_discover = true;
  SendCommand("GET MUTE");
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    Pump();
    Sleep(5);
  }
  const Texts seen = client_->received();
  const auto discoveries = std::count(seen.begin(), seen.end(), "<discover>");
  EXPECT_GE(discoveries, 2);
  EXPECT_LE(discoveries, 6);
  EXPECT_LE(form_->Memo2->Lines.Count(), 3 * discoveries + 1);

  client_->result = 1;
  client_->clear();
  EXPECT_TRUE(vz::test::eventually([&] {
    Pump();
    const Texts now = client_->received();
    return std::find(now.begin(), now.end(), "GET USERSTATUS") != now.end();
  }));
  client_->attach_on_discover = false;
}

TEST_F(ClientLink, TheDiagnosticsListKeepsItsNewestLines) {
  AttachClient();
  client_->result = 0;
  for (int i = 0; i < kMaxDiagnosticLines + 3; ++i) SendCommand("GET MUTE");
  EXPECT_EQ(form_->Memo2->Lines.Count(), kMaxDiagnosticLines);
}

TEST_F(ClientLink, NotificationArrivingInsideASend) {
  AttachClient();
  // The client answers while the bridge still waits in its send.
  client_->set_on_text([this](HWND bridge, const std::string& text) {
    Block reply(text == "SEARCH ACTIVECALLS" ? "CALLS 5" : "CALL 5 STATUS FINISHED");
    LRESULT r = SendMessageA(bridge, WM_COPYDATA, reinterpret_cast<WPARAM>(client_->hwnd()),
                             reply.lparam());
    EXPECT_EQ(r, 1);
  });
  SendMessageA(bridge(), WM_CALL_QUERY, kQueryActiveCalls, 0);
  // Handled before the send returned.
  EXPECT_EQ(HandsetState, kTalking);
  EXPECT_EQ(form_->FCurrentCallId, "5");
  client_->set_on_text({});

  // A nested text whose own handling sends again: each send has its own block.
  client_->set_on_text([this](HWND bridge, const std::string& text) {
    if (text != "GET MUTE") return;
    Block reply("CALL 8 STATUS INPROGRESS");
    SendMessageA(bridge, WM_COPYDATA, reinterpret_cast<WPARAM>(client_->hwnd()), reply.lparam());
    SendMessageA(bridge, WM_HANDSET_KEY, kDigit0, 0);  // DTMF 0 on call 8, sent from inside
  });
  client_->clear();
  SendCommand("GET MUTE");
  client_->set_on_text({});
  EXPECT_EQ(client_->received(), (Texts{"GET MUTE", "FOCUS", "SET CALL 8 DTMF 0"}));
}

TEST_F(ClientLink, OutsideInputIsAnsweredOneAndChangesOnlyWhatItSays) {
  AttachClient();
  std::string big(1 << 20, 'x');
  char no_nul[] = {'C', 'A', 'L', 'L', 'S', ' ', '5', 'X', 'Y'};
  char junk[] = "CALLS 7";
  struct Row {
    const char* what;
    std::function<LRESULT()> send;
    uint8_t state;
    Texts sent;
  };
  const Row rows[] = {
      {"non-numeric RINGING id", [&] { return Notify("CALL 1x2 STATUS RINGING"); }, 4, {}},
      {"RINGING id beyond 32 bits",
       [&] { return Notify("CALL 99999999999 STATUS RINGING"); },
       kCallingOut,
       {}},
      {"bytes above 0x7F", [&] { return Notify("CALLS\xA0\xFF 5"); }, 4, {}},
      {"bytes above 0x7F in an id", [&] { return Notify("CALL \xE9\x80 STATUS RINGING"); }, 4, {}},
      {"no NUL within cbData",
       [&] {
         COPYDATASTRUCT cds{0, 7, no_nul};
         return SendBlock(cds, client_->hwnd());
       },
       kTalking,
       {}},
      {"cbData 0",
       [&] {
         COPYDATASTRUCT cds{0, 0, junk};
         return SendBlock(cds, client_->hwnd());
       },
       kCallingOut,
       {}},
      {"1 MiB block without NUL",
       [&] {
         COPYDATASTRUCT cds{0, static_cast<DWORD>(big.size()), big.data()};
         return SendBlock(cds, client_->hwnd());
       },
       kCallingOut,
       {}},
      {"1 MiB text", [&] { return Notify("CALLS 8 " + big); }, 6, {}},
      {"text from a window that is not the client",
       [&] { return Notify("CALLS 9", bridge()); },
       kCallingOut,
       {}},
  };
  for (const Row& r : rows) {
    HandsetState = kCallingOut;
    client_->clear();
    EXPECT_EQ(r.send(), 1) << r.what;
    EXPECT_EQ(HandsetState, r.state) << r.what;
    EXPECT_EQ(client_->received(), r.sent) << r.what;
    // Still serving.
    EXPECT_EQ(Notify("CALL 3 STATUS FINISHED"), 1) << r.what;
    EXPECT_EQ(client_->received(), (r.sent.empty() ? Texts{"SEARCH ACTIVECALLS"} : r.sent))
        << r.what;
  }
  EXPECT_EQ(form_->FCurrentCallId, std::string(1 << 20, 'x'));
}

}  // namespace
}  // namespace vz::bridge_test
