// vzctl hid ..., session ..., power ...: drive the machine's HID devices and raise
// session and power events.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "cli.h"
#include "client/thread_queue.h"
#include "protocol/station_dir.h"

namespace vzctl {

namespace {

// What a handset declares when `hid add` is not told otherwise.
constexpr uint16_t kDefaultUsagePage = 0x0C;  // Consumer
constexpr uint16_t kDefaultUsage = 0x01;      // Consumer Control
constexpr uint16_t kDefaultInputLength = 11;
constexpr uint16_t kDefaultOutputLength = 21;
constexpr uint32_t kErrorNotFound = 1168;

vz::client::ThreadQueue& station() {
  auto* q = vz::client::ThreadQueue::current();
  if (!q) throw Failure{"no station runs in " + vz::station_dir()};
  return *q;
}

template <typename Req>
typename Req::Reply ask(const Req& req, const std::string& what) {
  typename Req::Reply rep;
  uint32_t err = station().call(req, rep);
  if (err == kErrorNotFound) throw Failure{"no HID device " + what};
  if (err) throw Failure{"the station refused (error " + std::to_string(err) + ")"};
  return rep;
}

uint16_t number16(const std::string& text, const char* what) {
  uint64_t v = number(text, what);
  if (v > 0xFFFF) throw Failure{std::string("bad ") + what + " '" + text + "'"};
  return static_cast<uint16_t>(v);
}

uint32_t device_arg(const std::string& text) {
  uint64_t v = number(text, "device id");
  if (v == 0 || v > 0xFFFFFFFF) throw Failure{"bad device id '" + text + "'"};
  return static_cast<uint32_t>(v);
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    out += b;
  }
  return out;
}

std::vector<uint8_t> parse_hex(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != ':') digits += c;
  if (digits.empty() || digits.size() % 2) throw Failure{"bad report '" + text + "'"};
  std::vector<uint8_t> out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    std::string pair = digits.substr(i, 2);
    if (!isxdigit(static_cast<unsigned char>(pair[0])) ||
        !isxdigit(static_cast<unsigned char>(pair[1])))
      throw Failure{"bad report '" + text + "'"};
    out.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return out;
}

void input(uint32_t id, std::vector<uint8_t> report, const std::string& what) {
  ask(vz::proto::HidInput{id, std::move(report)}, what);
}

int hid_list(Args args) {
  need_args(args, 0, "hid list");
  auto list = ask(vz::proto::HidList{}, "");
  for (const auto& d : list.devices)
    std::printf(
        "%u vid=0x%04x pid=0x%04x version=0x%04x usage=0x%04x:0x%04x in=%u out=%u open=%u "
        "path=%s\n",
        d.id, d.vendor_id, d.product_id, d.version, d.usage_page, d.usage, d.input_length,
        d.output_length, d.open_handles, d.path.c_str());
  return 0;
}

int hid_add(Args args) {
  const char* usage =
      "hid add --vid V --pid P [--version N --usage-page U --usage U --in N --out N --path PATH]";
  vz::proto::HidRecord d;
  std::string v;
  if (!take_option(args, "--vid", v)) throw Failure{std::string("usage: vzctl ") + usage};
  d.vendor_id = number16(v, "vendor id");
  if (!take_option(args, "--pid", v)) throw Failure{std::string("usage: vzctl ") + usage};
  d.product_id = number16(v, "product id");
  d.version = take_option(args, "--version", v) ? number16(v, "version") : 0;
  d.usage_page =
      take_option(args, "--usage-page", v) ? number16(v, "usage page") : kDefaultUsagePage;
  d.usage = take_option(args, "--usage", v) ? number16(v, "usage") : kDefaultUsage;
  d.input_length = take_option(args, "--in", v) ? number16(v, "input length") : kDefaultInputLength;
  d.output_length =
      take_option(args, "--out", v) ? number16(v, "output length") : kDefaultOutputLength;
  if (take_option(args, "--path", v)) d.path = v;
  need_args(args, 0, usage);
  if (d.input_length > vz::proto::kMaxHidReport || d.output_length > vz::proto::kMaxHidReport)
    throw Failure{"report lengths above " + std::to_string(vz::proto::kMaxHidReport) + " bytes"};
  vz::proto::HidRecord rep;
  uint32_t err = station().call(vz::proto::HidAdd{d}, rep);
  if (err) throw Failure{"the device was refused (error " + std::to_string(err) + ")"};
  std::printf("%u\n", rep.id);
  return 0;
}

