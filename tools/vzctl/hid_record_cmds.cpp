// vzctl hid record / replay: a handset's input reports with their times, written to a
// file as they come, and played back into a device as they came.
//
// The file is text, one line each: "# ..." a comment, "D: ..." the device recorded
// (for the reader), "E: SECONDS HEX" a report and its time after the first one.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "hid_device_arg.h"
#include "hid_events.h"
#include "numbers.h"
#include "protocol/station_dir.h"
#include "text_out.h"

namespace vzctl {

namespace {

namespace proto = vz::proto;

// Shared by record and replay; a file of "-" means standard output or standard input.
struct RecordArgs {
  uint32_t id = 0;
  std::string file = "-";
  uint64_t count = 0;  // 0: until the device goes or vzctl is interrupted
};

// Where the lines go: a file or standard output, each line flushed as it is written so
// an interrupted recording keeps what it had.
class Sink {
 public:
  // For "-", out_ stays null and each line goes through print_line.
  explicit Sink(const std::string& file) {
    if (file == "-") return;
    out_ = std::fopen(file.c_str(), "w");
    if (!out_) throw Failure{file + ": cannot be written: " + std::strerror(errno)};
    name_ = file;
  }
  ~Sink() {
    if (out_) std::fclose(out_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void line(const std::string& text) {
    if (!out_) return print_line(text);
    // The flush after every line makes a write error show up at the line that caused it.
    if (std::fprintf(out_, "%s\n", text.c_str()) < 0 || std::fflush(out_) != 0)
      throw Failure{name_ + ": cannot be written: " + std::strerror(errno)};
  }

 private:
  std::FILE* out_ = nullptr;
  std::string name_;
};

// Microseconds as seconds with six decimals: 1250000 gives "1.250000".
std::string seconds_words(uint64_t us) {
  char b[32];
  std::snprintf(b, sizeof b, "%llu.%06llu", static_cast<unsigned long long>(us / 1000000),
                static_cast<unsigned long long>(us % 1000000));
  return b;
}

// The device is looked up and watched before the Sink opens the file, so a missing device fails
// before any file is created or truncated.
void record(const RecordArgs& a) {
  const proto::HidRecord device = device_record(a.id);
  DeviceEvents events(a.id, true, false);
  Sink out(a.file);
  char head[160];
  std::snprintf(head, sizeof head,
                "D: vid=0x%04x pid=0x%04x version=0x%04x usage=0x%04x:0x%04x in=%u out=%u",
                device.vendor_id, device.product_id, device.version, device.usage_page,
                device.usage, device.input_length, device.output_length);
  out.line("# vzctl hid record of HID device " + std::to_string(a.id) + " from " +
           event_time(vz::wall_clock_us()));
  out.line(head);
  uint64_t first_us = 0, recorded = 0;
  // A count of 0 means no limit.
  while (a.count == 0 || recorded < a.count) {
    auto e = events.next();
    if (!e) break;
    // Times count from the first recorded report, which is written as 0.000000.
    if (recorded++ == 0) first_us = e->time_us;
    out.line("E: " + seconds_words(e->time_us - first_us) + " " + hex_bytes(e->report));
  }
}

struct Played {
  uint64_t at_us = 0;
  std::vector<uint8_t> report;
};

// "E: 1.250000 0000001b": a report and its time; anything else is said with its line.
std::vector<Played> read_recording(std::istream& in, const std::string& name) {
  std::vector<Played> out;
  std::string line;
  for (size_t n = 1; std::getline(in, line); ++n) {
    // Blank lines, comments and "D:" lines are skipped. Only "E:" lines become reports.
    if (line.empty() || line[0] == '#' || line.rfind("D:", 0) == 0) continue;
    auto bad = [&](const std::string& what) {
      return Failure{name + ":" + std::to_string(n) + ": " + what};
    };
    std::istringstream words(line);
    std::string tag, seconds, hex, more;
    // A report line has exactly three words; a fourth one is refused.
    if (!(words >> tag >> seconds >> hex) || tag != "E:" || (words >> more))
      throw bad("not a report line (E: SECONDS HEX)");
    size_t dot = seconds.find('.');
    std::string whole = seconds.substr(0, dot);
    std::string part = dot == std::string::npos ? "" : seconds.substr(dot + 1);
    if (part.size() > 6) throw bad("'" + seconds + "' has more than six decimals");
    // Whole seconds go up to a year's worth.
    auto s = parse_number(whole, 0, 86400ull * 365);
    auto us = part.empty() ? std::optional<uint64_t>(0) : parse_number(part, 0, 999999);
    // The fraction must also be plain decimal digits.
    if (!s || !us || part.find_first_not_of("0123456789") != std::string::npos)
      throw bad("'" + seconds + "' is not a time in seconds");
    Played p;
    uint64_t fraction = *us;
    // The fraction is scaled by its number of digits: "1.25" reads 25 and becomes 250000, so at_us
    // is 1250000.
    for (size_t digits = part.size(); digits < 6; ++digits) fraction *= 10;
    p.at_us = *s * 1000000 + fraction;
    // Equal times are allowed, but a time may not go backwards.
    if (!out.empty() && p.at_us < out.back().at_us) throw bad("its time is before the last");
    if (hex.size() % 2 || hex.size() / 2 > proto::kMaxHidReport)
      throw bad("'" + hex + "' is not a report (hex bytes, at most 1024)");
    for (size_t i = 0; i < hex.size(); i += 2) {
      auto v = parse_number("0x" + hex.substr(i, 2), 0, 0xFF);
      if (!v) throw bad("'" + hex + "' is not a report (hex bytes, at most 1024)");
      p.report.push_back(static_cast<uint8_t>(*v));
    }
    out.push_back(std::move(p));
  }
  return out;
}

void replay(const RecordArgs& a) {
  std::vector<Played> reports;
  if (a.file == "-") {
    reports = read_recording(std::cin, "standard input");
  } else {
    std::ifstream in(a.file);
    if (!in) throw Failure{a.file + ": cannot be read: " + std::strerror(errno)};
    reports = read_recording(in, a.file);
  }
  // The recording is read and checked in full first; the device is checked just before timing
  // starts.
  device_record(a.id);  // the device is there before the clock starts
  const auto start = std::chrono::steady_clock::now();
  for (const Played& p : reports) {
    // Each wait is measured from the fixed start, so the time spent sending does not pile up
    // across reports.
    std::this_thread::sleep_until(start + std::chrono::microseconds(p.at_us));
    ask_device(proto::HidInput{a.id, p.report}, a.id);
  }
}

}  // namespace

void add_hid_record_commands(Command& hid) {
  auto r = std::make_shared<RecordArgs>();
  Command* cmd =
      &hid.command("record",
                   "write a device's input reports with their times as they come, until it is "
                   "unplugged or vzctl is interrupted");
  add_device_arg(*cmd, r->id);
  // FILE is optional and defaults to "-".
  cmd->option("FILE", r->file, "where to write them (- or none: standard output)")
      .completes(Values::file);
  // --count starts at 1, because 0 would mean no limit.
  cmd->option("--count", r->count, "end after N reports")
      .type_name("N")
      .number("a count (1 to 4294967295)", 1, kMax32);
  cmd->run([r] { record(*r); });

  auto p = std::make_shared<RecordArgs>();
  cmd = &hid.command("replay", "put the reports of a recording into a device, at their times");
  add_device_arg(*cmd, p->id);
  cmd->option("FILE", p->file, "the recording (`vzctl hid record`; - for standard input)")
      .required()
      .completes(Values::file);
  cmd->run([p] { replay(*p); });
}

}  // namespace vzctl
