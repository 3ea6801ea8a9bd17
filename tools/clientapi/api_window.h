// The client's API window, as every program that plays the client keeps it: it announces
// itself (attach status 0x8001), answers a discovery with status 1 then 0 (or 2 when
// refusing), takes commands by WM_COPYDATA only from the program that attached last, and
// sends the replies and notifications back to it, in order, from its message loop. Every
// text it receives is printed as "<- TEXT" and every text it sends as "-> TEXT".
//
// What the client does with a command is the ApiClient's business; everything here runs
// on the window's thread.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <string_view>

#include "api_words.h"

namespace vz::clientapi {

// Attach statuses.
inline constexpr LPARAM kAttachSuccess = 0;
inline constexpr LPARAM kAttachPending = 1;
inline constexpr LPARAM kAttachRefused = 2;
inline constexpr LPARAM kAttachAvailable = 0x8001;

// The first message number a client may post to the window for its own use.
inline constexpr UINT kFirstClientMessage = WM_APP + 16;

// What a program puts behind the API window.
class ApiClient {
 public:
  virtual ~ApiClient() = default;
  // One command from the attached program: the replies to send back now, in order.
  virtual Texts command(std::string_view text) = 0;
  // Any other message of the window (a timer, a post from the client's own threads, a
  // broadcast); false when the client does not handle it.
  virtual bool message(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    (void)msg, (void)wParam, (void)lParam, (void)result;
    return false;
  }
  // While true, commands are answered 0 and not carried out.
  virtual bool refuses_commands() const { return false; }
  // While true, discoveries are answered with status 2.
  virtual bool refuses_attach() const { return false; }
};

class ApiWindow {
 public:
  // program names the lines printed; class_name is the window's class.
  ApiWindow(std::string program, std::string class_name, ApiClient& client)
      : program_(std::move(program)), class_name_(std::move(class_name)), client_(client) {}
  ApiWindow(const ApiWindow&) = delete;
  ApiWindow& operator=(const ApiWindow&) = delete;

  // Registers the messages and the class and creates the window; false when that fails.
  bool create();
  HWND hwnd() const { return hwnd_; }
  // Tells every top-level window that the API is available (status 0x8001).
  void announce();
  // Runs the message loop until the window is destroyed; returns the exit code.
  int run();

  // Sends texts to the attached program from the message loop, behind those waiting.
  void send(const Texts& texts);
  // Sends what waits, then destroys the window, which ends run().
  void quit();
  // One line "PROGRAM: WHAT" on standard output or, for a warning, standard error.
  void say(const std::string& what) const;
  void warn(const std::string& what) const;

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

  LRESULT on_copy_data(HWND sender, const COPYDATASTRUCT* block);
  void on_discovery(HWND discoverer);
  void answer_discovery(HWND discoverer);
  void flush();
  void deliver(const std::string& text);
  void send_attach(HWND to, LPARAM status);
  void say_window(const char* what, HWND hwnd) const;

  std::string program_;
  std::string class_name_;
  ApiClient& client_;
  HWND hwnd_ = nullptr;
  HWND attached_ = nullptr;  // the program that attached last
  UINT msg_discover_ = 0;
  UINT msg_attach_ = 0;
  std::deque<std::string> outbox_;
  bool flush_posted_ = false;
};

}  // namespace vz::clientapi
