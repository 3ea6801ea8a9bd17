// skypesim's API window: attach and discovery by registered messages, commands in and
// replies out by WM_COPYDATA, the one-second call timer, and the lines read from standard
// input. All of it runs on the window's thread; the client itself is the ClientModel.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client_model.h"

namespace vz::skypesim {

// Private messages the window posts to itself.
inline constexpr UINT WM_SIM_FLUSH = WM_APP + 1;  // send what waits in the outbox
inline constexpr UINT WM_SIM_INPUT = WM_APP + 2;  // lParam: std::string* line, freed here
inline constexpr UINT WM_SIM_END_OF_INPUT = WM_APP + 3;
inline constexpr UINT WM_SIM_ANSWER_DISCOVERY = WM_APP + 4;  // wParam: the discovering window

// Attach statuses.
inline constexpr LPARAM kAttachSuccess = 0;
inline constexpr LPARAM kAttachPending = 1;
inline constexpr LPARAM kAttachRefused = 2;
inline constexpr LPARAM kAttachAvailable = 0x8001;

// The machine's sound devices as the client lists them, read again when they change.
using DeviceSource = std::function<std::vector<std::string>()>;

class ApiWindow {
 public:
  // With a device source, the client's known devices follow the machine's: each
  // "winmm_devicechange" broadcast reads them again.
  ApiWindow(ClientModel& model, bool stay, DeviceSource devices = {})
      : model_(model), stay_(stay), devices_(std::move(devices)) {}
  ApiWindow(const ApiWindow&) = delete;
  ApiWindow& operator=(const ApiWindow&) = delete;

  // Registers the messages and the class and creates the window; false when that fails.
  bool create();
  HWND hwnd() const { return hwnd_; }
  // Tells every top-level window that the API is available (status 0x8001).
  void announce();
  // Runs the message loop until the window is destroyed; returns the exit code.
  int run();

  // From the input thread: hands one line (or the end of input) to the window thread.
  static bool post_line(HWND hwnd, std::string line);
  static void post_end_of_input(HWND hwnd);

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

  LRESULT on_copy_data(HWND sender, const COPYDATASTRUCT* block);
  void on_discovery(HWND discoverer);
  void answer_discovery(HWND discoverer);
  void on_input(std::string line);
  void quit();

  void enqueue(const Texts& texts);
  void flush();
  void deliver(const std::string& text);
  void send_attach(HWND to, LPARAM status);

  ClientModel& model_;
  bool stay_;
  DeviceSource devices_;
  HWND hwnd_ = nullptr;
  HWND attached_ = nullptr;  // the program that attached last
  UINT msg_discover_ = 0;
  UINT msg_attach_ = 0;
  UINT msg_device_change_ = 0;
  std::deque<std::string> outbox_;
  bool flush_posted_ = false;
};

}  // namespace vz::skypesim
