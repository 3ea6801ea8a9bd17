// A call as the client keeps it, and the names the desktop API gives its types, statuses
// and sound devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vz::skypesim {

enum class CallType { kIncomingPstn, kIncomingP2p, kOutgoingPstn, kOutgoingP2p };
enum class CallStatus { kUnplaced, kRouting, kRinging, kInProgress, kLocalHold, kFinished };
enum class Device { kAudioIn, kAudioOut, kRinger };

std::string_view call_type_name(CallType type);
std::string_view call_status_name(CallStatus status);
std::string_view device_name(Device device);
// "INCOMING_PSTN" and the like, letter case ignored.
std::optional<CallType> parse_call_type(std::string_view text);
// A call number as the client writes it: 1 to 2147483647 in decimal digits, nothing else.
std::optional<uint32_t> parse_call_id(std::string_view text);

struct Call {
  uint32_t id = 0;
  CallType type = CallType::kIncomingPstn;
  CallStatus status = CallStatus::kRinging;
  uint32_t duration = 0;  // seconds spent in progress
  bool answered = false;  // has been in progress at least once

  bool incoming() const;
  bool active() const { return status != CallStatus::kFinished; }
};

}  // namespace vz::skypesim
