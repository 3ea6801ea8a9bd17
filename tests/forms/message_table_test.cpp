// Message tables, registered messages, procedures put in front of a form's own, and
// exceptions that escape handlers.
#include <string>
#include <vector>

#include "fixture.h"
#include "outside.h"

namespace {

using namespace vz::forms;
using vz::forms_test::FormsTest;

constexpr UINT WM_HANDSET_KEY = 0x464;
constexpr UINT WM_UNLISTED = WM_USER + 77;

std::vector<std::string> g_log;
// Holds the procedure FormWndProc replaced, so FormWndProc can pass messages on to it.
WNDPROC g_framework_proc = nullptr;
UINT g_attach = 0;

class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner) : TForm(owner, "TTestForm") {
    SetMessageHandler(WM_HANDSET_KEY, &TTestForm::WMHandsetKey);
    // A registered number is known only at run time, so it is stored and listed after registering.
    FMsgDiscover = RegisterWindowMessageA("VzTestDiscover");
    SetMessageHandler(FMsgDiscover, &TTestForm::WMDiscover);
  }
  void WMHandsetKey(TMessage& m) {
    g_log.push_back("table key " + std::to_string(m.WParam));
    // The result goes back to the sender: wParam 20 gives 21.
    m.Result = static_cast<LRESULT>(m.WParam) + 1;
  }
  void WMDiscover(TMessage& m) {
    g_log.push_back("table discover");
    m.Result = 1;
  }
  UINT FMsgDiscover = 0;
};

// Put in front of the form's procedure, as a program installs its own: it answers the
// registered attach itself and passes everything else on.
LRESULT CALLBACK FormWndProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == g_attach) {
    g_log.push_back("front attach");
    return 7;
  }
  if (msg == WM_HANDSET_KEY) g_log.push_back("front key");
  // Everything not taken here, the handset key included, continues to the form's procedure and its
  // table.
  return CallWindowProcA(g_framework_proc, hwnd, msg, w, l);
}

class MessageTableTest : public FormsTest {};

TEST_F(MessageTableTest, HandlersByNumberSubclassFirstDefaultForTheRest) {
  TTestForm* form = nullptr;
  app_->CreateForm(form);
  g_attach = RegisterWindowMessageA("VzTestAttach");
  g_framework_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongA(form->Handle(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(FormWndProc)));
  // SetWindowLongA returns the replaced procedure; it must be the framework's, or passing messages
  // on would reach something else.
  ASSERT_EQ(g_framework_proc, StdWndProc);

  struct Case {
    const char* what;
    UINT msg;
    long long wParam;
    long long result;
    std::vector<std::string> log;
  };
  // A listed message passes through the front and the table; a registered message in the table
  // skips the front's log; the attach never reaches the form; an unlisted one returns 0 and logs
  // nothing.
  const Case cases[] = {
      {"listed message", WM_HANDSET_KEY, 20, 21, {"front key", "table key 20"}},
      {"registered message in the table", form->FMsgDiscover, 0, 1, {"table discover"}},
      {"registered message taken in front", g_attach, 0, 7, {"front attach"}},
      {"unlisted message", WM_UNLISTED, 5, 0, {}},
  };
  for (const auto& c : cases) {
    g_log.clear();
    EXPECT_EQ(vz::forms_test::send_from_outside(form->Handle(), c.msg, c.wParam), c.result)
        << c.what;
    EXPECT_EQ(g_log, c.log) << c.what;
  }

  // Unlisted messages reach the default procedure: a title set from outside sticks.
  SetWindowTextA(form->Handle(), "DialbridgeForm");
  EXPECT_EQ(vz::forms_test::vzctl_pumping({"text", vz::forms_test::hex(form->Handle())}),
            "DialbridgeForm");

  // A handler removed at run time leaves the message to the default procedure.
  form->RemoveMessageHandler(form->FMsgDiscover);
  g_log.clear();
  // With the handler removed, Perform falls to the default procedure: result 0 and no log line.
  EXPECT_EQ(form->Perform(form->FMsgDiscover, 0, 0), 0);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(MessageTableTest, EscapedExceptionIsShownAndTheSenderAnswered) {
  app_->SetTitle("Vedazaze");
  TForm* form = nullptr;
  app_->CreateForm(form);
  form->SetMessageHandler(WM_USER + 1, [](TMessage& m) {
    m.Result = 5;
    throw std::runtime_error("Library not found: hid.dll");
  });
  form->SetMessageHandler(WM_USER + 2, [](TMessage&) { throw 42; });
  testing::internal::CaptureStderr();
  // The handler set Result to 5 before throwing, and the sender still receives 5; the error text
  // goes to stderr after the application title.
  EXPECT_EQ(vz::forms_test::send_from_outside(form->Handle(), WM_USER + 1), 5);
  // A thrown value that is not a std::exception gives an empty text after the title and result 0.
  EXPECT_EQ(vz::forms_test::send_from_outside(form->Handle(), WM_USER + 2), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Vedazaze: Library not found: hid.dll\nVedazaze: \n");

  std::vector<std::string> seen;
  // Once OnException is set, escaped exceptions go to it instead of stderr.
  app_->OnException = [&](TObject*, const std::exception& e) { seen.push_back(e.what()); };
  form->Perform(WM_USER + 1, 0, 0);
  EXPECT_EQ(seen, std::vector<std::string>{"Library not found: hid.dll"});
}

}  // namespace
