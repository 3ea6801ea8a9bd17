// vzctl hid key: a key press on a handset, held and repeated if asked, then its release.
#include <chrono>
#include <string>
#include <thread>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "handset_codes.h"
#include "hid_device_arg.h"
#include "numbers.h"
#include "vedazaze/dialbridge.h"

namespace vzctl {

namespace {

constexpr uint32_t kDefaultRepeatMs = 100;

struct KeyArgs {
  uint32_t id = 0;
  std::string key;
  uint32_t hold_ms = 0;
  uint32_t every_ms = kDefaultRepeatMs;
};

// The report is just long enough to reach the key byte, with zeros before it.
std::vector<uint8_t> report_with(uint8_t code) {
  std::vector<uint8_t> report(vz::handset::kKeyByte + 1, 0);
  report[vz::handset::kKeyByte] = code;
  return report;
}

// The key goes once, is repeated every every_ms while the hold lasts, and is then released with
// code 0.
void press(const KeyArgs& a) {
  auto code = key_code(a.key);
  if (!code) throw UsageError{"KEY: '" + a.key + "' is neither a key name nor a code (0 to 255)"};
  // Each send is one input report, so an unknown device fails on the first press.
  auto send = [&](uint8_t c) { ask_device(vz::proto::HidInput{a.id, report_with(c)}, a.id); };
  send(*code);
  if (a.hold_ms > 0) {
    // The handset repeats its report while the key is down.
    auto start = std::chrono::steady_clock::now();
    auto hold = std::chrono::milliseconds(a.hold_ms);
    auto step = std::chrono::milliseconds(a.every_ms);
    // Repeats come at fixed steps from the start. With hold 350 and every 100, the key is sent at
    // 0, 100, 200 and 300 ms, and the release comes at 350. A step as long as the hold sends no
    // repeat.
    for (auto next = start + step; next < start + hold; next += step) {
      std::this_thread::sleep_until(next);
      send(*code);
    }
    // The release waits for the full hold even when the last repeat fell earlier.
    std::this_thread::sleep_until(start + hold);
  }
  send(0);
}

}  // namespace

void add_hid_key_command(Command& hid) {
  auto a = std::make_shared<KeyArgs>();
  Command& cmd =
      hid.command("key", "press a key (its code in byte 3 of a report), then release it");
  add_device_arg(cmd, a->id);
  cmd.option("KEY", a->key,
             "answer, hangup, mute, up, down, 0 to 9, star, hash,\nringtone, skype, mode, "
             "volup, voldown, or a code")
      .required()
      .offer(key_names());
  // Kept so that --every can require --hold.
  const Arg& hold =
      cmd.option("--hold", a->hold_ms, "keep the key down this long, repeating its report")
          .type_name("MS")
          .number("a time in milliseconds (0 to 4294967295)", 0, kMax32);
  // --every is allowed only with --hold, and is at least 1 so the repeat loop moves forward.
  cmd.option("--every", a->every_ms, "while held, repeat the report this often (100)")
      .type_name("MS")
      .needs(hold)
      .number("a time in milliseconds (1 to 4294967295)", 1, kMax32);
  cmd.run([a] { press(*a); });
}

}  // namespace vzctl
