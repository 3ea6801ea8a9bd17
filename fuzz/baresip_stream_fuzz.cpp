// What baresip sends, as the control socket's thread reads it: the input is the byte
// stream, cut into reads at each 0xFF byte (dropped). Every netstring that comes out is read
// as JSON and, when it is a response or an event, given to the client, which a few commands
// from the attached program keep busy in between. Nothing may crash, and the reader must
// never hand out a payload over its bound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baresip_link.h"
#include "baresip_messages.h"
#include "netstring.h"
#include "phone.h"

namespace {

vz::sip::PhoneSettings settings() {
  vz::sip::PhoneSettings s;
  s.dial_plan = "sip:{number}@pbx";
  s.players.add({"", "aubridge,nil"});
  s.players.add({"USB Audio Device", "aubridge,usb"});
  s.sources.add({"", "ausine,440"});
  return s;
}

// Commands the bridge and the panel send, in turn with what baresip says.
constexpr const char* kCommands[] = {
    "SEARCH ACTIVECALLS",
    "SET CALL 1 STATUS INPROGRESS",
    "SET CALL 1 DTMF 5",
    "SET MUTE ON",
    "BTN_RELEASED 7",
    "BTN_RELEASED yes",
    "SET AUDIO_OUT USB Audio Device",
    "HOOK ON",
    "BTN_RELEASED no",
    "SET CALL 2 STATUS ONHOLD",
    "SET MUTE OFF",
    "GET CALL 1 TYPE",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vz::sip::Phone phone(settings());
  phone.set_devices({"USB Audio Device"}, {"USB Audio Device"});
  phone.linked();
  vz::sip::NetstringReader reader(vz::sip::BaresipLink::kMaxPayload);
  const std::string stream(reinterpret_cast<const char*>(data), size);
  size_t turn = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = stream.find('\xFF', start);
    reader.feed(
        std::string_view(stream).substr(start, end == std::string::npos ? end : end - start));
    while (auto payload = reader.next()) {
      if (payload->size() > vz::sip::BaresipLink::kMaxPayload) std::abort();
      std::string why;
      if (auto message = vz::sip::parse_message(*payload, why)) phone.message(*message);
      phone.command(kCommands[turn++ % std::size(kCommands)]);
    }
    if (end == std::string::npos || reader.failed()) break;
    start = end + 1;
  }
  phone.unlinked();
  return 0;
}
