// skypesim behind its API window: commands go to the ClientModel, the one-second call
// timer and the machine's device changes feed it, and the lines read from standard input
// become verbs or texts to send. All of it runs on the window's thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "api_window.h"
#include "client_model.h"

namespace vz::skypesim {

// The machine's sound devices as the client lists them, read again when they change.
using DeviceSource = std::function<std::vector<std::string>()>;

class SimClient : public clientapi::ApiClient {
 public:
  // With a device source, the client's known devices follow the machine's: each
  // "winmm_devicechange" broadcast reads them again.
  SimClient(ClientModel& model, bool stay, DeviceSource devices = {});

  // Creates the API window and starts the call timer; false when that fails.
  bool create();
  clientapi::ApiWindow& window() { return window_; }

  // From the input thread: hands one line (or the end of input) to the window thread.
  static bool post_line(HWND hwnd, std::string line);
  static void post_end_of_input(HWND hwnd);

  Texts command(std::string_view text) override { return model_.command(text); }
  bool message(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  bool refuses_commands() const override { return model_.refuses_commands; }
  bool refuses_attach() const override { return model_.refuses_attach; }

 private:
  void on_input(std::string line);
  void quit();

  ClientModel& model_;
  bool stay_;
  DeviceSource devices_;
  clientapi::ApiWindow window_;
  UINT msg_device_change_ = 0;
};

}  // namespace vz::skypesim
