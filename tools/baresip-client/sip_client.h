// The Phone behind the client's API window: commands from the attached program go to
// it, what it answers goes back, and what it asks of baresip goes out on the link; the
// link's news (connected, gone, a payload) reaches it on the window's thread.
#pragma once

#include <windows.h>

#include <functional>

#include "api_window.h"
#include "baresip_link.h"
#include "phone.h"

namespace vz::sip {

class SipClient : public clientapi::ApiClient {
 public:
  // audio_changed, when given, hears every change of the devices baresip should open.
  SipClient(Phone& phone, std::function<void()> audio_changed = {});

  bool create();
  clientapi::ApiWindow& window() { return window_; }
  // The link to carry commands on; set before the message loop runs.
  void set_link(BaresipLink* link) { link_ = link; }
  // From the link's thread: news waits to be taken.
  void wake();
  // From any thread: end the message loop.
  void post_quit();

  Texts command(std::string_view text) override;
  bool message(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void take_news();
  void carry_out(Actions actions);
  void read_devices();

  Phone& phone_;
  std::function<void()> audio_changed_;
  clientapi::ApiWindow window_;
  BaresipLink* link_ = nullptr;
  UINT msg_device_change_ = 0;
  bool told_unreadable_ = false;  // one line per connection for payloads that make no sense
};

}  // namespace vz::sip
