/*
 * Implements the ClientModel: a command text is split from its "#id" tag, cut into Words and
 * matched ignoring case against kCommands, whose GET, SET and SEARCH handlers match word 1 against
 * their own tables. Each handler appends its reply first, then any notifications; tag_reply marks
 * the reply and old finished calls are dropped. The client-side events (ring, answer, end,
 * set_user_status, set_mute) return an Outcome holding either texts or an error, and tick returns
 * duration notices. Calls live in calls_ in creation order; go_in_progress and finish keep one
 * call in progress at a time and keep mute tied to live calls.
 */
#include "client_model.h"

#include <algorithm>
#include <charconv>

#include "api_words.h"

namespace vz::skypesim {

using namespace clientapi;

namespace {

// Finished calls kept for GET CALL; older ones are forgotten.
constexpr size_t kFinishedCallsKept = 100;

// Builds "CALL <id> <property> <value>", for example "CALL 1218 DURATION 5" for call 1218 after
// five seconds in progress.
std::string call_text(const Call& c, std::string_view property, std::string_view value) {
  std::string text = "CALL " + std::to_string(c.id) + " ";
  text += property;
  text += ' ';
  text += value;
  return text;
}

std::string status_text(const Call& c) {
  return call_text(c, "STATUS", call_status_name(c.status));
}

// Call properties a GET CALL answers.
struct CallProperty {
  std::string_view name;
  std::string (*value)(const Call&);
};
// GET CALL matches the asked property against these names ignoring case. The last three have fixed
// values, the same ones go_in_progress announces when a call is first answered.
constexpr CallProperty kCallProperties[] = {
    {"TYPE", [](const Call& c) { return std::string(call_type_name(c.type)); }},
    {"STATUS", [](const Call& c) { return std::string(call_status_name(c.status)); }},
    {"DURATION", [](const Call& c) { return std::to_string(c.duration); }},
    {"CONF_ID", [](const Call&) { return std::string("0"); }},
    {"VIDEO_STATUS", [](const Call&) { return std::string("VIDEO_NONE"); }},
    {"VAA_INPUT_STATUS", [](const Call&) { return std::string("FALSE"); }},
};

}  // namespace

// Command words, compared ignoring case. Every handler adds the reply first.
const ClientModel::Entry ClientModel::kCommands[] = {
    {"GET", &ClientModel::on_get},
    {"SET", &ClientModel::on_set},
    {"SEARCH", &ClientModel::on_search},
    {"CALL", &ClientModel::on_call},
    {"FOCUS", &ClientModel::on_focus},
    {"BTN_PRESSED", &ClientModel::on_button},
    {"BTN_RELEASED", &ClientModel::on_button},
    {"HOOK", &ClientModel::on_hook},
    {"PING", &ClientModel::on_ping},
    {"PROTOCOL", &ClientModel::on_protocol},
};

// The sub-tables are matched at word index 1, so "GET MUTE" finds MUTE. AUDIO_IN, AUDIO_OUT and
// RINGER share one handler, which reads w[1] again through device_of to tell them apart.
const ClientModel::Entry ClientModel::kGetCommands[] = {
    {"MUTE", &ClientModel::get_mute},       {"USERSTATUS", &ClientModel::get_user_status},
    {"AUDIO_IN", &ClientModel::get_device}, {"AUDIO_OUT", &ClientModel::get_device},
    {"RINGER", &ClientModel::get_device},   {"CALL", &ClientModel::get_call},
};

const ClientModel::Entry ClientModel::kSetCommands[] = {
    {"MUTE", &ClientModel::set_mute_command}, {"USERSTATUS", &ClientModel::set_user_status_command},
    {"AUDIO_IN", &ClientModel::set_device},   {"AUDIO_OUT", &ClientModel::set_device},
    {"RINGER", &ClientModel::set_device},     {"CALL", &ClientModel::set_call},
};

const ClientModel::Entry ClientModel::kSearchCommands[] = {
    {"ACTIVECALLS", &ClientModel::search_active_calls},
    {"CALLS", &ClientModel::search_calls},
};

ClientModel::ClientModel(std::vector<std::string> known_devices)
    : known_devices_(numbered(known_devices)) {}

void ClientModel::set_known_devices(const std::vector<std::string>& names) {
  known_devices_ = numbered(names);
}

std::vector<std::string> ClientModel::default_devices() {
  return {"USB Audio Device", "High Definition Audio Device"};
}

std::vector<std::string> ClientModel::machine_devices(const std::vector<std::string>& outs,
                                                      const std::vector<std::string>& ins) {
  std::vector<std::string> out = outs;
  // Counts the names among the first end entries that equal name, ignoring case.
  auto count = [](const std::vector<std::string>& names, size_t end, const std::string& name) {
    return std::count_if(names.begin(), names.begin() + static_cast<long>(end),
                         [&](const std::string& n) { return iequals(n, name); });
  };
  // An input is added only when it has occurred more often among the inputs so far, itself
  // included, than in the list built so far. With outs {A} and ins {A, A}: at i=0 the counts are 1
  // and 1, so nothing is added; at i=1 they are 2 and 1, so out becomes {A, A}.
  for (size_t i = 0; i < ins.size(); ++i)
    if (count(ins, i + 1, ins[i]) > count(out, out.size(), ins[i])) out.push_back(ins[i]);
  return out;
}

Texts ClientModel::command(std::string_view text) {
  Tagged tagged = split_tag(text);
  Words w(tagged.command);
  Texts out;
  // When no command word matched, or a handler added no text, the unknown-command error goes first
  // so that it is the reply. Old finished calls are trimmed after every command, whether or not it
  // succeeded.
  if (!dispatch(*this, kCommands, 0, w, out) || out.empty())
    out.insert(out.begin(), std::string(kErrUnknownCommand));
  tag_reply(tagged.tag, out);
  forget_old_calls();
  return out;
}

void ClientModel::on_get(const Words& w, Texts& out) {
  if (!dispatch(*this, kGetCommands, 1, w, out)) out.emplace_back(kErrGetWhat);
}

void ClientModel::on_set(const Words& w, Texts& out) {
  if (!dispatch(*this, kSetCommands, 1, w, out)) out.emplace_back(kErrSetWhat);
}

void ClientModel::on_search(const Words& w, Texts& out) {
  if (!dispatch(*this, kSearchCommands, 1, w, out)) out.emplace_back(kErrSearchWhat);
}

// CALL target: places an outgoing call; the far end answers when told (answer()).
void ClientModel::on_call(const Words& w, Texts& out) {
  std::string_view target = w.rest(1);
  if (target.empty()) {
    out.emplace_back(kErrEmptyTarget);
    return;
  }
  // A target starting with '+' or a digit is a phone number and gives a PSTN call; any other
  // target gives a peer-to-peer call. With no number given, ring can fail only when no call number
  // is left, and the attached program then sees a syntax error.
  bool phone_number = target[0] == '+' || (target[0] >= '0' && target[0] <= '9');
  Outcome placed =
      ring(std::nullopt, phone_number ? CallType::kOutgoingPstn : CallType::kOutgoingP2p);
  if (!placed.error.empty()) {
    out.emplace_back(kErrSyntax);
    return;
  }
  out.insert(out.end(), placed.texts.begin(), placed.texts.end());
}

void ClientModel::on_focus(const Words&, Texts& out) {
  out.emplace_back("FOCUS");
}

void ClientModel::on_button(const Words& w, Texts& out) {
  // Needs exactly two words and a valid key. The reply echoes both in upper case, so "btn_pressed
  // 5" replies "BTN_PRESSED 5".
  if (w.size() != 2 || !valid_key(w[1])) {
    out.emplace_back(kErrKey);
    return;
  }
  out.push_back(to_upper(w[0]) + " " + to_upper(w[1]));
}

// HOOK ON puts the receiver down: the call in progress ends. HOOK OFF picks it up: a
// ringing incoming call is answered.
void ClientModel::on_hook(const Words& w, Texts& out) {
  bool on = iequals(w[1], "ON");
  if (w.size() != 2 || (!on && !iequals(w[1], "OFF"))) {
    out.emplace_back(kErrSyntax);
    return;
  }
  out.emplace_back(on ? "HOOK ON" : "HOOK OFF");
  // Only the first matching call in creation order is acted on. If none matches, the HOOK reply is
  // the only text.
  for (Call& c : calls_) {
    if (on && c.status == CallStatus::kInProgress) {
      finish(c, out);
      return;
    }
    if (!on && c.incoming() && c.status == CallStatus::kRinging) {
      go_in_progress(c, out);
      return;
    }
  }
}

void ClientModel::on_ping(const Words&, Texts& out) {
  out.emplace_back("PONG");
}

void ClientModel::on_protocol(const Words& w, Texts& out) {
  uint32_t asked = 0;
  // The number must use the whole word and be nonzero. A higher request is answered with
  // kHighestProtocol, so the program learns the highest protocol this client speaks.
  auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), asked);
  if (w.size() != 2 || ec != std::errc() || end != w[1].data() + w[1].size() || asked == 0) {
    out.emplace_back(kErrSyntax);
    return;
  }
  out.push_back("PROTOCOL " + std::to_string(std::min(asked, kHighestProtocol)));
}

