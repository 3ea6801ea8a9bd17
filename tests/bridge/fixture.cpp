/*
 * Fakes for the client's and the panel's windows, each on its own window thread, plus the fixture
 * that starts the bridge form inside the test process. Each fake's window procedure is a lambda
 * that appends what arrives to a Log, which the test thread reads with received() and empties with
 * clear(). The client's optional hooks are guarded by hook_mu_, because the test thread sets them
 * and the window thread calls them. BridgeTest must create the client before the bridge. The
 * form's messages are handled only when Pump runs on the test thread. For that reason, most
 * helpers pump before they return.
 */
#include "fixture.h"

#include <thread>

namespace vz::bridge_test {

using namespace vz::bridge;

// Lowercase hex with no prefix and no padding. For example, 0x101 gives "101", so the panel's
// status lines can be matched as plain text.
std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

namespace {
// Posted by the client to itself, so that the attach is sent later from its own loop and not from
// inside the bridge's discover send. The client then sends the attach to the bridge window in
// wParam, with its own handle and kAttachSuccess.
constexpr UINT kAttachLater = WM_USER + 7;  // wParam: the bridge to attach to
}  // namespace

FakeClient::FakeClient()
    : msg_discover_(RegisterWindowMessageA("SkypeControlAPIDiscover")),
      msg_attach_(RegisterWindowMessageA("SkypeControlAPIAttach")) {
  // The lambda captures this. window_ is declared last in the class, so it is destroyed first and
  // stops its thread before the log, hooks and mutex it uses go away.
  window_ = std::make_unique<vz::test::WindowThread>([this](HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kAttachLater) {
      SendMessageA(reinterpret_cast<HWND>(w), msg_attach_, reinterpret_cast<WPARAM>(h),
                   vz::bridge::kAttachSuccess);
      return LRESULT{0};
    }
    if (m == msg_discover_) {
      log_.add("<discover>");
      if (attach_on_discover) PostMessageA(h, kAttachLater, w, 0);
      // The hook is copied under the lock and called after the lock is released. A hook that is
      // slow, or that sets a hook itself, therefore never holds hook_mu_ against the test thread.
      std::function<void()> hook;
      {
        std::lock_guard lock(hook_mu_);
        hook = on_discover_;
      }
      if (hook) hook();
      return LRESULT{1};
    }
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      const char* data = static_cast<const char*>(cds->lpData);
      // Every command is its text and exactly one NUL.
      std::string text(data, cds->cbData ? cds->cbData - 1 : 0);
      // A malformed block is flagged and its text is still logged. With cbData 0 the text is
      // empty. With "ab\0\0" and cbData 4 the text is "ab\0", whose inner NUL marks it as bad.
      if (cds->cbData == 0 || data[cds->cbData - 1] != '\0' || text.find('\0') != std::string::npos)
        log_.add("<bad block>");
      log_.add(text);
      TextHook hook;
      {
        std::lock_guard lock(hook_mu_);
        hook = on_text_;
      }
      if (hook) hook(reinterpret_cast<HWND>(w), text);
      // Tests store 0 in result to have the client refuse a command. The bridge receives this
      // value as the result of its send.
      return result.load();
    }
    return DefWindowProcA(h, m, w, l);
  });
}

void FakeClient::set_on_text(TextHook hook) {
  std::lock_guard lock(hook_mu_);
  on_text_ = std::move(hook);
}

void FakeClient::set_on_discover(std::function<void()> hook) {
  std::lock_guard lock(hook_mu_);
  on_discover_ = std::move(hook);
}

