// The softphone client behind skypesim: its user status, calls, mute and sound devices, and
// the desktop API it answers. It takes one command text from the attached program, or one
// event at the client's own side (a call arriving, the far end answering or hanging up, a
// second passing), and returns the texts the client sends back, in order. No window, no
// clock: the window side feeds it and delivers what it returns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_words.h"
#include "call.h"

namespace vz::skypesim {

using clientapi::Texts;

// What an event at the client's own side did: the texts to send, or why nothing happened.
struct Outcome {
  Texts texts;
  std::string error;  // empty when the event took place
};

class ClientModel {
 public:
  // The devices SET AUDIO_IN, SET AUDIO_OUT and SET RINGER accept besides "" (the default).
  // A name that repeats an earlier one is known with a number, as the client shows a second
  // device of the same name: "USB Audio Device (2)".
  explicit ClientModel(std::vector<std::string> known_devices = default_devices());
  static std::vector<std::string> default_devices();
  // The devices of a machine with these wave output and input devices: the outputs, then
  // the inputs they do not already name. A name stands as often as it occurs in the
  // direction that has it most, so a device with both sides counts once.
  static std::vector<std::string> machine_devices(const std::vector<std::string>& outs,
                                                  const std::vector<std::string>& ins);

  // One command from the attached program. The first text is the reply, carrying the
  // command's "#id" prefix when it had one; notifications caused by the command follow.
  Texts command(std::string_view text);

  // The client's own side.
  Outcome ring(std::optional<uint32_t> id, CallType type);  // a call comes in or is placed
  Outcome answer(uint32_t id);  // the user picks up, or the far end answers an outgoing call
  Outcome end(uint32_t id);     // either side hangs up
  Outcome set_user_status(std::string_view status);
  Outcome set_mute(bool on);  // the user toggles mute in the client
  Texts tick();               // one second has passed

  // While set, commands are refused (the window answers 0) and not carried out.
  bool refuses_commands = false;
  // While set, discoveries are answered with attach status 2 (refused).
  bool refuses_attach = false;
  // While not empty, a SET of a device whose name begins with this text (letter case
  // ignored) selects another device instead, which the reply and later GETs report: the
  // first known device that does not begin with it, or the system's default.
  std::string reports_other_for;

  const Call* find_call(uint32_t id) const;
  std::vector<uint32_t> active_call_ids() const;
  bool muted() const { return muted_; }
  const std::string& user_status() const { return user_status_; }
  const std::string& device(Device d) const { return devices_[static_cast<size_t>(d)]; }
  const std::vector<std::string>& known_devices() const { return known_devices_; }
  // The machine's devices changed; a device set earlier stays set.
  void set_known_devices(const std::vector<std::string>& names);

 private:
  using Words = clientapi::Words;
  using Entry = clientapi::CommandEntry<ClientModel>;
  static const Entry kCommands[];
  static const Entry kGetCommands[];
  static const Entry kSetCommands[];
  static const Entry kSearchCommands[];

  void on_get(const Words& w, Texts& out);
  void on_set(const Words& w, Texts& out);
  void on_search(const Words& w, Texts& out);
  void on_call(const Words& w, Texts& out);
  void on_focus(const Words& w, Texts& out);
  void on_button(const Words& w, Texts& out);
  void on_hook(const Words& w, Texts& out);
  void on_ping(const Words& w, Texts& out);
  void on_protocol(const Words& w, Texts& out);

  void get_mute(const Words& w, Texts& out);
  void get_user_status(const Words& w, Texts& out);
  void get_device(const Words& w, Texts& out);
  void get_call(const Words& w, Texts& out);
  void set_mute_command(const Words& w, Texts& out);
  void set_user_status_command(const Words& w, Texts& out);
  void set_device(const Words& w, Texts& out);
  void set_call(const Words& w, Texts& out);
  void search_active_calls(const Words& w, Texts& out);
  void search_calls(const Words& w, Texts& out);
  void set_call_status(Call& c, std::string_view status, Texts& out);
  void set_call_dtmf(Call& c, std::string_view code, Texts& out);

  Call* call(uint32_t id);
  // Resolves words[2] of a "GET/SET CALL id ..." command, or adds the error reply.
  Call* call_of(const Words& w, Texts& out, bool setting);
  Call& add_call(uint32_t id, CallType type);
  bool in_progress_call_exists() const;
  // The call goes in progress (others in progress go on hold), with the texts that says.
  void go_in_progress(Call& c, Texts& out);
  void finish(Call& c, Texts& out);
  void forget_old_calls();
  std::string call_list(bool active_only) const;

  std::vector<Call> calls_;  // in order of creation
  uint32_t next_id_ = 1218;
  bool muted_ = false;
  std::string user_status_ = "ONLINE";
  std::array<std::string, 3> devices_;  // "" is the system's default device
  std::vector<std::string> known_devices_;
};

}  // namespace vz::skypesim
