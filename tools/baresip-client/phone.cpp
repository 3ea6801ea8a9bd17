#include "phone.h"

#include <algorithm>
#include <charconv>

namespace vz::sip {

using namespace clientapi;

namespace {

// Finished calls kept for GET CALL; older ones are forgotten.
constexpr size_t kFinishedCallsKept = 100;
// Commands waiting for baresip's response; past this the oldest is given up.
constexpr size_t kMaxPending = 64;
// Keys typed in standby; a longer number is no telephone number.
constexpr size_t kMaxNumber = 64;

bool keypad_text(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '*' || c == '#' || c == '+';
  });
}

bool has_control_bytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A far end whose user part is a telephone number ("sip:+4930123@host", "tel:030123") is
// reached over the telephone network; any other is another SIP user.
CallType type_of(bool incoming, std::string_view peer) {
  std::string_view user =
      peer.substr(peer.find(':') == std::string_view::npos ? 0 : peer.find(':') + 1);
  user = user.substr(0, user.find('@'));
  if (!user.empty() && user[0] == '+') user.remove_prefix(1);
  const bool number = !user.empty() && std::all_of(user.begin(), user.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  if (incoming) return number ? CallType::kIncomingPstn : CallType::kIncomingP2p;
  return number ? CallType::kOutgoingPstn : CallType::kOutgoingP2p;
}

// What baresip answers to "mute": "call muted" or "call un-muted".
std::optional<bool> mute_result(std::string_view data) {
  if (data.find("un-muted") != std::string_view::npos) return false;
  if (data.find("muted") != std::string_view::npos) return true;
  return std::nullopt;
}

}  // namespace

const Phone::Entry Phone::kCommands[] = {
    {"GET", &Phone::on_get},
    {"SET", &Phone::on_set},
    {"SEARCH", &Phone::on_search},
    {"CALL", &Phone::on_call},
    {"FOCUS", &Phone::on_focus},
    {"BTN_PRESSED", &Phone::on_button},
    {"BTN_RELEASED", &Phone::on_button},
    {"HOOK", &Phone::on_hook},
    {"PING", &Phone::on_ping},
    {"PROTOCOL", &Phone::on_protocol},
    {"NAME", &Phone::on_name},
};

const Phone::Entry Phone::kGetCommands[] = {
    {"MUTE", &Phone::get_mute},       {"USERSTATUS", &Phone::get_user_status},
    {"AUDIO_IN", &Phone::get_device}, {"AUDIO_OUT", &Phone::get_device},
    {"RINGER", &Phone::get_device},   {"CALL", &Phone::get_call},
};

const Phone::Entry Phone::kSetCommands[] = {
    {"MUTE", &Phone::set_mute},       {"USERSTATUS", &Phone::set_user_status},
    {"AUDIO_IN", &Phone::set_device}, {"AUDIO_OUT", &Phone::set_device},
    {"RINGER", &Phone::set_device},   {"CALL", &Phone::set_call},
};

const Phone::Entry Phone::kSearchCommands[] = {
    {"ACTIVECALLS", &Phone::search_active_calls},
    {"CALLS", &Phone::search_calls},
};

Phone::Phone(PhoneSettings settings) : settings_(std::move(settings)) {}

void Phone::set_devices(const std::vector<std::string>& outputs,
                        const std::vector<std::string>& inputs) {
  outputs_ = numbered(outputs);
  inputs_ = numbered(inputs);
}

// ---- Commands from the attached program ----

Actions Phone::command(std::string_view text) {
  out_ = {};
  Tagged tagged = split_tag(text);
  tag_ = std::string(tagged.tag);
  replies_later_ = false;
  Words w(tagged.command);
  Texts out;
  texts_ = &out;
  if (!dispatch(*this, kCommands, 0, w, out)) out.emplace_back(kErrUnknownCommand);
  texts_ = nullptr;
  if (!replies_later_) tag_reply(tag_, out);
  out_.texts.insert(out_.texts.end(), out.begin(), out.end());
  forget_old_calls();
  return std::move(out_);
}

