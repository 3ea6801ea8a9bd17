// vzctl sound watch: prints each change of the sound devices as it happens, one line
// each (one JSON document per line with --json); a line on standard error says when it
// watches.
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "command_parts.h"
#include "commands.h"
#include "numbers.h"
#include "sound_words.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

namespace p = vz::proto;

// Option values that the parser fills in and the run lambda reads. A count of 0 means no limit,
// because the loop in watch treats 0 as endless. The --count option itself only accepts 1 and up.
struct WatchArgs {
  bool json = false;
  uint64_t count = 0;
};

// Events queue here between the packet handler, which only appends, and watch, which only takes
// from the front, so they print in the order they arrived. It is a function-local static so that
// the capture-less handler lambda can reach it.
std::deque<p::SoundEvent>& arrived() {
  static std::deque<p::SoundEvent> events;
  return events;
}

// Any kind code not listed here prints as "unknown".
const char* kind_word(uint8_t kind) {
  switch (kind) {
    case p::kLevelChanged:
      return "level";
    case p::kMuteChanged:
      return "mute";
    case p::kControlChanged:
      return "control";
    case p::kEndpointAdded:
      return "added";
    case p::kEndpointRemoved:
      return "removed";
    case p::kStateChanged:
      return "state";
    case p::kDefaultChanged:
      return "default";
    case p::kNameChanged:
      return "renamed";
    default:
      return "unknown";
  }
}

// What the change made, read back from the station (the device may be gone by now).
Json now_values(const p::SoundEvent& e, std::string& words) {
  // Reads the device afresh. If the call fails, the result is an empty Json and no words, so the
  // event prints without values. For a level change, words collects each channel's dB value:
  // levels -6.0206 and -3 give "-6.02,-3.00".
  p::SoundDevice d;
  if (vzctl::station().call(p::SoundGet{e.device}, d) != 0) return {};
  if (e.kind == p::kLevelChanged) {
    Json levels = d.side(e.flow).level_db;
    for (double v : d.side(e.flow).level_db) words += (words.empty() ? "" : ",") + db_words(v);
    return {{"level_db", levels}};
  }
  if (e.kind == p::kMuteChanged) {
    words = d.side(e.flow).muted ? "on" : "off";
    return {{"muted", d.side(e.flow).muted != 0}};
  }
  // For a control change, looks for the control's id first in a destination's own line and then in
  // its sources. The first destination that has it supplies the values, for example "0,1". If no
  // destination has it, nothing is added.
  for (const p::SoundDestination& dst : d.destinations) {
    auto find = [&](const p::SoundLine& l) -> const p::SoundControl* {
      for (const p::SoundControl& c : l.controls)
        if (c.id == e.control) return &c;
      return nullptr;
    };
    const p::SoundControl* c = find(dst.line);
    for (const p::SoundLine& src : dst.sources)
      if (!c) c = find(src);
    if (!c) continue;
    for (int32_t v : c->values) words += (words.empty() ? "" : ",") + std::to_string(v);
    return {{"values", c->values}};
  }
  return {};
}

void print_event(const p::SoundEvent& e, bool json) {
  // Every kind except a control change names a side (flow). A control change shows its control id
  // instead.
  const bool sided = e.kind != p::kControlChanged;
  std::string words;
  Json values;
  // Only level, mute and control changes read back current values; the other kinds print from the
  // event alone.
  if (e.kind == p::kLevelChanged || e.kind == p::kMuteChanged || e.kind == p::kControlChanged)
    values = now_values(e, words);
  if (json) {
    Json j = {{"event", kind_word(e.kind)}, {"device", e.device}};
    if (sided) j["side"] = side_word(e.flow);
    if (e.control) j["control"] = e.control;
    if (e.kind == p::kStateChanged) j["state"] = state_word(e.state);
    if (e.kind == p::kDefaultChanged) j["role"] = role_word(e.role);
    if (!e.endpoint_id.empty()) j["endpoint"] = e.endpoint_id;
    // Values are merged only when now_values returned an object, so a failed read adds no keys.
    if (values.is_object()) j.update(values);
    j["pid"] = e.sender_pid;
    print_json_line(j);
    return;
  }
  std::string line = kind_word(e.kind);
  if (e.kind == p::kDefaultChanged) {
    // For example "default playback console 7", with "-" in place of the device when the event
    // carries no endpoint id.
    line += std::string(" ") + side_word(e.flow) + " " + role_word(e.role) + " " +
            (e.endpoint_id.empty() ? "-" : std::to_string(e.device));
  } else {
    line += " " + std::to_string(e.device);
    // For example "level 7 playback -6.02,-3.00" for a sided event, or "control 7 12 0,1" for a
    // control change.
    line += sided ? std::string(" ") + side_word(e.flow) : " " + std::to_string(e.control);
    if (e.kind == p::kStateChanged) line += std::string(" ") + state_word(e.state);
    if (e.kind == p::kEndpointAdded || e.kind == p::kEndpointRemoved || e.kind == p::kNameChanged)
      line += " " + e.endpoint_id;
    if (!words.empty()) line += " " + words;
  }
  print_line(line);
}

void watch(const WatchArgs& a) {
  vz::client::ThreadQueue::register_handler(
      p::kind_of<p::SoundEvent>, [](vz::client::ThreadQueue&, const vz::transport::Packet& pk) {
        p::SoundEvent e;
        // A packet that fails to decode is dropped without notice.
        if (pk.decode(e)) arrived().push_back(std::move(e));
      });
  ask(p::SoundWatch{1}, "watching the sound devices");
  // Scripts wait for this line; standard output holds only the changes.
  std::fprintf(stderr, "watching the sound devices\n");
  std::fflush(stderr);
  uint64_t printed = 0;
  // Prints whatever has queued, stopping at count, then waits for more packets. A false return
  // from wait_packets ends vzctl with a Failure.
  while (a.count == 0 || printed < a.count) {
    while (!arrived().empty() && (a.count == 0 || printed < a.count)) {
      p::SoundEvent e = std::move(arrived().front());
      arrived().pop_front();
      print_event(e, a.json);
      ++printed;
    }
    // Once count events have printed, the loop stops instead of waiting for an event it would not
    // print.
    if (a.count && printed >= a.count) break;
    if (!station().wait_packets(-1)) throw Failure{"the station went away"};
  }
}

}  // namespace

void add_sound_watch_command(Command& sound) {
  // Shared so that the option bindings and the run lambda both refer to the same WatchArgs after
  // this function returns.
  auto a = std::make_shared<WatchArgs>();
  Command* cmd = &sound.command(
      "watch", "print each change (level, mute, control, device added or removed, state, default)");
  add_json_flag(*cmd, a->json).description("one JSON document per line, flushed");
  cmd->option("--count", a->count, "end after N changes")
      .type_name("N")
      .number("a count", 1, kMax32);
  cmd->run([a] { watch(*a); });
}

}  // namespace vzctl
