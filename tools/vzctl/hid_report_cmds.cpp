// vzctl hid reports / state: the output reports written to a device, numbered, decoded
// as handset status reports, and followed as they come.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "handset_codes.h"
#include "hid_device_arg.h"
#include "text_out.h"

namespace vzctl {

namespace {

constexpr auto kReportPoll = std::chrono::milliseconds(50);

struct ReportArgs {
  uint32_t id = 0;
  bool number = false;
  bool decode = false;
  bool follow = false;
  bool json = false;
};

Json json_of(uint64_t number, const std::vector<uint8_t>& report, bool decode) {
  Json j = {{"number", number}, {"report", hex_bytes(report)}};
  if (decode) {
    HandsetStatus s = read_status(report);
    j["status"] = s.is_status;
    if (s.is_status) {
      j["mute_light"] = mute_light_words(s.indication);
      j["ring_tone"] = s.tone();
      j["indication"] = s.indication;
      j["ring_tone_byte"] = s.ring_tone;
    }
  }
  return j;
}

std::string line_of(const ReportArgs& a, uint64_t number, const std::vector<uint8_t>& report) {
  std::string line = hex_bytes(report);
  if (a.number || a.decode || a.follow) line = std::to_string(number) + " " + line;
  if (a.decode) line += " " + status_words(read_status(report));
  return line;
}

void print_reports(const ReportArgs& a) {
  auto log = ask_device(vz::proto::HidOutputLog{a.id, 0}, a.id);
  if (a.json && !a.follow) {
    Json list = Json::array();
    for (size_t i = 0; i < log.reports.size(); ++i)
      list.push_back(json_of(log.first + i, log.reports[i], a.decode));
    print_json({{"device", a.id}, {"reports", list}});
    return;
  }
  uint64_t last = 0;
  for (;;) {
    for (size_t i = 0; i < log.reports.size(); ++i) {
      last = log.first + i;
      if (a.json)
        print_json_line(json_of(last, log.reports[i], a.decode));
      else
        std::printf("%s\n", line_of(a, last, log.reports[i]).c_str());
    }
    if (!a.follow) return;
    std::fflush(stdout);
    std::this_thread::sleep_for(kReportPoll);
    vz::proto::HidReports next;
    uint32_t err = station().call(vz::proto::HidOutputLog{a.id, last}, next);
    if (err == ERROR_NOT_FOUND) return;  // unplugged: nothing more will come
    if (err) throw Failure{"HID device " + std::to_string(a.id) + ": " + error_words(err)};
    log = std::move(next);
  }
}

void print_state(const ReportArgs& a) {
  auto log = ask_device(vz::proto::HidOutputLog{a.id, 0}, a.id);
  // The newest status report; other reports the device was sent do not change it.
  for (size_t i = log.reports.size(); i-- > 0;) {
    HandsetStatus s = read_status(log.reports[i]);
    if (!s.is_status) continue;
    if (a.json)
      print_json({{"device", a.id},
                  {"report", log.first + i},
                  {"mute_light", mute_light_words(s.indication)},
                  {"ring_tone", s.tone()}});
    else
      std::printf("%s\n", status_words(s).c_str());
    return;
  }
  if (a.json)
    print_json({{"device", a.id}, {"report", nullptr}});
  else
    std::printf("no status report yet\n");
}

}  // namespace

void add_hid_report_commands(Command& hid) {
  auto r = std::make_shared<ReportArgs>();
  Command* cmd =
      &hid.command("reports", "the output reports written to a device, one hex line each");
  add_device_arg(*cmd, r->id);
  cmd->flag("-n,--number", r->number,
            "put each report's number first (counted from 1 since\nthe device was plugged in)");
  cmd->flag("--decode", r->decode,
            "numbered, and read as handset status reports:\nmute light and ring tone");
  cmd->flag("-f,--follow", r->follow,
            "numbered, and keep printing new reports until the device\nis unplugged");
  add_json_flag(*cmd, r->json)
      .description("print one JSON document (with --follow: one JSON line per report)");
  cmd->run([r] { print_reports(*r); });

  auto s = std::make_shared<ReportArgs>();
  cmd = &hid.command("state", "the handset's last mute light and ring tone, in words");
  add_device_arg(*cmd, s->id);
  add_json_flag(*cmd, s->json);
  cmd->run([s] { print_state(*s); });
}

}  // namespace vzctl