void Phone::on_get(const Words& w, Texts& out) {
  if (!dispatch(*this, kGetCommands, 1, w, out)) out.emplace_back(kErrGetWhat);
}

void Phone::on_set(const Words& w, Texts& out) {
  if (!dispatch(*this, kSetCommands, 1, w, out)) out.emplace_back(kErrSetWhat);
}

void Phone::on_search(const Words& w, Texts& out) {
  if (!dispatch(*this, kSearchCommands, 1, w, out)) out.emplace_back(kErrSearchWhat);
}

// CALL target: a telephone number goes through the dial plan, a SIP address as it is.
void Phone::on_call(const Words& w, Texts& out) {
  std::string target(trim_right(w.rest(1)));
  if (target.empty()) {
    out.emplace_back(kErrEmptyTarget);
    return;
  }
  if (has_control_bytes(target)) {
    out.emplace_back(kErrSyntax);
    return;
  }
  if (keypad_text(target))
    dial(planned(target), CallType::kOutgoingPstn);
  else
    dial(target, type_of(false, target));
}

void Phone::on_focus(const Words&, Texts& out) {
  out.emplace_back("FOCUS");
}

void Phone::on_button(const Words& w, Texts& out) {
  if (w.size() != 2 || !valid_key(w[1])) {
    out.emplace_back(kErrKey);
    return;
  }
  out.push_back(to_upper(w[0]) + " " + to_upper(w[1]));
  if (iequals(w[0], "BTN_RELEASED")) press_key(to_upper(w[1]));
}

// HOOK ON puts the receiver down: the call in progress ends. HOOK OFF picks it up: a
// ringing incoming call is answered.
void Phone::on_hook(const Words& w, Texts& out) {
  const bool on = iequals(w[1], "ON");
  if (w.size() != 2 || (!on && !iequals(w[1], "OFF"))) {
    out.emplace_back(kErrSyntax);
    return;
  }
  out.emplace_back(on ? "HOOK ON" : "HOOK OFF");
  if (on) {
    if (SipCall* c = call_with(CallStatus::kInProgress)) hang_up(*c, true);
  } else if (SipCall* c = call_with(CallStatus::kRinging, true)) {
    answer(*c, true);
  }
}

void Phone::on_ping(const Words&, Texts& out) {
  out.emplace_back("PONG");
}

void Phone::on_protocol(const Words& w, Texts& out) {
  uint32_t asked = 0;
  auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), asked);
  if (w.size() != 2 || ec != std::errc() || end != w[1].data() + w[1].size() || asked == 0) {
    out.emplace_back(kErrSyntax);
    return;
  }
  out.push_back("PROTOCOL " + std::to_string(std::min(asked, kHighestProtocol)));
}

// NAME program: the program says who it is before it asks for anything.
void Phone::on_name(const Words& w, Texts& out) {
  out.emplace_back(w.size() >= 2 ? "OK" : std::string(kErrSyntax));
}

void Phone::get_mute(const Words&, Texts& out) {
  out.emplace_back(muted_ ? "MUTE ON" : "MUTE OFF");
}

// Without baresip behind it the client is offline.
void Phone::get_user_status(const Words&, Texts& out) {
  out.push_back("USERSTATUS " + reported_user_status());
}

void Phone::get_device(const Words& w, Texts& out) {
  Device d = *parse_device(w[1]);
  out.push_back(std::string(device_name(d)) + " " + device(d));
}

