// A bridge form in the test process with test windows playing the client and the panel,
// each on a thread of its own, so the bridge's sends to them cross threads as they would
// cross processes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::bridge_test {

using Texts = std::vector<std::string>;

// A WM_COPYDATA block over a text: the text and one NUL, as the client and panel send.
struct Block {
  explicit Block(std::string text) : data(std::move(text)) {
    cds.dwData = 0;
    cds.cbData = static_cast<DWORD>(data.size() + 1);
    cds.lpData = data.data();
  }
  LPARAM lparam() { return reinterpret_cast<LPARAM>(&cds); }
  std::string data;
  COPYDATASTRUCT cds{};
};

// The client's API window: records the commands and discoveries it receives.
class FakeClient {
 public:
  FakeClient();
  HWND hwnd() const { return window_->hwnd(); }
  // Texts received, in order, as "TEXT"; a discovery is recorded as "<discover>".
  Texts received() { return log_.lines(); }
  void clear() { log_.clear(); }
  // The result for commands: 1 accepts, 0 refuses.
  std::atomic<LRESULT> result{1};
  // Attaches (status 0) to every bridge that discovers it, from its message loop.
  std::atomic<bool> attach_on_discover{false};
  // Called on the client's thread for every command, inside its WM_COPYDATA handler.
  using TextHook = std::function<void(HWND bridge, const std::string& text)>;
  void set_on_text(TextHook hook);
  // Called on the client's thread for every discovery, inside its handler.
  void set_on_discover(std::function<void()> hook);

 private:
  std::mutex hook_mu_;
  TextHook on_text_;
  std::function<void()> on_discover_;
  vz::test::Log log_;
  UINT msg_discover_;
  UINT msg_attach_;
  std::unique_ptr<vz::test::WindowThread> window_;
};

// The panel's window: records status messages, reply blocks and discoveries.
class FakePanel {
 public:
  // With attach_on_discover it attaches to a bridge that discovers it, as the panel does.
  explicit FakePanel(bool attach_on_discover = false);
  HWND hwnd() const { return window_->hwnd(); }
  // "status W L" in hex, "text TEXT", "<discover>".
  Texts received() { return log_.lines(); }
  void clear() { log_.clear(); }

 private:
  vz::test::Log log_;
  UINT msg_discover_;
  UINT msg_attach_;
  std::unique_ptr<vz::test::WindowThread> window_;
};

class BridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static vz::test::PrivateStation station; }
  void SetUp() override;
  void TearDown() override;

  // A fresh application and bridge form, as a new start of the program.
  void StartBridge();
  void StopBridge();
  HWND bridge() const { return form_->Handle(); }

  // The client attaches (status 0); the three first queries it receives are cleared.
  void AttachClient();
  // A text from the client (or from another sender), then the queries it posted.
  LRESULT Notify(const std::string& text, HWND sender = nullptr);
  LRESULT SendBlock(COPYDATASTRUCT& cds, HWND sender);
  // The panel attaches by post, as the panel does.
  void AttachPanel(FakePanel& panel);
  // Handles the posted messages waiting for the bridge's thread.
  void Pump();
  // Runs fn on another thread while this one handles messages, so fn's sends reach the
  // bridge as sends from another thread do.
  void FromOtherThread(const std::function<void()>& fn);
  // Waits until the panel has received n lines.
  Texts PanelLines(FakePanel& panel, size_t n);

  std::unique_ptr<FakeClient> client_;
  std::unique_ptr<vz::forms::TApplication> app_;
  vz::bridge::TDialbridgeForm* form_ = nullptr;
  UINT msg_client_attach_ = RegisterWindowMessageA("SkypeControlAPIAttach");
  UINT msg_panel_attach_ = RegisterWindowMessageA("VEDEVIWiredUIAttach");
};

std::string hex(uint64_t v);

}  // namespace vz::bridge_test