void ClientModel::get_mute(const Words&, Texts& out) {
  out.emplace_back(muted_ ? "MUTE ON" : "MUTE OFF");
}

void ClientModel::get_user_status(const Words&, Texts& out) {
  out.push_back("USERSTATUS " + user_status_);
}

namespace {
Device device_of(std::string_view word) {
  if (iequals(word, "AUDIO_IN")) return Device::kAudioIn;
  if (iequals(word, "AUDIO_OUT")) return Device::kAudioOut;
  return Device::kRinger;
}
}  // namespace

void ClientModel::get_device(const Words& w, Texts& out) {
  Device d = device_of(w[1]);
  out.push_back(std::string(device_name(d)) + " " + device(d));
}

// SET AUDIO_OUT name: "" selects the system's default device; other names must be known.
void ClientModel::set_device(const Words& w, Texts& out) {
  Device d = device_of(w[1]);
  // Trailing spaces are dropped, so the name may contain spaces but not end in them. chosen stays
  // "" (the default) for an empty name.
  std::string_view name = trim_right(w.rest(2));
  std::string chosen;
  // This check comes before the known-name lookup, so even an unknown name that begins with the
  // text is accepted. With the text "USB" and the default known devices, "SET AUDIO_OUT usb audio
  // device" selects "High Definition Audio Device". If every known device begins with the text,
  // the default "" is selected.
  if (!reports_other_for.empty() && istarts_with(name, reports_other_for)) {
    auto other =
        std::find_if(known_devices_.begin(), known_devices_.end(),
                     [&](const std::string& k) { return !istarts_with(k, reports_other_for); });
    if (other != known_devices_.end()) chosen = *other;
  } else if (!name.empty()) {
    auto known = std::find_if(known_devices_.begin(), known_devices_.end(),
                              [&](const std::string& k) { return iequals(k, name); });
    if (known == known_devices_.end()) {
      out.emplace_back(kErrDevice);
      return;
    }
    // The known spelling is stored, so "usb audio device" is kept and reported as "USB Audio
    // Device".
    chosen = *known;
  }
  devices_[static_cast<size_t>(d)] = chosen;
  out.push_back(std::string(device_name(d)) + " " + chosen);
}