void Phone::get_call(const Words& w, Texts& out) {
  auto number = parse_call_id(w[2]);
  if (!number) {
    out.emplace_back(kErrGetCallId);
    return;
  }
  const SipCall* c = call(*number);
  if (!c) {
    out.emplace_back(kErrGetUnknownCall);
    return;
  }
  const std::string head = "CALL " + std::to_string(c->number) + " ";
  if (iequals(w[3], "TYPE"))
    out.push_back(head + "TYPE " + std::string(call_type_name(c->type)));
  else if (iequals(w[3], "STATUS"))
    out.push_back(status_text(*c));
  else if (iequals(w[3], "PARTNER_HANDLE"))
    out.push_back(head + "PARTNER_HANDLE " + c->peer);
  else
    out.emplace_back(kErrGetCallProp);
}

// Mute exists only during a call: asked for without a call in progress, it stays off.
// baresip's "mute" switches it over and says which way it went.
void Phone::set_mute(const Words& w, Texts& out) {
  const bool on = iequals(w[2], "ON");
  if (w.size() != 3 || (!on && !iequals(w[2], "OFF"))) {
    out.emplace_back(kErrSyntax);
    return;
  }
  SipCall* c = call_with(CallStatus::kInProgress);
  if (!c) muted_ = false;
  if (!c || on == muted_) {
    out.emplace_back(muted_ ? "MUTE ON" : "MUTE OFF");
    return;
  }
  Pending p(Op::kMute);
  p.call = c->number;
  p.want_mute = on;
  act(p, "mute");
}

void Phone::set_user_status(const Words& w, Texts& out) {
  auto status = canonical_user_status(w[2]);
  if (w.size() != 3 || !status) {
    out.emplace_back(kErrUserStatus);
    return;
  }
  user_status_ = *status;
  out.push_back("USERSTATUS " + reported_user_status());
}

// SET AUDIO_OUT name: "" is the system's default; other names are the machine's devices
// that have a baresip device to lead to. baresip has no command for its alert device, so
// the ringer's choice is kept and reaches a baresip started here through its configuration.
void Phone::set_device(const Words& w, Texts& out) {
  Device d = *parse_device(w[1]);
  const std::string_view asked = trim_right(w.rest(2));
  auto name = known_device(d, asked);
  if (!name) {
    note("no sound device '" + std::string(asked) + "' on this machine");
    out.emplace_back(kErrDevice);
    return;
  }
  const DeviceRoutes& routes = d == Device::kAudioIn ? settings_.sources : settings_.players;
  auto route = routes.find(*name);
  if (!route) {
    note("no baresip device for '" + *name + "': give one with " +
         (d == Device::kAudioIn ? "--source" : "--player") + " '" + *name + "=DRIVER,DEVICE'");
    out.emplace_back(kErrDevice);
    return;
  }
  if (d == Device::kRinger || !linked_) {
    devices_[static_cast<size_t>(d)] = *name;
    out.push_back(std::string(device_name(d)) + " " + *name);
    return;
  }
  Pending p(Op::kDevice);
  p.device = d;
  p.value = *name;
  act(p, d == Device::kAudioIn ? "ausrc" : "auplay", *route);
}

void Phone::set_call(const Words& w, Texts& out) {
  auto number = parse_call_id(w[2]);
  if (!number) {
    out.emplace_back(kErrSetCallId);
    return;
  }
  SipCall* c = call(*number);
  if (!c) {
    out.emplace_back(kErrSetUnknownCall);
    return;
  }
  const std::string_view value = w[4];
  if (w.size() != 5) {
    out.emplace_back(kErrSetCallProp);
  } else if (iequals(w[3], "DTMF")) {
    if (!valid_dtmf(value)) {
      out.emplace_back(kErrDtmf);
    } else if (c->status != CallStatus::kInProgress) {
      out.emplace_back(kErrSetCallProp);
    } else {
      Pending p(Op::kDtmf);
      p.call = c->number;
      p.value = std::string(value);
      act(p, "sndcode", p.value);
    }
  } else if (!iequals(w[3], "STATUS")) {
    out.emplace_back(kErrSetCallProp);
  } else if (iequals(value, "INPROGRESS")) {
    // Answers a ringing incoming call, resumes a held one; an outgoing call waits for the far end.
    if (c->status == CallStatus::kInProgress)
      out.push_back(status_text(*c));
    else if (incoming(c->type) && c->status == CallStatus::kRinging)
      answer(*c, false);
    else if (c->status == CallStatus::kLocalHold)
      act(Pending(Op::kResume, c->number), "resume");
    else
      out.emplace_back(kErrCannotResume);
  } else if (iequals(value, "ONHOLD")) {
    if (c->status == CallStatus::kLocalHold)
      out.push_back(status_text(*c));
    else if (c->status == CallStatus::kInProgress)
      act(Pending(Op::kHold, c->number), "hold");
    else
      out.emplace_back(kErrCannotHold);
  } else if (iequals(value, "FINISHED")) {
    if (c->active())
      hang_up(*c, false);
    else
      out.emplace_back(kErrCannotHangUp);
  } else {
    out.emplace_back(kErrSetCallProp);
  }
}

