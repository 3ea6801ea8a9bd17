// Windows for tests: a procedure given as a closure, on this thread or on a thread
// of its own that pumps messages until the window object goes away.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "windows.h"

namespace vz::test {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Messages a test window understands on its own.
inline constexpr UINT kQuitPump = WM_USER + 900;  // ends the pumping thread

// Creates a top-level window on the calling thread whose procedure is handler.
HWND make_window(Handler handler, const char* title = "", DWORD style = 0, HWND parent = nullptr,
                 int id = 0);

// A window handle as the tools print it (0x...).
std::string handle_text(HWND h);

// Runs the pump on the calling thread until kQuitPump or WM_QUIT.
void pump();

// A window on a thread of its own. setup runs on that thread before the window is made.
class WindowThread {
 public:
  explicit WindowThread(Handler handler, std::function<void()> setup = {});
  ~WindowThread();
  HWND hwnd() const { return hwnd_; }
  DWORD tid() const { return tid_; }

 private:
  std::thread thread_;
  std::atomic<HWND> hwnd_{nullptr};
  std::atomic<DWORD> tid_{0};
};

// A thread-safe list of what happened, compared against tables of expected lines.
class Log {
 public:
  void add(std::string line);
  std::vector<std::string> lines();
  void clear();

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Runs fn on a thread of its own while this thread keeps calling pump, so that fn's sends
// to this thread's windows are handled as sends from another thread are.
void run_while_pumping(const std::function<void()>& fn, const std::function<void()>& pump);

// Reads/writes a window handle through a pipe (between a test and its forked child).
void send_handle(int fd, HWND h);
HWND receive_handle(int fd);

}  // namespace vz::test
