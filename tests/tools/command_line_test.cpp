// The command-line contract of vzctl, skypesim, baresip-client and vz-station: for each command
// line its exit code and the first line it prints. Help and results go to standard output, errors
// (one line each) to standard error; 0 is success, 1 a failed operation, 2 a usage error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/command.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

// The window procedure returns this for every message number from 0xC000 up, so the rows that send
// `--register VzctlContractMessage` or `SkypeControlAPIDiscover` to {W} expect "7" as their first
// line.
constexpr UINT kRegisteredAnswer = 7;  // what the test window answers a registered message
// The fixture's HID device is added with this path in SetUp, and it fills {P}, so the row adding a
// second device with the same path expects exit 1 and a message naming device {D} and this path.
constexpr const char* kDevicePath = "\\\\?\\hid#vzctl_contract";

// Formats a handle as lowercase hex with a 0x prefix, the form the rows expect for {W}: 0x1a2b
// stays "0x1a2b". The 32-byte buffer holds "0x", up to 16 hex digits and the terminating NUL.
std::string hex(uintptr_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%lx", static_cast<unsigned long>(v));
  return b;
}

// Replaces every {NAME} of the table by its value in this run.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& vars) {
  // Each name is replaced everywhere, in table order, and the search starts again at the beginning
  // after each replacement. For example, "vzctl send {W} 0 0" with {W}=0x1a2b becomes "vzctl send
  // 0x1a2b 0 0".
  for (const auto& [name, value] : vars)
    for (size_t at; (at = text.find(name)) != std::string::npos;)
      text.replace(at, name.size(), value);
  // The text was taken by value, so the row's own strings stay as written for the next comparison.
  return text;
}

// Members are built in declaration order: the station, then the log, then the window thread, whose
// handler writes into log_. They are destroyed in reverse, so the window thread goes before the
// log it writes to.
class CommandLine : public ::testing::Test {
 protected:
  // Runs before every test. The id that vzctl prints on the first line of standard output becomes
  // {D}. ASSERT_EQ here ends the test at once if the device could not be added.
  void SetUp() override {
    // The exit code is checked and the id taken from standard output.
    ToolRun added = run_tool(std::string("vzctl hid add --vid 0x062a --pid 0x9001 --path '") +
                             kDevicePath + "'");
    ASSERT_EQ(added.code, 0) << added.err;
    device_ = first_line(added.out);
  }
  // Removes the device that SetUp added. Its exit code is not checked, so a failed removal does
  // not fail the test.
  void TearDown() override { run_tool("vzctl hid remove " + device_); }

  // Its directory fills {S}, as in the rows "station running in {S}" and "a station already runs
  // in {S}".
  PrivateStation station_;
  // Collects the texts of WM_COPYDATA blocks as the window thread receives them; the test checks
  // it once all the rows have run.
  Log log_;
  // This procedure answers every `send`, `post`, `copydata` and `menu` row that names {W}. It runs
  // on the WindowThread's own thread, so those sends arrive from another thread.
  WindowThread window_{[this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // WPARAM is unsigned and LPARAM signed, so "40 2" gives 42. For "-1 1", -1 as a WPARAM is all
    // ones, and adding 1 wraps the sum to 0, the row's expected "0".
    if (m == WM_USER + 5) return static_cast<LRESULT>(w + l);
    // Message numbers 0xC000 and up are the range handed out to registered messages.
    if (m >= 0xC000) return kRegisteredAnswer;
    // The `copydata {W} -- --station` row lands here: after `--`, "--station" is sent as text
    // instead of being parsed as an option.
    if (m == WM_COPYDATA) {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
      // lpData is read as a NUL-terminated string, so this relies on the sender counting the
      // terminator in the block.
      log_.add(static_cast<const char*>(cds->lpData));
      // vzctl copydata prints this result, which is the "1" that row expects.
      return 1;
    }
    // Everything else gets the default answer, for example 0 for BM_GETCHECK and TBM_GETPOS, which
    // the rows about controls' messages expect.
    return DefWindowProcA(h, m, w, l);
  }};
  // The device id as vzctl printed it. It fills {D} and is the id TearDown removes.
  std::string device_;
};

// One command line with its placeholders, its expected exit code, and the first line it must
// print.
struct CommandRow {
  std::string command;
  int code;
  // The other stream must be empty, and on an error standard error must hold exactly this one
  // line.
  std::string first_line;  // of standard output for 0, of standard error otherwise
};

