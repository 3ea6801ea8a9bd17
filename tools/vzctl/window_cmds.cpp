// vzctl text / settext / props: one window's text and properties.
#include <cstdio>
#include <string>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

// Implements three subcommands on one window named by its handle. text asks for the length with
// WM_GETTEXTLENGTH, then for the text with WM_GETTEXT, both through send_and_wait with the chosen
// timeout. settext converts the UTF-8 argument to the ANSI code page and calls SetWindowTextA.
// props asks the station for the window's property list. add_window_commands gives each subcommand
// its own WindowArgs, whose fields the option bindings fill before the run lambda reads them.
struct WindowArgs {
  uint32_t hwnd = 0;
  std::string text;
  bool json = false;
  uint32_t timeout = kDefaultSendTimeoutMs;
};

void show_text(const WindowArgs& a) {
  HWND hwnd = live_window(a.hwnd);
  LRESULT len = send_and_wait(hwnd, WM_GETTEXTLENGTH, 0, 0, a.timeout);
  // The buffer is one byte longer than the reported length, because the size passed to WM_GETTEXT
  // counts the terminating null. For example, a length of 5 gives a 6-byte buffer. A negative
  // reply counts as 0.
  std::string text(static_cast<size_t>(len < 0 ? 0 : len) + 1, '\0');
  LRESULT got = send_and_wait(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                              a.timeout);
  // The string is trimmed to the count WM_GETTEXT returns, which leaves out the null. This also
  // drops unused bytes if the text got shorter between the two messages.
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  // The one item shown, so as it is: line breaks in a text are the text's own.
  if (a.json)
    print_json({{"hwnd", a.hwnd}, {"text", from_ansi(text)}});
  else
    std::printf("%s\n", from_ansi(text).c_str());
}

void set_text(const WindowArgs& a) {
  HWND hwnd = live_window(a.hwnd);
  auto ansi = to_ansi(a.text);
  // An empty result means the text cannot be written in the active ANSI code page, so it is
  // reported as a usage error rather than sent in altered form.
  if (!ansi)
    throw UsageError{"the text has characters that code page " + std::to_string(GetACP()) +
                     " cannot hold"};
  if (!SetWindowTextA(hwnd, ansi->c_str()))
    throw Failure{"window " + hex_number(a.hwnd) + " did not take the text"};
}

void show_props(const WindowArgs& a) {
  // The returned handle is not kept, because the property list is asked for by the numeric handle.
  live_window(a.hwnd);
  auto list = ask(vz::proto::ListProps{a.hwnd}, "window " + hex_number(a.hwnd));
  if (a.json) {
    Json props = Json::array();
    for (const auto& p : list.props)
      props.push_back({{"name", from_ansi(p.name)}, {"value", p.value}});
    print_json({{"hwnd", a.hwnd}, {"properties", props}});
    return;
  }
  for (const auto& p : list.props)
    std::printf("%s %s\n", in_quotes(from_ansi(p.name)).c_str(), hex_number(p.value).c_str());
}

}  // namespace

void add_window_commands(Command& app) {
  // Each command's arguments live in a shared_ptr captured by its run lambda, so the fields bound
  // to options stay valid after this function returns.
  auto text = std::make_shared<WindowArgs>();
  Command* cmd = &app.command("text", "print a window's text as it is");
  add_window_arg(*cmd, text->hwnd);
  add_json_flag(*cmd, text->json);
  add_timeout_option(*cmd, text->timeout);
  cmd->run([text] { show_text(*text); });

  auto set = std::make_shared<WindowArgs>();
  cmd = &app.command("settext", "set a window's text (WM_SETTEXT)");
  add_window_arg(*cmd, set->hwnd);
  cmd->option("TEXT", set->text, "the new text, in UTF-8").required();
  cmd->run([set] { set_text(*set); });

  auto props = std::make_shared<WindowArgs>();
  cmd = &app.command("props", "list a window's properties (SetPropA): name and value");
  add_window_arg(*cmd, props->hwnd);
  add_json_flag(*cmd, props->json);
  cmd->run([props] { show_props(*props); });
}

}  // namespace vzctl