FakePanel::FakePanel(bool attach_on_discover)
    : msg_discover_(RegisterWindowMessageA("VEDEVIWiredUIDiscover")),
      msg_attach_(RegisterWindowMessageA("VEDEVIWiredUIAttach")) {
  window_ = std::make_unique<vz::test::WindowThread>(
      [this, attach_on_discover](HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == msg_discover_) {
          log_.add("<discover>");
          if (attach_on_discover)
            PostMessageA(reinterpret_cast<HWND>(w), msg_attach_, reinterpret_cast<WPARAM>(h), 0);
          return LRESULT{1};
        }
        if (m == vz::bridge::WM_LINK_STATUS) {
          // lParam is cut to 32 bits so that a signed LPARAM prints as eight hex digits or fewer.
          // For example, state 1 gives "status 101 10000ff".
          log_.add("status " + hex(w) + " " + hex(static_cast<uint32_t>(l)));
          return LRESULT{1};
        }
        if (m == WM_COPYDATA) {
          auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
          log_.add("text " + std::string(static_cast<const char*>(cds->lpData),
                                         cds->cbData ? cds->cbData - 1 : 0));
          return LRESULT{1};
        }
        return DefWindowProcA(h, m, w, l);
      });
}

// The client window exists before the bridge starts. Clearing its log afterwards leaves only what
// the test itself causes.
void BridgeTest::SetUp() {
  client_ = std::make_unique<FakeClient>();
  StartBridge();
  client_->clear();
}

// The fixture is torn down in the reverse order of SetUp.
void BridgeTest::TearDown() {
  StopBridge();
  client_.reset();
}

void BridgeTest::StartBridge() {
  // The process-wide variables start at zero with every process.
  PanelWnd = nullptr;
  PanelMuteFlag = 0;
  StatusWord = 0;
  KeyMode = 0;
  LastKeyWord = 0;
  app_ = std::make_unique<vz::forms::TApplication>();
  // CreateForm fills the global DialbridgeForm, and form_ keeps a copy of it.
  app_->CreateForm(DialbridgeForm);
  form_ = DialbridgeForm;
  // Tests call the timer's handler themselves.
  form_->CheckTalkingTimer->SetEnabled(false);
}

void BridgeTest::StopBridge() {
  // Destroying the application destroys the form, so both pointers are nulled to keep later tests
  // from reaching a freed form.
  app_.reset();
  form_ = nullptr;
  DialbridgeForm = nullptr;
}

void BridgeTest::AttachClient() {
  SendMessageA(bridge(), msg_client_attach_, reinterpret_cast<WPARAM>(client_->hwnd()),
               kAttachSuccess);
  // The check runs right after the send, without Pump. It therefore requires the three queries, in
  // this order, to be sent while the attach is being handled.
  EXPECT_EQ(client_->received(), (Texts{"SEARCH ACTIVECALLS", "GET MUTE", "GET USERSTATUS"}));
  client_->clear();
}

LRESULT BridgeTest::Notify(const std::string& text, HWND sender) {
  Block block(text);
  // The block's buffer stays alive here because SendMessageA returns only after the bridge has
  // handled it.
  return SendBlock(block.cds, sender ? sender : client_->hwnd());
}

LRESULT BridgeTest::SendBlock(COPYDATASTRUCT& cds, HWND sender) {
  LRESULT r = SendMessageA(bridge(), WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                           reinterpret_cast<LPARAM>(&cds));
  // Handles what the bridge posted while it handled the block, before the test checks anything.
  Pump();
  return r;
}

void BridgeTest::AttachPanel(FakePanel& panel) {
  PostMessageA(bridge(), msg_panel_attach_, reinterpret_cast<WPARAM>(panel.hwnd()), 0);
  // The attach is only posted, so nothing happens until the test thread pumps.
  Pump();
}

void BridgeTest::Pump() {
  app_->ProcessMessages();
}

void BridgeTest::FromOtherThread(const std::function<void()>& fn) {
  // A send from another thread waits until the bridge's thread takes it. Pumping here lets those
  // sends complete while fn runs.
  vz::test::run_while_pumping(fn, [this] { Pump(); });
}

Texts BridgeTest::PanelLines(FakePanel& panel, size_t n) {
  // The wait is capped at 3000 ms and its result is ignored. The lines are returned either way, so
  // a shortfall shows up in the test's own comparison.
  vz::test::eventually([&] { return panel.received().size() >= n; }, 3000);
  return panel.received();
}

}  // namespace vz::bridge_test