// Mute exists only during a call: asked for without a call in progress, it stays off.
void ClientModel::set_mute_command(const Words& w, Texts& out) {
  if (iequals(w[2], "ON")) {
    // ON with no call in progress is not an error: the reply is simply "MUTE OFF".
    muted_ = in_progress_call_exists();
  } else if (iequals(w[2], "OFF")) {
    muted_ = false;
  } else {
    out.emplace_back(kErrSyntax);
    return;
  }
  out.emplace_back(muted_ ? "MUTE ON" : "MUTE OFF");
}

void ClientModel::set_user_status_command(const Words& w, Texts& out) {
  auto status = canonical_user_status(w[2]);
  if (!status) {
    out.emplace_back(kErrUserStatus);
    return;
  }
  user_status_ = *status;
  out.push_back("USERSTATUS " + user_status_);
}

void ClientModel::get_call(const Words& w, Texts& out) {
  const Call* c = call_of(w, out, false);
  if (!c) return;
  for (const CallProperty& p : kCallProperties) {
    if (iequals(p.name, w[3])) {
      // The reply uses the table's spelling of the property, not the one the program sent.
      out.push_back(call_text(*c, p.name, p.value(*c)));
      return;
    }
  }
  out.emplace_back(kErrGetCallProp);
}

void ClientModel::set_call(const Words& w, Texts& out) {
  Call* c = call_of(w, out, true);
  if (!c) return;
  // STATUS and DTMF each need exactly five words: SET CALL id property value.
  if (iequals(w[3], "STATUS") && w.size() == 5) {
    set_call_status(*c, w[4], out);
  } else if (iequals(w[3], "DTMF") && w.size() == 5) {
    set_call_dtmf(*c, w[4], out);
  } else {
    out.emplace_back(kErrSetCallProp);
  }
}

