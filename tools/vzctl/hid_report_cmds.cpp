// vzctl hid reports / state: the output reports written to a device, numbered, timed,
// decoded as handset status reports, and followed as the station tells of them.
#include <cstdio>
#include <deque>
#include <string>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "handset_codes.h"
#include "hid_device_arg.h"
#include "hid_events.h"
#include "numbers.h"
#include "text_out.h"

namespace vzctl {

namespace {

namespace proto = vz::proto;

// lines points at the -n option so its given() can tell whether last was set, since 0 is a valid
// count there.
struct ReportArgs {
  uint32_t id = 0;
  bool number = false;
  bool time = false;
  bool decode = false;
  bool follow = false;
  bool json = false;
  const Arg* lines = nullptr;
  uint64_t last = 0;  // with lines given: how many of the latest to show
};

// The number of reports kept that `tail -f` shows first unless told.
constexpr uint64_t kFollowLines = 10;

struct Report {
  uint64_t number = 0;
  uint64_t time_us = 0;
  std::vector<uint8_t> bytes;
};

// With --decode, the object says whether the report is a status report. For one that is, it adds
// the mute light in words, the tone, and both raw bytes.
Json json_of(const ReportArgs& a, const Report& r) {
  Json j = {{"number", r.number}, {"time_us", r.time_us}, {"report", hex_bytes(r.bytes)}};
  if (a.decode) {
    HandsetStatus s = read_status(r.bytes);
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

std::string line_of(const ReportArgs& a, const Report& r) {
  std::string line = hex_bytes(r.bytes);
  if (a.time) line = event_time(r.time_us) + " " + line;
  // --decode and --follow imply numbering. A line reads: number, time, hex, then status words.
  if (a.number || a.decode || a.follow) line = std::to_string(r.number) + " " + line;
  if (a.decode) line += " " + status_words(read_status(r.bytes));
  return line;
}

void print_report(const ReportArgs& a, const Report& r) {
  if (a.json)
    print_json_line(json_of(a, r));
  else
    print_line(line_of(a, r));
}

// The reports kept, oldest first; only the latest `last` of them when asked.
std::vector<Report> kept_reports(const ReportArgs& a, uint64_t default_last) {
  auto log = ask_device(proto::HidOutputLog{a.id, 0}, a.id);
  std::vector<Report> out;
  for (size_t i = 0; i < log.reports.size(); ++i)
    out.push_back({log.first + i, i < log.times_us.size() ? log.times_us[i] : 0, log.reports[i]});
  const uint64_t last = a.lines && a.lines->given() ? a.last : default_last;
  if (last < out.size()) out.erase(out.begin(), out.end() - static_cast<ptrdiff_t>(last));
  return out;
}

void print_reports(const ReportArgs& a) {
  if (!a.follow) {
    // UINT64_MAX keeps every report unless -n trims them.
    std::vector<Report> reports = kept_reports(a, UINT64_MAX);
    if (a.json) {
      Json list = Json::array();
      for (const Report& r : reports) list.push_back(json_of(a, r));
      print_json({{"device", a.id}, {"reports", list}});
    } else {
      for (const Report& r : reports) print_line(line_of(a, r));
    }
    return;
  }
  // Watching starts before the kept reports are read, so none falls between them.
  DeviceEvents events(a.id, false, true);
  uint64_t shown = 0;
  // shown holds the highest report number printed so far.
  for (const Report& r : kept_reports(a, kFollowLines)) {
    print_report(a, r);
    shown = r.number;
  }
  // The loop ends when the device is unplugged or the station stops.
  while (auto e = events.next()) {
    // A report already printed from the log comes again as an event, because watching began before
    // the log was read; its number gives it away.
    if (e->number <= shown) continue;
    print_report(a, {e->number, e->time_us, e->report});
    shown = e->number;
  }
}

void print_state(const ReportArgs& a) {
  auto log = ask_device(proto::HidOutputLog{a.id, 0}, a.id);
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
  // Without any status report, the JSON report is null.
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
  cmd->flag("--number", r->number,
            "put each report's number first (counted from 1 since\nthe device was plugged in)");
  cmd->flag("-t,--time", r->time, "put the time each report was written before it");
  cmd->flag("--decode", r->decode,
            "numbered, and read as handset status reports:\nmute light and ring tone");
  cmd->flag("-f,--follow", r->follow,
            "numbered, and go on printing each new report\nas it is written, until "
            "the device is unplugged");
  r->lines = &cmd->option("-n,--lines", r->last,
                          "only the latest N reports (with --follow: first, 10\nunless given)")
                  .type_name("N")
                  .number("a count (0 to 4294967295)", 0, kMax32);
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
