// vzctl windows / text.
#include <cstdio>
#include <string>

#include "cli.h"
#include "client/thread_queue.h"
#include "protocol/station_dir.h"
#include "windows.h"

namespace vzctl {

namespace {

vz::client::ThreadQueue& queue() {
  auto* q = vz::client::ThreadQueue::current();
  if (!q) throw Failure{"no station runs in " + vz::station_dir()};
  return *q;
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

HWND window_arg(const std::string& text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(number(text, "window handle")));
}

int cmd_windows(Args args) {
  need_args(args, 0, "windows");
  vz::proto::ListWindows req;
  req.desktop = vz::proto::kAllDesktops;
  vz::proto::WindowList list;
  if (queue().call(req, list) != 0) throw Failure{"the station did not answer"};
  // Children are listed by their parents' queries; walk every top-level window's tree.
  std::vector<vz::proto::WindowRecord> all;
  for (auto& top : list.windows) {
    all.push_back(top);
    vz::proto::ListWindows below;
    below.parent = top.hwnd;
    vz::proto::WindowList kids;
    if (queue().call(below, kids) == 0)
      for (auto& k : kids.windows) all.push_back(k);
  }
  for (const auto& w : all) {
    std::printf("0x%x pid=%u tid=%u desktop=%s class=%s title=%s visible=%d parent=0x%x id=%d\n",
                w.hwnd, w.pid, w.tid, w.desktop_name.c_str(), quoted(w.class_name).c_str(),
                quoted(w.title).c_str(), (w.style & WS_VISIBLE) ? 1 : 0, w.parent, w.id);
  }
  return 0;
}

int cmd_text(Args args) {
  need_args(args, 1, "text HWND");
  HWND hwnd = window_arg(args[0]);
  queue();
  if (!IsWindow(hwnd)) throw Failure{"no window " + args[0]};
  LRESULT len = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<size_t>(len < 0 ? 0 : len) + 1, '\0');
  LRESULT got = SendMessageA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  std::printf("%s\n", text.c_str());
  return 0;
}

}  // namespace vzctl

namespace vzctl {

int cmd_tray(Args args) {
  need_args(args, 0, "tray");
  vz::proto::TrayList list;
  if (queue().call(vz::proto::ListTray{}, list) != 0) throw Failure{"the station did not answer"};
  for (const auto& t : list.icons)
    std::printf("owner=0x%x id=%u image=%s tip=%s\n", t.owner, t.id, quoted(t.image).c_str(),
                quoted(t.tip).c_str());
  return 0;
}

}  // namespace vzctl