void Phone::search_active_calls(const Words&, Texts& out) {
  out.push_back(call_list(true));
}

void Phone::search_calls(const Words&, Texts& out) {
  out.push_back(call_list(false));
}

// The keypad, as on a desk phone: during a call a digit is a tone to the far end; in
// standby digits make a number that the answer key dials, and the hang-up key clears it.
// The answer key picks up a ringing call first, and the hang-up key ends the call there is.
void Phone::press_key(const std::string& key) {
  if (key.size() == 1 && keypad_text(key)) {
    SipCall* c = call_with(CallStatus::kInProgress);
    if (c && valid_dtmf(key)) {
      Pending p(Op::kDtmf);
      p.call = c->number;
      p.value = key;
      p.quiet = true;
      act(p, "sndcode", key);
    } else if (!c && number_.size() < kMaxNumber) {
      number_ += key;
    }
  } else if (key == "YES") {
    if (SipCall* c = call_with(CallStatus::kRinging, true)) {
      answer(*c, true);
    } else if (!number_.empty()) {
      dial(planned(number_), CallType::kOutgoingPstn);
      number_.clear();
    }
  } else if (key == "NO") {
    number_.clear();
    for (CallStatus s : {CallStatus::kRinging, CallStatus::kInProgress, CallStatus::kRouting,
                         CallStatus::kLocalHold}) {
      if (SipCall* c = call_with(s)) {
        hang_up(*c, true);
        break;
      }
    }
  }
}

std::string Phone::planned(const std::string& number) const {
  std::string uri = settings_.dial_plan;
  for (size_t at = uri.find("{number}"); at != std::string::npos;
       at = uri.find("{number}", at + number.size()))
    uri.replace(at, 8, number);
  return uri;
}

void Phone::answer(SipCall& c, bool quiet) {
  Pending p(Op::kAccept, c.number);
  p.quiet = quiet;
  act(p, "accept");
}

void Phone::hang_up(SipCall& c, bool quiet) {
  Pending p(Op::kHangUp, c.number);
  p.quiet = quiet;
  act(p, "hangup");
}

// A call dialled here is known by its number at once; baresip names it in its first event.
void Phone::dial(const std::string& target, CallType type) {
  SipCall& c = add_call(type, {}, target);
  emit_status(c, CallStatus::kRouting);
  Pending p(Op::kDial, c.number);
  p.quiet = true;
  act(p, "dial", target);
}

// ---- What baresip sends ----

Actions Phone::message(const BaresipMessage& message) {
  out_ = {};
  if (const auto* r = std::get_if<BaresipResponse>(&message))
    on_response(*r);
  else
    on_event(std::get<BaresipEvent>(message));
  forget_old_calls();
  return std::move(out_);
}

