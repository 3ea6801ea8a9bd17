// vzctl session / power: raise session-change and power events.
#include <string>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "event_names.h"
#include "numbers.h"
#include "station_link.h"

namespace vzctl {

namespace {

// References to the static tables, taken once so every use below reads the same vectors.
const auto& kSessionEvents = session_events();
const auto& kPowerEvents = power_events();

struct EventArgs {
  std::string event;
  // Defaults to the console session when --session is not given.
  uint32_t session = vz::proto::kConsoleSession;
};

std::vector<std::string> names_of(const EventNames& events) {
  std::vector<std::string> out;
  for (const auto& [name, code] : events) out.push_back(name);
  return out;
}

// Comma-separated, for help text and errors: {"lock","unlock"} gives "lock, unlock".
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

// Only names are accepted; an unknown name throws a UsageError that lists every session event.
void raise_session(const EventArgs& a) {
  auto code = event_code(kSessionEvents, a.event);
  if (!code)
    throw UsageError{"unknown session event '" + a.event + "' (" +
                     joined(names_of(kSessionEvents)) + ")"};
  ask(vz::proto::RaiseSession{*code, a.session}, "session event");
}

// A known name wins; otherwise the text is parsed as a number from 0 to kMax32 and sent as the raw
// code, so "suspend" sends 4.
void raise_power(const EventArgs& a) {
  vz::proto::RaisePower req;
  if (auto code = event_code(kPowerEvents, a.event))
    req.event = *code;
  else if (auto v = parse_number(a.event, 0, kMax32))
    req.event = static_cast<uint32_t>(*v);
  else
    throw UsageError{"unknown power event '" + a.event + "' (" + joined(names_of(kPowerEvents)) +
                     ", or a number)"};
  ask(req, "power event");
}

}  // namespace

void add_event_commands(Command& app) {
  // Each command gets its own EventArgs in shared storage: its options write into the fields, and
  // its run lambda keeps it alive after this function returns.
  auto s = std::make_shared<EventArgs>();
  Command* cmd =
      &app.command("session", "tell the windows registered for session changes of EVENT");
  cmd->option("EVENT", s->event, joined(names_of(kSessionEvents)))
      .required()
      .offer(names_of(kSessionEvents));
  cmd->option("--session", s->session, "the session it happened in (1, the console's)")
      .type_name("N")
      .number("a session id (0 to 4294967295)", 0, kMax32);
  cmd->run([s] { raise_session(*s); });

  auto p = std::make_shared<EventArgs>();
  cmd = &app.command("power", "tell every top-level window of a power EVENT");
  cmd->option("EVENT", p->event, joined(names_of(kPowerEvents)) + ", or a PBT_ number")
      .required()
      .offer(names_of(kPowerEvents));
  cmd->run([p] { raise_power(*p); });
}

}  // namespace vzctl