void ClientModel::set_call_status(Call& c, std::string_view status, Texts& out) {
  if (iequals(status, "INPROGRESS")) {
    // Answers a ringing incoming call, resumes a held one; an outgoing call waits for the far end.
    if (c.status == CallStatus::kInProgress) {
      out.push_back(status_text(c));
    } else if ((c.incoming() && c.status == CallStatus::kRinging) ||
               c.status == CallStatus::kLocalHold) {
      go_in_progress(c, out);
    } else {
      out.emplace_back(kErrCannotResume);
    }
  } else if (iequals(status, "ONHOLD")) {
    // The reply still names the status before the hold; the hold itself follows.
    out.push_back(status_text(c));
    if (c.status == CallStatus::kInProgress) {
      c.status = CallStatus::kLocalHold;
      out.push_back(status_text(c));
    } else if (c.status != CallStatus::kLocalHold) {
      out.back() = kErrCannotHold;
    }
  } else if (iequals(status, "FINISHED")) {
    if (c.active()) {
      finish(c, out);
    } else {
      out.emplace_back(kErrCannotHangUp);
    }
  } else {
    out.emplace_back(kErrSetCallProp);
  }
}

void ClientModel::set_call_dtmf(Call& c, std::string_view code, Texts& out) {
  if (!valid_dtmf(code)) {
    out.emplace_back(kErrDtmf);
  } else if (c.status != CallStatus::kInProgress) {
    out.emplace_back(kErrSetCallProp);
  } else {
    out.push_back("SET CALL " + std::to_string(c.id) + " DTMF " + std::string(code));
  }
}

void ClientModel::search_active_calls(const Words&, Texts& out) {
  out.push_back(call_list(true));
}

void ClientModel::search_calls(const Words&, Texts& out) {
  out.push_back(call_list(false));
}

Outcome ClientModel::ring(std::optional<uint32_t> id, CallType type) {
  if (id) {
    // An explicit number is refused only while a call with it is active; a finished call with that
    // number is replaced by add_call.
    if (const Call* old = call(*id); old && old->active()) {
      return {{}, "call " + std::to_string(*id) + " is already active"};
    }
  } else {
    while (next_id_ <= 2147483647u && call(next_id_)) ++next_id_;
    if (next_id_ > 2147483647u) return {{}, "no call number left"};
    id = next_id_;
  }
  Call& c = add_call(*id, type);
  Outcome o;
  // An incoming call is announced with CONF_ID and then its ringing status. An outgoing call steps
  // through three statuses, unplaced, routing and ringing, and ends at ringing until answer() is
  // called.
  if (c.incoming()) {
    c.status = CallStatus::kRinging;
    o.texts.push_back(call_text(c, "CONF_ID", "0"));
    o.texts.push_back(status_text(c));
  } else {
    for (CallStatus s : {CallStatus::kUnplaced, CallStatus::kRouting, CallStatus::kRinging}) {
      c.status = s;
      o.texts.push_back(status_text(c));
    }
  }
  return o;
}

Outcome ClientModel::answer(uint32_t id) {
  Call* c = call(id);
  if (!c || !c->active()) return {{}, "no active call " + std::to_string(id)};
  // An incoming call can be answered only while ringing. An outgoing call can be answered in any
  // of its three pre-answer states.
  bool ringing = c->incoming()
                     ? c->status == CallStatus::kRinging
                     : c->status == CallStatus::kUnplaced || c->status == CallStatus::kRouting ||
                           c->status == CallStatus::kRinging;
  if (!ringing) return {{}, "call " + std::to_string(id) + " is not ringing"};
  Outcome o;
  go_in_progress(*c, o.texts);
  return o;
}

Outcome ClientModel::end(uint32_t id) {
  Call* c = call(id);
  if (!c || !c->active()) return {{}, "no active call " + std::to_string(id)};
  Outcome o;
  finish(*c, o.texts);
  // Events do not pass through command(), so end trims old finished calls itself.
  forget_old_calls();
  return o;
}

Outcome ClientModel::set_user_status(std::string_view status) {
  auto canonical = canonical_user_status(status);
  if (!canonical) return {{}, "unknown user status '" + std::string(status) + "'"};
  user_status_ = *canonical;
  return {{"USERSTATUS " + user_status_}, {}};
}

Outcome ClientModel::set_mute(bool on) {
  // Switching mute off is always allowed. Switching it on needs a call in progress, matching what
  // SET MUTE ON allows.
  if (on && !in_progress_call_exists()) return {{}, "no call in progress to mute"};
  muted_ = on;
  return {{on ? "MUTE ON" : "MUTE OFF"}, {}};
}

