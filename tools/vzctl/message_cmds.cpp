// vzctl send / post / copydata.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "client/marshal.h"
#include "command_parts.h"
#include "commands.h"
#include "message_names.h"
#include "numbers.h"
#include "station_link.h"
#include "text_out.h"
#include "vedazaze/copydata_text.h"

namespace vzctl {

namespace {

// Compared with the HWND argument; target() turns it into HWND_BROADCAST.
constexpr uint32_t kBroadcast = 0xFFFF;  // HWND_BROADCAST

struct MessageArgs {
  uint32_t hwnd = 0;
  std::string words[3];  // MSG WPARAM LPARAM, or WPARAM LPARAM with --register
  // Filled in message_command; message_of counts how many of these were given.
  const Arg* word_args[3] = {};
  std::string register_name;
  // Used by send and copydata; post never reads it.
  uint32_t timeout = kDefaultSendTimeoutMs;
  std::string text;
};

struct Message {
  UINT msg = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
};

UINT registered(const std::string& name) {
  // station() is called before the message is registered; RegisterWindowMessageA returns 0 on
  // failure, which becomes a Failure with the system's error text.
  station();
  UINT msg = RegisterWindowMessageA(name.c_str());
  if (!msg) throw Failure{"cannot register '" + name + "': " + error_words(GetLastError())};
  return msg;
}

// A number, a known name, or a name the programs register.
UINT message_arg(const std::string& text) {
  // Text starting with a digit or '-' must be a number from 0 to kMax32, so "-1" is a UsageError;
  // "WM_USER+5" starts with a letter and goes to the name lookup.
  if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    auto v = parse_number(text, 0, kMax32);
    if (!v) throw UsageError{"MSG: '" + text + "' is not a message number (0 to 0xffffffff)"};
    return static_cast<UINT>(*v);
  }
  // Known names are tried first, then the registered names; any other name is a UsageError.
  if (auto msg = message_number(text)) return *msg;
  if (!is_registered_name(text))
    throw UsageError{"unknown message '" + text + "' (give a number, a WM_ name, or --register " +
                     "NAME for a registered message)"};
  return registered(text);
}

uint64_t parameter(const std::string& text, const char* what) {
  // Any value from kMin64 to kMax64 passes, so negative and full unsigned 64-bit parameters are
  // both taken.
  auto v = parse_number(text, kMin64, kMax64);
  if (!v) throw UsageError{std::string(what) + ": '" + text + "' is not a 64-bit number"};
  return *v;
}

Message message_of(const MessageArgs& a) {
  size_t given = 0;
  for (const Arg* w : a.word_args) given += w->given() ? 1 : 0;
  // With --register, exactly two words are wanted, otherwise three; any other count is a
  // UsageError.
  size_t wanted = a.register_name.empty() ? 3 : 2;
  if (given != wanted)
    throw UsageError{a.register_name.empty() ? "needs MSG WPARAM LPARAM after HWND"
                                             : "with --register, needs WPARAM LPARAM after HWND"};
  Message m;
  size_t i = 0;
  // i shifts the words: without --register, words[0..2] are MSG, WPARAM, LPARAM; with it, words[0]
  // is WPARAM and words[1] LPARAM, as in "send 0x20008 --register NAME 0 0".
  m.msg = a.register_name.empty() ? message_arg(a.words[i++]) : registered(a.register_name);
  m.wparam = parameter(a.words[i++], "WPARAM");
  m.lparam = static_cast<LPARAM>(parameter(a.words[i], "LPARAM"));
  // Such an lParam would be read as an address in vzctl itself.
  if (vz::client::marshal_kind(m.msg, m.wparam, m.lparam) != vz::proto::kMarshalNone) {
    std::string name = message_name(m.msg);
    throw UsageError{(name.empty() ? "message " + hex_number(m.msg) : name) +
                     " carries a pointer in LPARAM: give 0 (for texts use copydata or settext)"};
  }
  return m;
}

HWND target(uint32_t hwnd) {
  // Broadcast only needs the station link; any other handle goes through live_window().
  if (hwnd == kBroadcast) {
    station();
    return HWND_BROADCAST;
  }
  return live_window(hwnd);
}

void send(const MessageArgs& a) {
  Message m = message_of(a);
  HWND hwnd = target(a.hwnd);
  // The result from send_and_wait is printed as a signed decimal.
  std::printf("%lld\n",
              static_cast<long long>(send_and_wait(hwnd, m.msg, m.wparam, m.lparam, a.timeout)));
}

void post(const MessageArgs& a) {
  Message m = message_of(a);
  if (!PostMessageA(target(a.hwnd), m.msg, m.wparam, m.lparam))
    throw Failure{"post failed: " + error_words(GetLastError())};
  // Prints 1 only after PostMessageA succeeds; a failure throws instead.
  std::printf("1\n");
}

void copydata(const MessageArgs& a) {
  // live_window is used directly, so 0xffff is not turned into HWND_BROADCAST here.
  HWND hwnd = live_window(a.hwnd);
  vz::CopyDataText block(a.text);
  // block holds the text for the whole call, and its lparam() is what WM_COPYDATA carries.
  std::printf("%lld\n", static_cast<long long>(
                            send_and_wait(hwnd, WM_COPYDATA, 0, block.lparam(), a.timeout)));
}

// Shared by send and post; only send gets --timeout, here in the usage line and in
// add_message_commands.
Command& message_command(Command& app, const char* name, const char* description, MessageArgs& a) {
  Command& cmd = app.command(name, description);
  // The handle must be 1 to kMax32.
  cmd.option("HWND", a.hwnd, "the window's handle; 0xffff sends to every top-level window")
      .required()
      .number("a window handle (1 to 0xffffffff)", 1, kMax32)
      .completes(Values::window);
  // With --register the words shift left (MSG is left out), so they are counted by hand.
  a.word_args[0] = &cmd.option("MSG", a.words[0],
                               "a number, a WM_ name (WM_CLOSE, WM_USER+5), a control's\n"
                               "(BM_GETCHECK) or a name the programs register\n"
                               "(SkypeControlAPIDiscover)")
                        .offer(known_message_names());
  a.word_args[1] = &cmd.option("WPARAM", a.words[1], "a number; negative is allowed");
  a.word_args[2] =
      &cmd.option("LPARAM", a.words[2], "a number; 0 for messages that carry a pointer");
  cmd.option("--register", a.register_name,
             "send the registered message NAME (RegisterWindowMessageA)\nand leave MSG out")
      .type_name("NAME");
  // A hand-written usage line, since the parser's own would list MSG as an ordinary positional.
  cmd.usage(std::string(name) + " HWND (MSG | --register NAME) WPARAM LPARAM" +
            (std::string(name) == "send" ? " [--timeout MS]" : ""));
  return cmd;
}

}  // namespace

void add_message_commands(Command& app) {
  // Each command gets its own MessageArgs, kept alive by the shared_ptr its run lambda captures.
  auto s = std::make_shared<MessageArgs>();
  Command* cmd = &message_command(app, "send", "send a message and print the result", *s);
  add_timeout_option(*cmd, s->timeout);
  cmd->run([s] { send(*s); });

  auto p = std::make_shared<MessageArgs>();
  cmd = &message_command(app, "post", "post a message; prints 1", *p);
  cmd->run([p] { post(*p); });

  auto c = std::make_shared<MessageArgs>();
  cmd = &app.command("copydata", "send TEXT as a WM_COPYDATA block; prints the result");
  add_window_arg(*cmd, c->hwnd);
  // Required; the text is sent as it is, with a NUL after it.
  cmd->option("TEXT", c->text, "the text, sent as it is with a NUL after it").required();
  add_timeout_option(*cmd, c->timeout);
  cmd->run([c] { copydata(*c); });
}

}  // namespace vzctl
