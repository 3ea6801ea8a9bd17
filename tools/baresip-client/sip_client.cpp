/*
 * SipClient joins a Phone to a window and the baresip link. Commands from the attached program go
 * through Phone::command, and their replies go back to the caller. wake() posts a message whose
 * handler drains the link's news into the Phone. Every Actions result passes through carry_out. A
 * device-change broadcast makes the phone re-read the machine's wave devices. create() must
 * succeed first, since wake and post_quit post to its window.
 */
#include "sip_client.h"

#include <cstdio>

#include "protocol/text.h"
#include "station_devices.h"

namespace vz::sip {

namespace {

constexpr UINT WM_LINK_NEWS = clientapi::kFirstClientMessage;
constexpr UINT WM_END = clientapi::kFirstClientMessage + 1;

// The events a call's course is made of, shown as they arrive.
bool shown(const BaresipEvent& e) {
  // Only call events are printed, minus RTCP, SDP and RTP-established ones, so the log shows a
  // call's course.
  return e.event_class == "call" && e.type != "CALL_RTCP" && e.type != "CALL_LOCAL_SDP" &&
         e.type != "CALL_REMOTE_SDP" && e.type != "CALL_RTPESTAB";
}

void print_line(const std::string& line) {
  std::printf("%s\n", vz::escape_controls(line).c_str());
  std::fflush(stdout);
}

}  // namespace

SipClient::SipClient(Phone& phone, std::function<void()> audio_changed)
    : phone_(phone),
      audio_changed_(std::move(audio_changed)),
      window_("baresip-client", "vzBaresipClientApi", *this) {}

bool SipClient::create() {
  if (!window_.create()) return false;
  msg_device_change_ = RegisterWindowMessageA("winmm_devicechange");
  read_devices();
  return true;
}

void SipClient::wake() {
  PostMessageA(window_.hwnd(), WM_LINK_NEWS, 0, 0);
}

void SipClient::post_quit() {
  PostMessageA(window_.hwnd(), WM_END, 0, 0);
}

Texts SipClient::command(std::string_view text) {
  Actions actions = phone_.command(text);
  // The replies are taken out so that carry_out's window_.send gets none of them; the caller
  // returns them itself.
  Texts replies = std::move(actions.texts);
  actions.texts.clear();
  carry_out(std::move(actions));
  return replies;
}

bool SipClient::message(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  result = 0;
  // RegisterWindowMessageA gives 0 on failure, and 0 must not match any message.
  if (msg == msg_device_change_ && msg != 0) {
    read_devices();
    result = 1;
    return true;
  }
  switch (msg) {
    case WM_LINK_NEWS:
      take_news();
      return true;
    case WM_END:
      window_.quit();
      return true;
    default:
      return false;
  }
}

void SipClient::take_news() {
  // Without a link there is no news to drain.
  if (!link_) return;
  for (LinkNews& news : link_->take()) {
    switch (news.kind) {
      case LinkNews::kUp:
        // A new link warns once more about the first unreadable payload.
        told_unreadable_ = false;
        carry_out(phone_.linked());
        break;
      case LinkNews::kDown:
        carry_out(phone_.unlinked());
        break;
      case LinkNews::kNote:
        window_.say(news.text);
        break;
      case LinkNews::kPayload: {
        std::string why;
        auto message = parse_message(news.text, why);
        if (!message) {
          // Only the first unreadable payload since the link came up is warned about.
          if (!told_unreadable_) window_.warn("baresip sent something unreadable (" + why + ")");
          told_unreadable_ = true;
          break;
        }
        if (const auto* e = std::get_if<BaresipEvent>(&*message); e && shown(*e))
          print_line("<= " + e->type + (e->param.empty() ? "" : " " + e->param));
        carry_out(phone_.message(*message));
        break;
      }
    }
  }
}

// Commands go to baresip (first, and in one write), texts to the attached program, notes
// to the operator.
void SipClient::carry_out(Actions actions) {
  // All commands from one input go to baresip in one send, before any texts reach the program.
  if (!actions.commands.empty()) {
    std::vector<std::string> jsons;
    for (const BaresipCommand& c : actions.commands) jsons.push_back(encode(c));
    if (link_) link_->send(jsons);
  }
  for (const BaresipCommand& c : actions.commands)
    print_line("=> " + c.command + (c.params.empty() ? "" : " " + c.params));
  for (const std::string& line : actions.notes) window_.warn(line);
  window_.send(actions.texts);
  // Called after every input that is carried out, whether or not audio changed.
  if (audio_changed_) audio_changed_();
}

void SipClient::read_devices() {
  auto wave = clientapi::station_wave_devices();
  phone_.set_devices(wave.outputs, wave.inputs);
}

}  // namespace vz::sip
