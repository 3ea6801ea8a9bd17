// vzctl hid list / add / remove / input: the machine's HID devices.
#include <strings.h>

#include <cstdio>
#include <string>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "hid_device_arg.h"
#include "numbers.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

// What a handset declares when `hid add` is not told otherwise.
constexpr uint16_t kDefaultUsagePage = 0x0C;  // Consumer
constexpr uint16_t kDefaultUsage = 0x01;      // Consumer Control
constexpr uint16_t kDefaultInputLength = 11;
constexpr uint16_t kDefaultOutputLength = 21;

// The values one hid subcommand's options are parsed into. Each subcommand gets its own block, and
// its run callback shares it.
struct HidArgs {
  uint32_t id = 0;
  vz::proto::HidRecord device;
  bool query = false;
  bool pending = false;
  std::string report;
  bool json = false;
};

// Page and usage as two four-digit hex numbers, such as "0x000c:0x0001".
std::string usage_words(const vz::proto::HidRecord& d) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%04x:0x%04x", d.usage_page, d.usage);
  return b;
}

// Makes one HidList request. With --json it prints an object holding a "devices" array; otherwise
// it prints one line per device, with the path passed through escape_controls.
void list(const HidArgs& a) {
  auto devices = ask(vz::proto::HidList{}, "listing the HID devices").devices;
  if (a.json) {
    Json out = Json::array();
    for (const auto& d : devices)
      out.push_back({{"id", d.id},
                     {"vid", d.vendor_id},
                     {"pid", d.product_id},
                     {"version", d.version},
                     {"usage_page", d.usage_page},
                     {"usage", d.usage},
                     {"in", d.input_length},
                     {"out", d.output_length},
                     {"open", d.open_handles},
                     {"path", d.path}});
    print_json({{"devices", out}});
    return;
  }
  for (const auto& d : devices)
    std::printf("%u vid=0x%04x pid=0x%04x version=0x%04x usage=%s in=%u out=%u open=%u path=%s\n",
                d.id, d.vendor_id, d.product_id, d.version, usage_words(d).c_str(), d.input_length,
                d.output_length, d.open_handles, vz::escape_controls(d.path).c_str());
}

// Only device paths can be opened, as on Windows: "\\?\..." or "\\.\...".
bool device_path(const std::string& path) {
  // The path needs more than four characters: two backslashes, then '?' or '.', then a backslash,
  // then something more. So "\\?\" on its own is refused.
  return path.size() > 4 && path.compare(0, 2, "\\\\") == 0 && (path[2] == '?' || path[2] == '.') &&
         path[3] == '\\';
}

void add(const HidArgs& a) {
  const std::string& path = a.device.path;
  // An empty path is neither checked nor compared here; it goes to the station as it is.
  if (!path.empty() && !device_path(path))
    throw UsageError{"--path: '" + path + "' is not a device path (\\\\?\\... or \\\\.\\...)"};
  // Paths are compared with letter case ignored, so a new device cannot take a listed device's
  // path spelled in another case.
  for (const auto& d : ask(vz::proto::HidList{}, "listing the HID devices").devices)
    if (!path.empty() && ::strcasecmp(d.path.c_str(), path.c_str()) == 0)
      throw Failure{"HID device " + std::to_string(d.id) + " already has the path " + path};
  // The station gives the new device its id, and that id is the command's only output.
  auto added = ask(vz::proto::HidAdd{a.device}, "the station refused the device");
  std::printf("%u\n", added.id);
}

void remove(const HidArgs& a) {
  vz::proto::HidRemove req;
  req.id = a.id;
  req.query = a.query;
  req.pending = a.pending;
  // An id the station does not know fails inside ask_device. A removal the registered windows
  // turned down comes back with denied set.
  if (ask_device(req, a.id).denied)
    throw Failure{"removal of HID device " + std::to_string(a.id) + " was refused"};
}

