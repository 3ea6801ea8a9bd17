/*
 * Keeps one hidden application window and the message loop of the thread that created it.
 * AppWndProc turns WM_CLOSE into closing the main form and menu commands into item clicks. Run
 * shows the main form, then handles one message at a time until Terminate, WM_QUIT or a failed
 * GetMessageA sets FTerminated. Exceptions go to HandleException, which rethrows the current one
 * to pass it to OnException or print it on stderr.
 */
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>

#include "forms/forms.h"
#include "forms/menus.h"
#include "window_threads.h"

namespace vz::forms {

TApplication* Application = nullptr;

namespace {

constexpr const char* kClassName = "TApplication";

// The executable's name without folder and extension: the title until one is set.
std::string program_name() {
  char buf[PATH_MAX];
  // readlink writes no terminator, so its returned length bounds the string; on failure the path
  // is empty. Example: /usr/bin/vol.panel gives vol.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
  std::string name = path.substr(path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  // A name whose only dot is its first character is kept whole: .panel stays .panel rather than
  // becoming empty.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// Must be called inside a catch handler: the bare throw rethrows the exception being handled.
// Without an application the message goes to stderr.
void HandleException(TObject* Sender) {
  if (Application) {
    Application->HandleException(Sender);
    return;
  }
  try {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "exception\n");
  }
}

LRESULT CALLBACK TApplication::AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TApplication* app = Application;
  // Messages for other windows of this class, and those arriving during construction before
  // Application is set, go straight to DefWindowProcA.
  if (app && app->FHandle == hwnd) {
    try {
      if (msg == WM_CLOSE) {
        if (app->FMainForm) app->FMainForm->Close();
        return 0;
      }
      // A menu command has lParam 0 and notification code 0; an id with no menu item falls through
      // to default handling.
      if (msg == WM_COMMAND && lParam == 0 && HIWORD(wParam) == 0) {
        if (TMenuItem* item = TMenuItem::FindByCommand(LOWORD(wParam))) {
          item->Click();
          return 0;
        }
      }
    } catch (...) {
      app->HandleException(app);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TApplication::TApplication() : TComponent(nullptr) {
  // One instance per process. Application is set only after the window exists, so a failed
  // construction leaves it null.
  if (Application) throw std::logic_error("An application exists already");
  FMainThreadID = GetCurrentThreadId();
  WNDCLASSA wc{};
  wc.lpfnWndProc = AppWndProc;
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);  // fails harmlessly when an earlier application registered it
  FHandle = CreateWindowExA(0, kClassName, program_name().c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                            nullptr, nullptr, nullptr, nullptr);
  if (!FHandle) throw std::runtime_error("Cannot create the application window");
  Application = this;
  MarkWindowThread();
}

TApplication::~TApplication() {
  DestroyComponents();
  DestroyWindow(FHandle);
  if (Application == this) Application = nullptr;
}

std::string TApplication::Title() const {
  char buf[1024];
  int n = GetWindowTextA(FHandle, buf, sizeof buf);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

void TApplication::SetTitle(const std::string& title) {
  SetWindowTextA(FHandle, title.c_str());
}

void TApplication::Run() {
  try {
    if (ShowMainForm && FMainForm) FMainForm->Show();
  } catch (...) {
    HandleException(this);
  }
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (...) {
      HandleException(this);
    }
  }
}

void TApplication::Terminate() {
  FTerminated = true;
  // Wakes the loop wherever Terminate is called from; the loop then sees the flag.
  PostMessageA(FHandle, WM_NULL, 0, 0);
}

void TApplication::Dispatch(const MSG& msg) {
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return;
  }
  DispatchMessageA(&msg);
}

void TApplication::HandleMessage() {
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 on error; both end the loop.
  if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
    FTerminated = true;  // WM_QUIT, or the station is gone
    return;
  }
  Dispatch(msg);
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (!FTerminated && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg);
}

void TApplication::HandleException(TObject* Sender) {
  try {
    throw;
  } catch (const std::exception& e) {
    // An OnException that throws falls back to printing the original exception.
    try {
      if (OnException)
        OnException(Sender, e);
      else
        ShowException(e);
    } catch (...) {
      ShowException(e);
    }
  } catch (...) {
    // Anything else is shown as an exception without a message.
    std::runtime_error empty("");
    ShowException(empty);
  }
}

void TApplication::ShowException(const std::exception& e) {
  std::fprintf(stderr, "%s: %s\n", Title().c_str(), e.what());
  std::fflush(stderr);
}

void TApplication::Minimize() {
  ShowWindow(FHandle, SW_MINIMIZE);
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  ShowWindow(FHandle, SW_RESTORE);
  SetForegroundWindow(FHandle);
  if (OnRestore) OnRestore(this);
}

}  // namespace vz::forms
