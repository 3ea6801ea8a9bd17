#include "verbs.h"

#include <utility>

#include "call_words.h"
#include "text_util.h"

namespace vz::skypesim {

using namespace clientapi;

namespace {

using Words = std::vector<std::string_view>;

VerbResult from(Outcome o) {
  return {std::move(o.texts), std::move(o.error), false};
}

VerbResult fail(std::string error) {
  return {{}, std::move(error), false};
}

std::optional<uint32_t> only_id(const Words& w) {
  return w.size() == 2 ? parse_call_id(w[1]) : std::nullopt;
}

// .ring [ID] [TYPE]: either may be left out; the default is a new number, INCOMING_PSTN.
VerbResult ring(ClientModel& m, const Words& w) {
  std::optional<uint32_t> id;
  CallType type = CallType::kIncomingPstn;
  size_t i = 1;
  if (i < w.size() && parse_call_id(w[i])) id = parse_call_id(w[i++]);
  if (i < w.size()) {
    auto t = parse_call_type(w[i++]);
    if (!t)
      return fail("usage: .ring [ID] [INCOMING_PSTN|INCOMING_P2P|OUTGOING_PSTN|OUTGOING_P2P]");
    type = *t;
  }
  if (i != w.size()) return fail("usage: .ring [ID] [TYPE]");
  return from(m.ring(id, type));
}

VerbResult answer(ClientModel& m, const Words& w) {
  auto id = only_id(w);
  return id ? from(m.answer(*id)) : fail("usage: .answer ID");
}

VerbResult end(ClientModel& m, const Words& w) {
  auto id = only_id(w);
  return id ? from(m.end(*id)) : fail("usage: .end ID");
}

VerbResult refuse(ClientModel& m, const Words& w) {
  std::string_view arg = w.size() == 2 ? w[1] : "";
  if (iequals(arg, "on")) {
    m.refuses_commands = true;
  } else if (iequals(arg, "attach")) {
    m.refuses_attach = true;
  } else if (iequals(arg, "off")) {
    m.refuses_commands = false;
    VerbResult r;
    // A program that was refused waits for the announcement, as with the real client
    // once its user allows the program; then it discovers and attaches.
    r.announce = std::exchange(m.refuses_attach, false);
    return r;
  } else {
    return fail("usage: .refuse on|off|attach");
  }
  return {};
}

VerbResult user_status(ClientModel& m, const Words& w) {
  return w.size() == 2 ? from(m.set_user_status(w[1])) : fail("usage: .userstatus STATUS");
}

VerbResult mute(ClientModel& m, const Words& w) {
  std::string_view arg = w.size() == 2 ? w[1] : "";
  if (iequals(arg, "on")) return from(m.set_mute(true));
  if (iequals(arg, "off")) return from(m.set_mute(false));
  return fail("usage: .mute on|off");
}

// .other NAME: SETs of devices named NAME... take another device; .other off ends it.
VerbResult other(ClientModel& m, const Words& w) {
  if (w.size() < 2) return fail("usage: .other NAME|off");
  if (w.size() == 2 && iequals(w[1], "off")) {
    m.reports_other_for.clear();
    return {};
  }
  // The name runs to the end of the line, spaces inside kept.
  const char* first = w[1].data();
  const char* last = w.back().data() + w.back().size();
  m.reports_other_for.assign(first, last);
  return {};
}

VerbResult quit(ClientModel&, const Words&) {
  return {{}, {}, true};
}

struct Verb {
  std::string_view name;
  VerbResult (*run)(ClientModel&, const Words&);
};

constexpr Verb kVerbs[] = {
    {".ring", ring},
    {".answer", answer},
    {".end", end},
    {".refuse", refuse},
    {".userstatus", user_status},
    {".mute", mute},
    {".other", other},
    {".quit", quit},
};

}  // namespace

VerbResult run_verb(ClientModel& model, std::string_view line) {
  Words w = split_words(line);
  if (w.empty()) return fail("empty verb");
  for (const Verb& v : kVerbs) {
    if (iequals(v.name, w[0])) return v.run(model, w);
  }
  return fail("unknown verb '" + std::string(w[0]) + "' (see skypesim --help)");
}

}  // namespace vz::skypesim