void Phone::on_response(const BaresipResponse& r) {
  auto it = pending_.find(r.token);
  if (it == pending_.end()) return;  // not ours, or given up
  Pending p = std::move(it->second);
  pending_.erase(it);
  std::erase(pending_order_, r.token);
  if (p.op == Op::kFind) {
    // Without its call, the command behind would act on whichever call baresip has.
    if (!r.ok || r.data.find("not found") != std::string::npos) {
      auto target = pending_.find(p.for_token);
      if (target != pending_.end() && !target->second.failed) {
        target->second.failed = true;
        fail(target->second, "the call has gone");
      }
    }
    return;
  }
  if (p.failed) return;
  if (!r.ok) {
    fail(p, r.data);
    return;
  }
  SipCall* c = p.call ? call(p.call) : nullptr;
  switch (p.op) {
    case Op::kAccept:
    case Op::kResume:
      settle(p, c, CallStatus::kInProgress);
      break;
    case Op::kHold:
      settle(p, c, CallStatus::kLocalHold);
      break;
    case Op::kHangUp:
      // baresip reports the call closed before it answers; the reply says where it is.
      if (!p.quiet && c) reply(p, status_text(*c));
      break;
    case Op::kDtmf:
      if (!p.quiet) reply(p, "SET CALL " + std::to_string(p.call) + " DTMF " + p.value);
      break;
    case Op::kMute: {
      auto now = mute_result(r.data);
      if (now && *now != p.want_mute && !p.retried && c && c->status == CallStatus::kInProgress) {
        p.retried = true;  // it was the other way already: once more
        act(p, "mute");
        break;
      }
      if (now) muted_ = *now;
      reply(p, muted_ ? "MUTE ON" : "MUTE OFF");
      break;
    }
    case Op::kDial:
      break;  // the call's events follow
    case Op::kDevice:
      if (r.data.find("switch audio") == std::string::npos) {
        fail(p, r.data);
        break;
      }
      devices_[static_cast<size_t>(p.device)] = p.value;
      if (!p.quiet) reply(p, std::string(device_name(p.device)) + " " + p.value);
      break;
    case Op::kFind:
      break;
  }
}

// A call answered or resumed (or held) on a command: the reply names its new status; a key
// that did it had its reply already, so the status goes out as a notification.
void Phone::settle(const Pending& p, SipCall* c, CallStatus status) {
  if (!c) return;
  if (p.quiet) {
    emit_status(*c, status);
    return;
  }
  if (c->active()) c->status = status;
  reply(p, status_text(*c));
}

void Phone::on_event(const BaresipEvent& e) {
  if (e.event_class == "register") {
    if (e.type == "REGISTER_FAIL") note("baresip could not register: " + e.param);
    return;
  }
  if (e.event_class != "call") return;
  SipCall* c = call_for_event(e);
  if (!c) return;
  if (e.type == "CALL_INCOMING") {
    emit_status(*c, CallStatus::kRinging);
  } else if (e.type == "CALL_RINGING" || e.type == "CALL_PROGRESS") {
    if (c->status == CallStatus::kRouting) emit_status(*c, CallStatus::kRinging);
  } else if (e.type == "CALL_ESTABLISHED") {
    emit_status(*c, CallStatus::kInProgress);
  } else if (e.type == "CALL_CLOSED") {
    emit_status(*c, CallStatus::kFinished);
    // Mute lasts while there is a call: when the last one ends it switches off.
    if (muted_ && active_calls().empty()) {
      muted_ = false;
      emit("MUTE OFF");
    }
  }
}

// The call an event is about. A call not known yet is made when the event starts one;
// the first outgoing one takes the place of a call dialled here that has no id yet.
SipCall* Phone::call_for_event(const BaresipEvent& e) {
  if (e.id.empty()) return nullptr;
  for (SipCall& c : calls_)
    if (c.id == e.id) return &c;
  static constexpr std::string_view kStarts[] = {"CALL_INCOMING", "CALL_OUTGOING", "CALL_RINGING",
                                                 "CALL_PROGRESS", "CALL_ESTABLISHED"};
  if (std::find(std::begin(kStarts), std::end(kStarts), e.type) == std::end(kStarts))
    return nullptr;
  const bool incoming = e.direction == "incoming";
  if (!incoming) {
    for (SipCall& c : calls_) {
      if (c.id.empty() && c.active()) {
        c.id = e.id;
        return &c;
      }
    }
  }
  // An incoming call rings, or is in progress, as the event says; an outgoing one is
  // routed first.
  SipCall& c = add_call(type_of(incoming, e.peer), e.id, e.peer);
  if (!incoming) emit_status(c, CallStatus::kRouting);
  return &c;
}

