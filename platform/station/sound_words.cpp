/*
 * Turns SoundEvents and devices into the short phrases the station log and monitors print. Each
 * event kind maps to one phrase built from the event's side, state, role or control. Level and
 * mute phrases read the device as the model holds it at the time of the call, and an unknown kind
 * falls back to its number.
 */
#include "station/sound_words.h"

#include <cstdio>

#include "station/station_log.h"

namespace vz::station {

namespace {

const char* side_word(uint8_t flow) {
  // Any flow other than render or capture, such as that of a control with no side, reads as
  // "mixer".
  return flow == proto::kRender ? "playback" : flow == proto::kCapture ? "recording" : "mixer";
}

const char* state_word(uint32_t state) {
  switch (state) {
    case proto::kStateActive:
      return "active";
    case proto::kStateDisabled:
      return "disabled";
    case proto::kStateNotPresent:
      return "notpresent";
    case proto::kStateUnplugged:
      return "unplugged";
  }
  return "unknown";
}

const char* role_word(uint8_t role) {
  static const char* const kRoleWords[] = {"console", "multimedia", "communications"};
  // Roles 0 to 2 index the table; any other value reads as "unknown".
  return role < 3 ? kRoleWords[role] : "unknown";
}

std::string levels(const proto::SoundSide& side) {
  std::string out;
  for (double level : side.level_db) {
    char text[32];
    // Channels are joined by "/" with two decimals: -12 and -6.5 give "-12.00/-6.50 dB". A side
    // with no channels gives " dB".
    std::snprintf(text, sizeof text, "%s%.2f", out.empty() ? "" : "/", level);
    out += text;
  }
  return out + " dB";
}

}  // namespace

std::string sound_change_words(const proto::SoundEvent& e, const proto::SoundDevice* device) {
  const std::string side = side_word(e.flow);
  switch (e.kind) {
    case proto::kLevelChanged:
      // The level comes from the device, not the event, so with no device it shows "?".
      return side + " level " + (device ? levels(device->side(e.flow)) : "?");
    case proto::kMuteChanged:
      return side + (device && device->side(e.flow).muted ? " muted" : " unmuted");
    case proto::kControlChanged:
      return "control " + std::to_string(e.control) + " changed";
    case proto::kEndpointAdded:
      return side + " endpoint added " + e.endpoint_id;
    case proto::kEndpointRemoved:
      return side + " endpoint removed " + e.endpoint_id;
    case proto::kStateChanged:
      return side + " state " + state_word(e.state);
    case proto::kDefaultChanged:
      // An empty endpoint id marks a role that settle_defaults could give to nobody.
      return side + (e.endpoint_id.empty() ? " has no default for " : " default for ") +
             role_word(e.role);
    case proto::kNameChanged:
      return side + " endpoint renamed";
  }
  return "change " + std::to_string(e.kind);
}

std::string sound_device_words(uint32_t device, const std::string& name) {
  // Passing the name through escape_controls keeps it on one log line.
  return "sound device " + std::to_string(device) + " \"" + escape_controls(name) + "\"";
}

}  // namespace vz::station
