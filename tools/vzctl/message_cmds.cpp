// vzctl send / post / copydata.
#include <cstdio>
#include <map>
#include <string>

#include "cli.h"
#include "client/thread_queue.h"
#include "protocol/station_dir.h"
#include "windows.h"

namespace vzctl {

HWND window_arg(const std::string& text);

namespace {

const std::map<std::string, UINT> kMessageNames = {
    {"WM_NULL", WM_NULL},
    {"WM_CLOSE", WM_CLOSE},
    {"WM_QUIT", WM_QUIT},
    {"WM_TIMER", WM_TIMER},
    {"WM_COMMAND", WM_COMMAND},
    {"WM_ENDSESSION", WM_ENDSESSION},
    {"WM_USER", WM_USER},
    {"WM_GETTEXTLENGTH", WM_GETTEXTLENGTH},
    {"WM_QUERYENDSESSION", WM_QUERYENDSESSION},
};

void connect() {
  if (!vz::client::ThreadQueue::current()) throw Failure{"no station runs in " + vz::station_dir()};
}

// A number, a WM_ name, or the name of a registered message.
UINT message_arg(const std::string& text) {
  if (!text.empty() && (isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
    return static_cast<UINT>(number(text, "message"));
  if (auto it = kMessageNames.find(text); it != kMessageNames.end()) return it->second;
  UINT msg = RegisterWindowMessageA(text.c_str());
  if (!msg) throw Failure{"bad message '" + text + "'"};
  return msg;
}

int send_or_post(Args args, bool post) {
  std::string timeout;
  bool timed = !post && take_option(args, "--timeout", timeout);
  need_args(args, 4,
            post ? "post HWND MSG WPARAM LPARAM" : "send HWND MSG WPARAM LPARAM [--timeout MS]");
  connect();
  HWND hwnd = window_arg(args[0]);
  UINT msg = message_arg(args[1]);
  auto w = static_cast<WPARAM>(number(args[2], "wParam"));
  auto l = static_cast<LPARAM>(number(args[3], "lParam"));
  if (!IsWindow(hwnd)) throw Failure{"no window " + args[0]};
  if (post) {
    if (!PostMessageA(hwnd, msg, w, l))
      throw Failure{"post failed, error " + std::to_string(GetLastError())};
    std::printf("1\n");
    return 0;
  }
  if (timed) {
    DWORD_PTR result = 0;
    auto ms = static_cast<UINT>(number(timeout, "timeout"));
    if (!SendMessageTimeoutA(hwnd, msg, w, l, SMTO_ABORTIFHUNG, ms, &result))
      throw Failure{GetLastError() == ERROR_TIMEOUT ? "timed out" : "send failed"};
    std::printf("%lld\n", static_cast<long long>(result));
    return 0;
  }
  std::printf("%lld\n", static_cast<long long>(SendMessageA(hwnd, msg, w, l)));
  return 0;
}

}  // namespace

int cmd_send(Args args) {
  return send_or_post(std::move(args), false);
}
int cmd_post(Args args) {
  return send_or_post(std::move(args), true);
}

int cmd_copydata(Args args) {
  need_args(args, 2, "copydata HWND TEXT");
  connect();
  HWND hwnd = window_arg(args[0]);
  if (!IsWindow(hwnd)) throw Failure{"no window " + args[0]};
  std::string text = args[1];
  COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), text.data()};
  std::printf("%lld\n", static_cast<long long>(
                            SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds))));
  return 0;
}

}  // namespace vzctl