Texts ClientModel::tick() {
  Texts out;
  // Only calls in progress gain a second, so held or ringing calls do not count. After three ticks
  // a call reports "CALL 1218 DURATION 3".
  for (Call& c : calls_) {
    if (c.status != CallStatus::kInProgress) continue;
    ++c.duration;
    out.push_back(call_text(c, "DURATION", std::to_string(c.duration)));
  }
  return out;
}

const Call* ClientModel::find_call(uint32_t id) const {
  auto it = std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.id == id; });
  return it == calls_.end() ? nullptr : &*it;
}

Call* ClientModel::call(uint32_t id) {
  // The const_cast is sound because this overload is reached only through a non-const ClientModel,
  // whose calls_ can be changed.
  return const_cast<Call*>(find_call(id));
}

std::vector<uint32_t> ClientModel::active_call_ids() const {
  std::vector<uint32_t> ids;
  for (const Call& c : calls_) {
    if (c.active()) ids.push_back(c.id);
  }
  return ids;
}

Call* ClientModel::call_of(const Words& w, Texts& out, bool setting) {
  // The id is word 2 of "GET/SET CALL id ...". GET and SET use separate errors for a bad id and
  // for an unknown call.
  auto id = parse_call_id(w[2]);
  if (!id) {
    out.emplace_back(setting ? kErrSetCallId : kErrGetCallId);
    return nullptr;
  }
  Call* c = call(*id);
  if (!c) out.emplace_back(setting ? kErrSetUnknownCall : kErrGetUnknownCall);
  return c;
}

Call& ClientModel::add_call(uint32_t id, CallType type) {
  // A finished call's number may be rung again; the new call replaces the old record.
  std::erase_if(calls_, [&](const Call& c) { return c.id == id; });
  // next_id_ is moved past an explicit number, so numbers chosen later start above it: after
  // ring(5000), the next automatic call is 5001 unless that number is taken.
  if (id >= next_id_) next_id_ = id + 1;
  Call c;
  c.id = id;
  c.type = type;
  calls_.push_back(c);
  // The returned reference points into calls_ and stays valid only until calls_ is next added to
  // or erased from.
  return calls_.back();
}

bool ClientModel::in_progress_call_exists() const {
  return std::any_of(calls_.begin(), calls_.end(),
                     [](const Call& c) { return c.status == CallStatus::kInProgress; });
}

// Only one call is in progress at a time: the one that was goes on hold.
void ClientModel::go_in_progress(Call& c, Texts& out) {
  // The video and VAA notices go out only on the first answer, not when a held call is resumed.
  // The call's own status is sent before the hold texts of the others.
  bool first_time = !c.answered;
  c.status = CallStatus::kInProgress;
  c.answered = true;
  out.push_back(status_text(c));
  for (Call& other : calls_) {
    if (&other != &c && other.status == CallStatus::kInProgress) {
      other.status = CallStatus::kLocalHold;
      out.push_back(status_text(other));
    }
  }
  if (first_time) {
    out.push_back(call_text(c, "VIDEO_STATUS", "VIDEO_NONE"));
    out.push_back(call_text(c, "VAA_INPUT_STATUS", "FALSE"));
  }
}

// Mute lasts while there is a call: when the last one ends it switches off.
void ClientModel::finish(Call& c, Texts& out) {
  c.status = CallStatus::kFinished;
  out.push_back(status_text(c));
  // Ringing and held calls count as active, so mute stays on while any call remains unfinished.
  if (muted_ && active_call_ids().empty()) {
    muted_ = false;
    out.emplace_back("MUTE OFF");
  }
}

void ClientModel::forget_old_calls() {
  size_t finished = static_cast<size_t>(
      std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return !c.active(); }));
  // Finished calls are erased from the front, oldest first, until kFinishedCallsKept remain;
  // active calls are never erased. With 102 finished calls, the two oldest finished ones go.
  for (auto it = calls_.begin(); finished > kFinishedCallsKept && it != calls_.end();) {
    if (!it->active()) {
      it = calls_.erase(it);
      --finished;
    } else {
      ++it;
    }
  }
}

// "CALLS 25, 56"; "CALLS " with its space when there is none.
std::string ClientModel::call_list(bool active_only) const {
  std::string text = "CALLS ";
  bool first = true;
  // Ids are listed in creation order. When active_only is set, finished calls are skipped.
  for (const Call& c : calls_) {
    if (active_only && !c.active()) continue;
    if (!first) text += ", ";
    text += std::to_string(c.id);
    first = false;
  }
  return text;
}

}  // namespace vz::skypesim