// Spaces and colons are dropped, so "00 00 00 1b" and "00:00:00:1b" both read as "0000001b". No
// digits, an odd number of digits, or more than kMaxHidReport bytes is a usage error.
std::vector<uint8_t> parse_hex(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ':') digits += c;
  if (digits.empty() || digits.size() % 2 || digits.size() / 2 > vz::proto::kMaxHidReport)
    throw UsageError{"bad report '" + text + "' (hex bytes, at most 1024)"};
  std::vector<uint8_t> out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    // Each pair of digits gets a 0x prefix and goes through parse_number, bounded to 0 to 0xFF, so
    // a non-hex digit fails here.
    auto v = parse_number("0x" + digits.substr(i, 2), 0, 0xFF);
    if (!v) throw UsageError{"bad report '" + text + "' (hex bytes, at most 1024)"};
    out.push_back(static_cast<uint8_t>(*v));
  }
  return out;
}

void input(const HidArgs& a) {
  ask_device(vz::proto::HidInput{a.id, parse_hex(a.report)}, a.id);
}

// Binds an option of type N bounded from 0 to max. Its range error reads "what (0 to max)", with
// max written as a number.
template <typename T>
Arg& add_number(Command& cmd, const char* name, T& value, const char* description, const char* what,
                uint64_t max) {
  return cmd.option(name, value, description)
      .type_name("N")
      .number(std::string(what) + " (0 to " + std::to_string(max) + ")", 0, max);
}

}  // namespace

Command& add_hid_commands(Command& app) {
  Command& hid = app.command("hid", "the machine's HID devices").require_command();

  // Each argument block lives on the heap and is captured by its run callback, so it outlives this
  // function while the parser writes into it.
  auto l = std::make_shared<HidArgs>();
  Command* cmd = &hid.command("list", "the HID devices: ids, usage, report lengths, handles, path");
  add_json_flag(*cmd, l->json);
  cmd->run([l] { list(*l); });

  auto a = std::make_shared<HidArgs>();
  // The handset defaults are set before the options are bound to these fields, so they stand
  // unless an option overwrites them: usage page 0x0C, usage 0x01, and input and output reports of
  // 11 and 21 bytes.
  vz::proto::HidRecord& d = a->device;
  d.usage_page = kDefaultUsagePage;
  d.usage = kDefaultUsage;
  d.input_length = kDefaultInputLength;
  d.output_length = kDefaultOutputLength;
  cmd = &hid.command("add", "plug a device in; prints its id");
  add_number(*cmd, "--vid", d.vendor_id, "vendor id", "a vendor id", kMax16).required();
  add_number(*cmd, "--pid", d.product_id, "product id", "a product id", kMax16).required();
  add_number(*cmd, "--version", d.version, "version number", "a version", kMax16);
  add_number(*cmd, "--usage-page", d.usage_page, "top-level usage page (0x0c)", "a usage page",
             kMax16);
  add_number(*cmd, "--usage", d.usage, "top-level usage (0x01)", "a usage", kMax16);
  add_number(*cmd, "--in", d.input_length, "input report length in bytes (11)", "a report length",
             vz::proto::kMaxHidReport);
  add_number(*cmd, "--out", d.output_length, "output report length in bytes (21)",
             "a report length", vz::proto::kMaxHidReport);
  cmd->option("--path", d.path, "interface path (\\\\?\\hid#...); made up when not given")
      .type_name("PATH");
  cmd->run([a] { add(*a); });

  auto r = std::make_shared<HidArgs>();
  cmd = &hid.command("remove", "unplug a device");
  add_device_arg(*cmd, r->id);
  cmd->flag("--query", r->query, "ask the windows registered for it first; they may refuse");
  cmd->flag("--pending", r->pending, "tell a remove-pending before the remove-complete");
  cmd->run([r] { remove(*r); });

  auto i = std::make_shared<HidArgs>();
  cmd = &hid.command("input", "one input report, given as hex bytes");
  add_device_arg(*cmd, i->id);
  cmd->option("HEX", i->report, "the report, such as 0000001b").required();
  cmd->run([i] { input(*i); });
  // The hid command is returned so the caller can add to it.
  return hid;
}

}  // namespace vzctl