// ---- The control socket ----

Actions Phone::linked() {
  out_ = {};
  linked_ = true;
  emit("USERSTATUS " + reported_user_status());
  // Choices made while baresip was away, or before it restarted, reach it now.
  for (Device d : {Device::kAudioOut, Device::kAudioIn}) {
    const std::string& name = devices_[static_cast<size_t>(d)];
    if (name.empty()) continue;
    Pending p(Op::kDevice);
    p.device = d;
    p.value = name;
    p.quiet = true;
    act(p, d == Device::kAudioIn ? "ausrc" : "auplay", route(d));
  }
  return std::move(out_);
}

Actions Phone::unlinked() {
  out_ = {};
  linked_ = false;
  std::vector<Pending> waiting;
  for (const std::string& token : pending_order_) {
    Pending& p = pending_.at(token);
    if (p.op != Op::kFind && !p.failed) waiting.push_back(p);
  }
  pending_.clear();
  pending_order_.clear();
  for (const Pending& p : waiting) fail(p, "baresip has gone");
  for (SipCall& c : calls_)
    if (c.active()) emit_status(c, CallStatus::kFinished);
  if (muted_) {
    muted_ = false;
    emit("MUTE OFF");
  }
  emit("USERSTATUS OFFLINE");
  return std::move(out_);
}

// ---- Commands to baresip and the replies they wait for ----

void Phone::act(Pending p, const std::string& command, const std::string& params) {
  if (texts_) {  // handling a command: its reply waits for this one
    p.tag = tag_;
    if (!p.quiet) replies_later_ = true;
  }
  if (!linked_) {
    fail(p, "not connected to baresip");
    return;
  }
  // baresip acts on its current call: point it at ours first.
  const SipCall* c = p.call ? call(p.call) : nullptr;
  const bool find_first = c && !c->id.empty();
  const std::string find = find_first ? std::to_string(next_token_++) : std::string();
  const std::string token = std::to_string(next_token_++);
  if (find_first) {
    Pending f(Op::kFind);
    f.for_token = token;
    remember(find, std::move(f));
    out_.commands.push_back({"callfind", c->id, find});
  }
  out_.commands.push_back({command, params, token});
  remember(token, std::move(p));
}

void Phone::remember(const std::string& token, Pending p) {
  pending_.emplace(token, std::move(p));
  pending_order_.push_back(token);
  while (pending_order_.size() > kMaxPending) {
    const std::string oldest = pending_order_.front();
    pending_order_.pop_front();
    Pending given_up = std::move(pending_.at(oldest));
    pending_.erase(oldest);
    if (given_up.op != Op::kFind && !given_up.failed) fail(given_up, "baresip did not answer");
  }
}

// A command that did not work: the reply a client gives when it cannot.
void Phone::fail(const Pending& p, const std::string& why) {
  SipCall* c = p.call ? call(p.call) : nullptr;
  switch (p.op) {
    case Op::kDial:
      note("baresip could not dial: " + why);
      if (c) emit_status(*c, CallStatus::kFailed);
      return;
    case Op::kDevice:
      note("baresip could not switch to " + route(p.device, p.value) + ": " + why);
      if (!p.quiet) reply(p, std::string(kErrDevice));
      return;
    case Op::kMute:
      if (!p.quiet) reply(p, muted_ ? "MUTE ON" : "MUTE OFF");
      return;
    case Op::kAccept:
    case Op::kResume:
      if (!p.quiet) reply(p, std::string(kErrCannotResume));
      break;
    case Op::kHold:
      if (!p.quiet) reply(p, std::string(kErrCannotHold));
      break;
    case Op::kHangUp:
      if (!p.quiet) reply(p, std::string(kErrCannotHangUp));
      break;
    case Op::kDtmf:
      if (!p.quiet) reply(p, std::string(kErrSetCallProp));
      break;
    case Op::kFind:
      return;
  }
  note("baresip could not act on call " + std::to_string(p.call) + ": " + why);
}