int hid_remove(Args args) {
  vz::proto::HidRemove req;
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--query") {
      req.query = 1;
      it = args.erase(it);
    } else if (*it == "--pending") {
      req.pending = 1;
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  need_args(args, 1, "hid remove ID [--query] [--pending]");
  req.id = device_arg(args[0]);
  if (ask(req, args[0]).denied) throw Failure{"removal of HID device " + args[0] + " was refused"};
  return 0;
}

int hid_key(Args args) {
  std::string hold_text, every_text;
  bool held = take_option(args, "--hold", hold_text);
  bool every = take_option(args, "--every", every_text);
  need_args(args, 2, "hid key ID CODE [--hold MS --every MS]");
  uint32_t id = device_arg(args[0]);
  uint64_t code = number(args[1], "key code");
  if (code > 0xFF) throw Failure{"bad key code '" + args[1] + "'"};
  std::vector<uint8_t> report = {0, 0, 0, static_cast<uint8_t>(code)};
  input(id, report, args[0]);
  if (held) {
    auto hold = std::chrono::milliseconds(number(hold_text, "hold time"));
    auto step = std::chrono::milliseconds(every ? number(every_text, "repeat time") : 100);
    if (step.count() == 0) throw Failure{"bad repeat time '" + every_text + "'"};
    auto start = std::chrono::steady_clock::now();
    for (auto next = start + step; next < start + hold; next += step) {
      std::this_thread::sleep_until(next);
      input(id, report, args[0]);
    }
    std::this_thread::sleep_until(start + hold);
  }
  input(id, {0, 0, 0, 0}, args[0]);
  return 0;
}

int hid_input(Args args) {
  need_args(args, 2, "hid input ID HEX");
  input(device_arg(args[0]), parse_hex(args[1]), args[0]);
  return 0;
}

int hid_reports(Args args) {
  need_args(args, 1, "hid reports ID");
  auto log = ask(vz::proto::HidOutputLog{device_arg(args[0])}, args[0]);
  for (const auto& r : log.reports) std::printf("%s\n", hex_bytes(r).c_str());
  return 0;
}

}  // namespace

int cmd_hid(Args args) {
  static const std::map<std::string, int (*)(Args)> kVerbs = {
      {"list", hid_list}, {"add", hid_add},     {"remove", hid_remove},
      {"key", hid_key},   {"input", hid_input}, {"reports", hid_reports}};
  if (args.empty()) throw Failure{"usage: vzctl hid list|add|remove|key|input|reports ..."};
  auto it = kVerbs.find(args[0]);
  if (it == kVerbs.end()) throw Failure{"unknown hid command '" + args[0] + "'"};
  args.erase(args.begin());
  return it->second(std::move(args));
}

int cmd_session(Args args) {
  static const std::map<std::string, uint32_t> kEvents = {
      {"console-connect", 1}, {"console-disconnect", 2}, {"logon", 5}, {"logoff", 6}, {"lock", 7},
      {"unlock", 8}};
  std::string session;
  bool other = take_option(args, "--session", session);
  need_args(args, 1,
            "session lock|unlock|logon|logoff|console-connect|console-disconnect [--session N]");
  auto it = kEvents.find(args[0]);
  if (it == kEvents.end()) throw Failure{"unknown session event '" + args[0] + "'"};
  vz::proto::RaiseSession req;
  req.event = it->second;
  if (other) req.session = static_cast<uint32_t>(number(session, "session"));
  ask(req, "");
  return 0;
}

int cmd_power(Args args) {
  static const std::map<std::string, uint32_t> kEvents = {{"suspend", 4},
                                                          {"standby", 5},
                                                          {"resumesuspend", 7},
                                                          {"resume", 7},
                                                          {"resumestandby", 8},
                                                          {"resumeautomatic", 0x12},
                                                          {"powerstatuschange", 0x0A}};
  need_args(args, 1, "power suspend|resume|standby|resumestandby|resumeautomatic|NUMBER");
  vz::proto::RaisePower req;
  auto it = kEvents.find(args[0]);
  if (it != kEvents.end()) {
    req.event = it->second;
  } else if (!args[0].empty() && isdigit(static_cast<unsigned char>(args[0][0]))) {
    uint64_t v = number(args[0], "power event");
    if (v > 0xFFFFFFFF) throw Failure{"bad power event '" + args[0] + "'"};
    req.event = static_cast<uint32_t>(v);
  } else {
    throw Failure{"unknown power event '" + args[0] + "'"};
  }
  ask(req, "");
  return 0;
}

}  // namespace vzctl
