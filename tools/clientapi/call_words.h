// The names the desktop API gives call types, call statuses and sound devices, and the
// call numbers it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vz::clientapi {

enum class CallType { kIncomingPstn, kIncomingP2p, kOutgoingPstn, kOutgoingP2p };
enum class CallStatus {
  kUnplaced,
  kRouting,
  kRinging,
  kInProgress,
  kLocalHold,
  kFailed,
  kFinished
};
enum class Device { kAudioIn, kAudioOut, kRinger };

std::string_view call_type_name(CallType type);
std::string_view call_status_name(CallStatus status);
std::string_view device_name(Device device);
bool incoming(CallType type);
// "INCOMING_PSTN" and the like, letter case ignored.
std::optional<CallType> parse_call_type(std::string_view text);
// "AUDIO_IN", "AUDIO_OUT", "RINGER", letter case ignored.
std::optional<Device> parse_device(std::string_view text);
// A call number as the client writes it: 1 to 2147483647 in decimal digits, nothing else.
std::optional<uint32_t> parse_call_id(std::string_view text);

}  // namespace vz::clientapi
