// The softphone client made of baresip: it answers the desktop API's commands from its
// own state (calls, mute, user status, sound devices) and turns those that act into
// commands for baresip; baresip's responses and events become the client's replies and
// notifications. No window, no socket, no clock: the window side feeds it and carries
// out what it returns.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_words.h"
#include "baresip_messages.h"
#include "call_words.h"
#include "device_routes.h"

namespace vz::sip {

using clientapi::CallStatus;
using clientapi::CallType;
using clientapi::Device;
using clientapi::Texts;

struct PhoneSettings {
  // What the keypad's number becomes: "{number}" is replaced by it ("sip:{number}@example.org").
  // With "{number}" alone baresip completes it with its account's domain.
  std::string dial_plan = "{number}";
  DeviceRoutes players;  // for AUDIO_OUT and RINGER
  DeviceRoutes sources;  // for AUDIO_IN
};

// What one input made the client do, in order.
struct Actions {
  Texts texts;                           // to the attached program
  std::vector<BaresipCommand> commands;  // to baresip
  std::vector<std::string> notes;        // one line each for the operator
};

struct SipCall {
  uint32_t number = 0;  // the call's number in the desktop API
  std::string id;       // baresip's; empty until the first event of a call dialled here
  CallType type = CallType::kIncomingP2p;
  CallStatus status = CallStatus::kUnplaced;
  std::string peer;  // the far end's address

  bool active() const { return status != CallStatus::kFinished && status != CallStatus::kFailed; }
};

class Phone {
 public:
  explicit Phone(PhoneSettings settings);

  // One command from the attached program.
  Actions command(std::string_view text);
  // What baresip sent.
  Actions message(const BaresipMessage& message);
  // The control socket is open / has gone: calls cannot outlive baresip's end of it.
  Actions linked();
  Actions unlinked();
  // The machine's wave output and input devices by name.
  void set_devices(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

  const SipCall* find_call(uint32_t number) const;
  std::vector<uint32_t> active_calls() const;
  bool muted() const { return muted_; }
  bool is_linked() const { return linked_; }
  const std::string& number() const { return number_; }
  // The device chosen for a setting ("" the default) and the baresip device it leads to.
  const std::string& device(Device d) const { return devices_[static_cast<size_t>(d)]; }
  std::string route(Device d) const;

 private:
  using Words = clientapi::Words;
  using Entry = clientapi::CommandEntry<Phone>;
  static const Entry kCommands[];
  static const Entry kGetCommands[];
  static const Entry kSetCommands[];
  static const Entry kSearchCommands[];

  // A command sent to baresip whose response decides the reply.
  enum class Op { kFind, kAccept, kResume, kHold, kHangUp, kDtmf, kMute, kDial, kDevice };
  struct Pending {
    explicit Pending(Op o, uint32_t c = 0) : op(o), call(c) {}
    Op op;
    std::string tag;    // the command's "#id", put back in front of the reply
    uint32_t call = 0;  // the call acted on
    std::string value;  // the DTMF code, the device's name
    Device device = Device::kAudioOut;
    bool want_mute = false;
    bool retried = false;   // a mute toggle that came out the wrong way is tried once more
    bool quiet = false;     // a key did it, whose reply has gone: no reply, a notification
    std::string for_token;  // kFind: the command it makes way for
    bool failed = false;    // its call was not found: the response is not used
  };

  void on_get(const Words& w, Texts& out);
  void on_set(const Words& w, Texts& out);
  void on_search(const Words& w, Texts& out);
  void on_call(const Words& w, Texts& out);
  void on_focus(const Words& w, Texts& out);
  void on_button(const Words& w, Texts& out);
  void on_hook(const Words& w, Texts& out);
  void on_ping(const Words& w, Texts& out);
  void on_protocol(const Words& w, Texts& out);
  void on_name(const Words& w, Texts& out);

  void get_mute(const Words& w, Texts& out);
  void get_user_status(const Words& w, Texts& out);
  void get_device(const Words& w, Texts& out);
  void get_call(const Words& w, Texts& out);
  void set_mute(const Words& w, Texts& out);
  void set_user_status(const Words& w, Texts& out);
  void set_device(const Words& w, Texts& out);
  void set_call(const Words& w, Texts& out);
  void search_active_calls(const Words& w, Texts& out);
  void search_calls(const Words& w, Texts& out);

  void on_response(const BaresipResponse& r);
  void settle(const Pending& p, SipCall* c, CallStatus status);
  void on_event(const BaresipEvent& e);
  SipCall* call_for_event(const BaresipEvent& e);

  // Sends a command whose response decides the reply; with a call, baresip is first
  // pointed at it.
  void act(Pending p, const std::string& command, const std::string& params = {});
  void remember(const std::string& token, Pending p);
  void fail(const Pending& p, const std::string& why);
  void reply(const Pending& p, std::string text);
  void emit(std::string text);
  void note(std::string line);

  void press_key(const std::string& key);
  std::string planned(const std::string& number) const;
  void answer(SipCall& c, bool quiet);
  void hang_up(SipCall& c, bool quiet);
  void dial(const std::string& target, CallType type);
  SipCall* call(uint32_t number);
  SipCall* call_with(CallStatus status, bool incoming_only = false);
  SipCall& add_call(CallType type, std::string id, std::string peer);
  void emit_status(SipCall& c, CallStatus status);
  void forget_old_calls();
  std::string call_list(bool active_only) const;
  std::string status_text(const SipCall& c) const;
  std::string reported_user_status() const;
  std::optional<std::string> known_device(Device d, std::string_view name) const;
  std::string route(Device d, const std::string& name) const;

  PhoneSettings settings_;
  std::vector<SipCall> calls_;  // in order of creation
  uint32_t next_number_ = 1;
  bool linked_ = false;
  bool muted_ = false;
  std::string user_status_ = "ONLINE";
  std::string number_;  // digits typed on the keypad in standby
  std::string devices_[3];
  std::vector<std::string> outputs_, inputs_;
  std::map<std::string, Pending> pending_;  // by token
  std::deque<std::string> pending_order_;   // tokens, oldest first
  uint64_t next_token_ = 1;
  Actions out_;                 // what the input being handled makes the client do
  std::string tag_;             // the "#id" of the command being handled
  Texts* texts_ = nullptr;      // its replies, while a command is handled
  bool replies_later_ = false;  // its reply waits for baresip
};

}  // namespace vz::sip