void Phone::reply(const Pending& p, std::string text) {
  emit(p.tag.empty() ? std::move(text) : p.tag + " " + text);
}

void Phone::emit(std::string text) {
  (texts_ ? *texts_ : out_.texts).push_back(std::move(text));
}

void Phone::note(std::string line) {
  out_.notes.push_back(std::move(line));
}

// ---- Calls ----

SipCall* Phone::call(uint32_t number) {
  return const_cast<SipCall*>(find_call(number));
}

const SipCall* Phone::find_call(uint32_t number) const {
  for (const SipCall& c : calls_)
    if (c.number == number) return &c;
  return nullptr;
}

SipCall* Phone::call_with(CallStatus status, bool incoming_only) {
  for (SipCall& c : calls_)
    if (c.status == status && (!incoming_only || incoming(c.type))) return &c;
  return nullptr;
}

std::vector<uint32_t> Phone::active_calls() const {
  std::vector<uint32_t> numbers;
  for (const SipCall& c : calls_)
    if (c.active()) numbers.push_back(c.number);
  return numbers;
}

SipCall& Phone::add_call(CallType type, std::string id, std::string peer) {
  SipCall c;
  c.number = next_number_++;
  c.type = type;
  c.id = std::move(id);
  c.peer = std::move(peer);
  calls_.push_back(std::move(c));
  return calls_.back();
}

// A call that has ended stays ended; every other change is told.
void Phone::emit_status(SipCall& c, CallStatus status) {
  if (!c.active() || c.status == status) return;
  c.status = status;
  emit(status_text(c));
}

void Phone::forget_old_calls() {
  size_t ended = static_cast<size_t>(
      std::count_if(calls_.begin(), calls_.end(), [](const SipCall& c) { return !c.active(); }));
  for (auto it = calls_.begin(); ended > kFinishedCallsKept && it != calls_.end();) {
    if (!it->active()) {
      it = calls_.erase(it);
      --ended;
    } else {
      ++it;
    }
  }
}

// "CALLS 25, 56"; "CALLS " with its space when there is none.
std::string Phone::call_list(bool active_only) const {
  std::string text = "CALLS ";
  bool first = true;
  for (const SipCall& c : calls_) {
    if (active_only && !c.active()) continue;
    if (!first) text += ", ";
    text += std::to_string(c.number);
    first = false;
  }
  return text;
}

std::string Phone::status_text(const SipCall& c) const {
  return "CALL " + std::to_string(c.number) + " STATUS " + std::string(call_status_name(c.status));
}

std::string Phone::reported_user_status() const {
  return linked_ ? user_status_ : "OFFLINE";
}

// ---- Sound devices ----

std::optional<std::string> Phone::known_device(Device d, std::string_view name) const {
  if (name.empty()) return std::string();
  const auto& known = d == Device::kAudioIn ? inputs_ : outputs_;
  for (const std::string& k : known)
    if (iequals(k, name)) return k;
  return std::nullopt;
}

std::string Phone::route(Device d) const {
  return route(d, devices_[static_cast<size_t>(d)]);
}

std::string Phone::route(Device d, const std::string& name) const {
  const DeviceRoutes& routes = d == Device::kAudioIn ? settings_.sources : settings_.players;
  return routes.find(name).value_or(std::string());
}

}  // namespace vz::sip
