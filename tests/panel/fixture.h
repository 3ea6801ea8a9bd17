// A panel form in the test process with a test window playing the bridge on a thread of
// its own, so that what the panel sends and posts to it crosses threads as it would cross
// processes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::panel_test {

// Where the panel keeps the Windows default it found (the "Sound Mapper" key).
inline constexpr const char* kMapperKey = "SoftWare\\Microsoft\\Multimedia\\Sound Mapper";

using Texts = std::vector<std::string>;

// The bridge's window: records what the panel sends it, one line each:
// "announce" (the panel's broadcast), "attach", "detach", "mute W", "text TEXT".
class FakeBridge {
 public:
  FakeBridge();
  HWND hwnd() const { return window_->hwnd(); }
  Texts received() { return log_.lines(); }
  // Only the lines that start with prefix.
  Texts received(const std::string& prefix);
  void clear() { log_.clear(); }
  // Called on the bridge's thread for every command text, inside its handler.
  void set_on_text(std::function<void(const std::string&)> hook);

 private:
  vz::test::Log log_;
  std::mutex hook_mu_;
  std::function<void(const std::string&)> on_text_;
  UINT msg_attach_;
  std::unique_ptr<vz::test::WindowThread> window_;
};

class PanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static vz::test::PrivateStation station; }
  void SetUp() override;
  void TearDown() override;

  // A fresh application and Form1, as a new start of the program with two arguments
  // (so no switch counts and no bridge is started).
  void StartPanel();
  void StopPanel();
  HWND panel() const { return form_->Handle(); }

  // Handles what waits for the panel's thread now, or for a while (timers run).
  void Pump();
  void PumpFor(int ms);
  // The bridge's discovery, then a status message (posted, as the bridge does).
  void Discover();
  void Status(uint32_t word, uint32_t value);
  void Periodic(uint32_t word) { Status(word, vz::bridge::kPeriodicStatus); }
  // A reply block the bridge sends the panel from its own thread; the panel's result.
  LRESULT ReplyFromBridge(const std::string& text, HWND sender = nullptr);
  // Runs fn on another thread while this one handles messages.
  void FromOtherThread(const std::function<void()>& fn);
  // The image the tray shows for the panel ("ImageListTrayIcon[1] ...").
  int TrayImage() const;
  // The Sound Mapper values, "" when missing; writing "" deletes one.
  // This process's Windows version, for the panel started next (5.1: the mixer path;
  // 6.0 on: endpoints).
  static void UseWindows(uint32_t major, uint32_t minor);
  static std::string Mapper(const char* value);
  static void SetMapper(const char* value, const std::string& text);

  std::unique_ptr<FakeBridge> bridge_;
  std::unique_ptr<vz::forms::TApplication> app_;
  vz::panel::TForm1* form_ = nullptr;
};

// The descendant of window with this control id, or null.
HWND FindControl(HWND window, int id);
std::string ClassOf(HWND window);

}  // namespace vz::panel_test