// Every row runs as a separate tool process against this fixture's station, window and device, one
// after another, in table order.
TEST_F(CommandLine, ExitCodesAndFirstLines) {
  // VZ_VERSION is a macro supplied to the build. Each --version row expects "<program> (Vedazaze)
  // " followed by it.
  const std::string version = VZ_VERSION;
  // The placeholders in these rows are {W}, {D}, {P}, {B} and {S}, and the same table fills both
  // the command and the expected line. The long messages split across two source strings are still
  // a single line.
  const CommandRow rows[] = {
      // --help and --version on every command print to standard output and succeed.
      {"vzctl --help", 0,
       "Look into and drive a Vedazaze station: its windows and messages, HID and sound"},
      {"vzctl sound --help", 0, "the machine's sound devices, in both views"},
      {"vzctl send --help", 0, "send a message and print the result"},
      {"vzctl text --help", 0, "print a window's text as it is"},
      {"vzctl hid --help", 0, "the machine's HID devices"},
      {"vzctl hid key --help", 0, "press a key (its code in byte 3 of a report), then release it"},
      {"vzctl reg set --help", 0, "set a value, creating KEY when missing"},
      {"vzctl copydata {W} --help", 0, "send TEXT as a WM_COPYDATA block; prints the result"},
      {"vzctl --version", 0, "vzctl (Vedazaze) " + version},
      {"skypesim --help", 0,
       "A softphone client speaking the desktop API over window messages. It announces itself"},
      {"skypesim --version", 0, "skypesim (Vedazaze) " + version},
      {"baresip-client --help", 0,
       "The client's desktop API over window messages, carried to and from baresip, a SIP"},
      {"baresip-client --version", 0, "baresip-client (Vedazaze) " + version},
      {"vz-station --help", 0,
       "The station of one desktop session: windows, messages, named objects, registry and"},
      {"vz-station --version", 0, "vz-station (Vedazaze) " + version},

      // --station: a missing value is a usage error wherever it stands; after -- it is text.
      {"vzctl --station", 2, "vzctl: --station needs a value (DIR)"},
      {"vzctl windows --station", 2, "vzctl: --station needs a value (DIR)"},
      {"vzctl --station /nonexistent/vz windows", 1, "vzctl: no station runs in /nonexistent/vz"},
      {"vzctl windows --station /nonexistent/vz", 1, "vzctl: no station runs in /nonexistent/vz"},
      {"vzctl copydata {W} -- --station", 0, "1"},
      {"skypesim --station", 2, "skypesim: --station needs a value (DIR)"},
      {"baresip-client --station", 2, "baresip-client: --station needs a value (DIR)"},

      // Unknown commands and options, missing arguments: named, exit 2.
      {"vzctl", 2, "vzctl: needs a command (see vzctl --help)"},
      {"vzctl frobnicate", 2, "vzctl: unknown command 'frobnicate'"},
      {"vzctl hid frob", 2, "vzctl: unknown hid command 'frob'"},
      {"vzctl sound frob", 2, "vzctl: unknown sound command 'frob'"},
      {"vzctl reg remove", 2, "vzctl: unknown reg command 'remove'"},
      {"vzctl windows --bogus", 2, "vzctl: unknown option '--bogus'"},
      {"vzctl --bogus", 2, "vzctl: unknown option '--bogus'"},
      {"vzctl hid key {D} answer extra", 2, "vzctl: unexpected argument 'extra'"},
      {"vzctl hid key {D} answer --hold 1 --hold 2", 2, "vzctl: --hold may be given once only"},
      {"vzctl windows --json=yes", 2, "vzctl: --json takes no value"},
      {"vzctl send {W} 0 0", 2, "vzctl: needs MSG WPARAM LPARAM after HWND"},
      {"vzctl reg get", 2, "vzctl: KEY is required"},
      {"vzctl reg get 'HKXX\\Software'", 2, "vzctl: KEY: unknown root 'HKXX' (HKCU or HKLM)"},
      {"vzctl reg set 'HKCU\\Software\\X' v", 2, "vzctl: needs --dword N or --sz TEXT"},
      {"vzctl power", 2, "vzctl: EVENT is required"},
      {"vzctl session nap", 2,
       "vzctl: unknown session event 'nap' (console-connect, console-disconnect, lock, logoff, "
       "logon, unlock)"},
      {"vzctl completion tcsh", 2,
       "vzctl: SHELL: 'tcsh' is not a shell vzctl completes (bash, zsh or fish)"},
      {"vzctl completion zsh", 0, "#compdef vzctl"},
      {"vzctl completion fish", 0, "# fish completion for vzctl (made by `vzctl completion fish`)"},
      {"skypesim --refuse", 2, "skypesim: unknown option '--refuse'"},
      {"vz-station --bogus", 2, "vz-station: unknown option '--bogus'"},
      {"baresip-client --bogus", 2, "baresip-client: unknown option '--bogus'"},
      // baresip's control socket has no password: only the loopback is taken.
      {"baresip-client --connect 192.0.2.2:4444", 2,
       "baresip-client: 192.0.2.2 is not a loopback address: baresip's control socket has no "
       "password"},
      {"baresip-client --player 'USB Audio Device'", 2,
       "baresip-client: --player: 'USB Audio Device' is not NAME=DRIVER,DEVICE"},

      // An empty directory is a mistake, not the usual station.
      {"vzctl --station '' windows", 2, "vzctl: --station: a directory is needed, not ''"},
      {"skypesim --station ''", 2, "skypesim: --station: a directory is needed, not ''"},
      {"vz-station --dir ''", 2, "vz-station: --dir: a directory is needed, not ''"},
      // Only the station's own folder is made, not a tree of folders.
      {"vz-station --dir /nonexistent/vz", 1,
       "vz-station: cannot create /nonexistent/vz: the folder it would be in does not exist"},
      // An output that cannot be written fails the command.
      {"vzctl hid list >/dev/full", 1, "vzctl: cannot write the output: No space left on device"},

      // Message names: known ones by name, registered ones only when asked.
      {"vzctl send {W} WM_BOGUS 0 0", 2,
       "vzctl: unknown message 'WM_BOGUS' (give a number, a WM_ name, or --register NAME for a "
       "registered message)"},
      {"vzctl send {W} --register VzctlContractMessage 0 0", 0, "7"},
      {"vzctl send {W} SkypeControlAPIDiscover 0 0", 0, "7"},
      {"vzctl send {W} WM_USER+5 40 2", 0, "42"},
      {"vzctl send {W} wm_user+5 -1 1", 0, "0"},
      {"vzctl post {W} WM_USER+5 1 1", 0, "1"},
      {"vzctl send {W} WM_SETTEXT 0 0x1000", 2,
       "vzctl: WM_SETTEXT carries a pointer in LPARAM: give 0 (for texts use copydata or "
       "settext)"},
      {"vzctl post {W} WM_COPYDATA 0 1", 2,
       "vzctl: WM_COPYDATA carries a pointer in LPARAM: give 0 (for texts use copydata or "
       "settext)"},

      // Numbers are range-checked, not cut.
      {"vzctl send {W} 0x100000400 0 0", 2,
       "vzctl: MSG: '0x100000400' is not a message number (0 to 0xffffffff)"},
      {"vzctl send 0x100000000 0 0 0", 2,
       "vzctl: HWND: '0x100000000' is not a window handle (1 to 0xffffffff)"},
      {"vzctl send {W} 0 0x10000000000000000 0", 2,
       "vzctl: WPARAM: '0x10000000000000000' is not a 64-bit number"},
      {"vzctl send {W} WM_USER+5 1 1 --timeout -1", 2,
       "vzctl: --timeout: '-1' is not a time in milliseconds (0 to 4294967295)"},
      {"vzctl send {W} WM_USER+5 1 1 --timeout 500", 0, "2"},
      {"vzctl send {W} WM_USER+5 1 1 --timeout 0", 0, "2"},
      {"vzctl text {W} --timeout x", 2,
       "vzctl: --timeout: 'x' is not a time in milliseconds (0 to 4294967295)"},
      // The controls' messages by name (the test window answers them as any window does).
      {"vzctl send {W} BM_GETCHECK 0 0", 0, "0"},
      {"vzctl send {W} tbm_getpos 0 0", 0, "0"},
      {"vzctl post {W} CB_SETCURSEL 1 0", 0, "1"},
      {"vzctl hid key {D} 300", 2, "vzctl: KEY: '300' is neither a key name nor a code (0 to 255)"},
      {"vzctl hid add --vid 1 --pid 1 --in 5000", 2,
       "vzctl: --in: '5000' is not a report length (0 to 1024)"},
      {"vzctl hid add --vid 0x10000 --pid 1", 2,
       "vzctl: --vid: '0x10000' is not a vendor id (0 to 65535)"},
      {"vzctl hid remove 0", 2, "vzctl: ID: '0' is not a device id (1 to 4294967295)"},
      {"vzctl sound set 1 playback --level nan", 2,
       "vzctl: --level: 'nan' is not a number of decibels"},
      {"vzctl sound set 1 playback --level inf", 2,
       "vzctl: --level: 'inf' is not a number of decibels"},
      {"vzctl sound set 1 --control 1 --value x", 2,
       "vzctl: --value: 'x' is not a control value (-2147483648 to 2147483647)"},
      {"vzctl hid reports {D} -n x", 2, "vzctl: --lines: 'x' is not a count (0 to 4294967295)"},
      {"vzctl log --since soon", 2,
       "vzctl: --since: 'soon' is not a time (2024-05-01 09:03:01, 09:03, or 10m, 2h, 1d ago)"},
      {"vzctl monitor --json --compact", 2, "vzctl: --compact is a text form: not with --json"},
      {"vzctl reg set 'HKCU\\Software\\X' v --dword -1", 2,
       "vzctl: --dword: '-1' is not a 32-bit number (0 to 0xffffffff)"},

      // Options that need another one, or exclude it.
      {"vzctl hid key {D} 20 --every 100", 2, "vzctl: --every requires --hold"},
      {"vzctl reg set 'HKCU\\Software\\X' v --dword 1 --sz a", 2, "vzctl: --dword excludes --sz"},

      // A refused device says why.
      {"vzctl hid add --vid 1 --pid 1 --path nowhere", 2,
       "vzctl: --path: 'nowhere' is not a device path (\\\\?\\... or \\\\.\\...)"},
      {"vzctl hid add --vid 1 --pid 1 --path '{P}'", 1,
       "vzctl: HID device {D} already has the path {P}"},

      // Operations that fail: exit 1.
      {"vzctl hid key 999 20", 1, "vzctl: no HID device 999"},
      {"vzctl hid reports 999", 1, "vzctl: no HID device 999"},
      {"vzctl hid reports 999 --follow", 1, "vzctl: no HID device 999"},
      {"vzctl hid record 999", 1, "vzctl: no HID device 999"},
      {"vzctl hid replay 999 /dev/null", 1, "vzctl: no HID device 999"},
      {"vzctl hid replay {D} /nonexistent/keys", 1,
       "vzctl: /nonexistent/keys: cannot be read: No such file or directory"},
      {"vzctl sound remove 999", 1, "vzctl: no sound device 999"},
      {"vzctl sound set 999 playback --mute on", 1, "vzctl: no sound device 999"},
      {"vzctl sound state 999 playback active", 1, "vzctl: no sound device 999"},
      {"vzctl status", 0, "station running in {S}"},
      {"vzctl text 0x4", 1, "vzctl: no window 0x4"},
      {"vzctl props 0x4", 1, "vzctl: no window 0x4"},
      {"vzctl reg get 'HKCU\\Software\\Nothing'", 1,
       "vzctl: HKCU\\Software\\Nothing: not found (error 2)"},

      // Popup menus and renamed sound devices.
      {"vzctl menu frob", 2, "vzctl: unknown menu command 'frob'"},
      {"vzctl menu pick {W}", 2, "vzctl: ITEM is required"},
      {"vzctl menu pick {W} Exit", 1, "vzctl: no menu is open in window {W}"},
      {"vzctl menu dismiss 0", 2, "vzctl: HWND: '0' is not a window handle (1 to 0xffffffff)"},
      {"vzctl sound rename 1", 2, "vzctl: NAME is required"},
      {"vzctl sound rename 999 x", 1, "vzctl: no sound device 999"},

      // The station's log and the monitor.
      {"vzctl log --station /nonexistent/vz", 1, "vzctl: no station log in /nonexistent/vz"},
      {"vzctl log extra", 2, "vzctl: unexpected argument 'extra'"},
      {"vzctl status --station /nonexistent/vz", 1, "vzctl: no station runs in /nonexistent/vz"},
      {"vzctl monitor --station /nonexistent/vz", 1, "vzctl: no station runs in /nonexistent/vz"},
      {"vzctl monitor --kind bogus", 2,
       "vzctl: --kind: unknown kind 'bogus' (send, post, result, hid-input, hid-output, device, "
       "session, power, tray, sound, menu, message, hid)"},
      {"vzctl monitor --count 0", 2, "vzctl: --count: '0' is not a count (1 to 4294967295)"},
      {"vzctl monitor --window 0", 2,
       "vzctl: --window: '0' is not a window handle (1 to 0xffffffff)"},
      {"vzctl monitor --count", 2, "vzctl: --count needs a value (N)"},

      // A program that cannot start says why in one line.
      {"/usr/bin/env VEDAZAZE_STATION=/nonexistent/vz VZ_NO_AUTOSTART=1 {B}/skypesim", 1,
       "skypesim: cannot start: no station runs in /nonexistent/vz (see VEDAZAZE_STATION, or "
       "vzctl start)"},
      // Starting a station of their own fails too: still one line, with the reason.
      {"/usr/bin/env VEDAZAZE_STATION=/nonexistent/vz {B}/skypesim", 1,
       "skypesim: cannot start: no station runs in /nonexistent/vz and none could be started: "
       "cannot create /nonexistent/vz: the folder it would be in does not exist (see "
       "VEDAZAZE_STATION, or vzctl start)"},
      {"/usr/bin/env VEDAZAZE_STATION=/nonexistent/vz VZ_NO_AUTOSTART=1 {B}/baresip-client", 1,
       "baresip-client: cannot start: no station runs in /nonexistent/vz (see "
       "VEDAZAZE_STATION, or vzctl start)"},
      {"/usr/bin/env VEDAZAZE_STATION=/nonexistent/vz {B}/dialbridge.exe", 1,
       "dialbridge.exe: cannot start: no station runs in /nonexistent/vz and none could be "
       "started: cannot create /nonexistent/vz: the folder it would be in does not exist (see "
       "VEDAZAZE_STATION, or vzctl start)"},
      {"/usr/bin/env VEDAZAZE_STATION=/nonexistent/vz {B}/dialbridge_ui.exe", 1,
       "dialbridge_ui.exe: cannot start: no station runs in /nonexistent/vz and none could be "
       "started: cannot create /nonexistent/vz: the folder it would be in does not exist (see "
       "VEDAZAZE_STATION, or vzctl start)"},
      {"vz-station --dir {S}", 1, "vz-station: a station already runs in {S}"},

      // Where HID devices come from: checked before a station starts.
      {"vzctl start --hid usb", 2, "vzctl: --hid: usb not in {virtual,hidraw}"},
      {"vz-station --hid usb", 2, "vz-station: --hid: usb not in {virtual,hidraw}"},
      {"vz-station --dir /nonexistent/vz --hid hidraw --hid-dev dev", 1,
       "vz-station: the HID backend's dev_root must be an absolute path"},
  };
  // {W} is window_'s handle formatted by hex, and {B} is the directory of the built programs. {B}
  // is used by the rows that start skypesim, baresip-client and the dialbridge programs through
  // /usr/bin/env by full path, with VEDAZAZE_STATION set.
  const std::vector<std::pair<std::string, std::string>> vars = {
      {"{W}", hex(reinterpret_cast<uintptr_t>(window_.hwnd()))},
      {"{D}", device_},
      {"{P}", kDevicePath},
      {"{B}", bin_dir()},
      {"{S}", station_.dir()}};
  // The rows run in order against the same window and log, so the WM_COPYDATA text of the copydata
  // row is the only entry the log receives.
  for (const CommandRow& row : rows) {
    std::string command = filled(row.command, vars);
    // Names the filled command line in any failure message, since the same expectation lines serve
    // every row.
    SCOPED_TRACE(command);
    ToolRun run = run_tool(command);
    // Both streams are printed on a mismatch, because the reason may be in either one.
    EXPECT_EQ(run.code, row.code) << run.out << run.err;
    // Exit 0 means the expected line is on standard output and standard error stays empty. Any
    // other code means the reverse. For example, "vzctl --station" must exit 2, print "vzctl:
    // --station needs a value (DIR)" on standard error, and print nothing on standard output.
    const std::string& shown = row.code == 0 ? run.out : run.err;
    const std::string& silent = row.code == 0 ? run.err : run.out;
    // Only the first line is compared, so help texts and lists may go on below it. The expected
    // line is filled too, for example "vzctl: HID device {D} already has the path {P}".
    EXPECT_EQ(first_line(shown), filled(row.first_line, vars));
    // Requires the whole stream to be empty, not just its first line.
    EXPECT_EQ(silent, "");
    // An error is exactly one newline-terminated line. Two lines, or a message with no trailing
    // newline, fails this check, even when the first line matched.
    if (row.code != 0) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
  }
  // The text that looked like an option was sent as it is.
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"--station"});
}

}  // namespace
}  // namespace vz::test
