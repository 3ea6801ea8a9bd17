/*
 * Turns call types, call statuses and devices into the API's names and back, and reads call
 * numbers. Each parse function tries every enumerator through its name function with iequals, so
 * the names in the switches are the only spellings accepted in either direction.
 */
#include "call_words.h"

#include <algorithm>
#include <charconv>

#include "text_util.h"

namespace vz::clientapi {

std::string_view call_type_name(CallType type) {
  switch (type) {
    case CallType::kIncomingPstn:
      return "INCOMING_PSTN";
    case CallType::kIncomingP2p:
      return "INCOMING_P2P";
    case CallType::kOutgoingPstn:
      return "OUTGOING_PSTN";
    case CallType::kOutgoingP2p:
      return "OUTGOING_P2P";
  }
  // Reached only for a value outside the enumerators.
  return "UNKNOWN";
}

std::string_view call_status_name(CallStatus status) {
  switch (status) {
    case CallStatus::kUnplaced:
      return "UNPLACED";
    case CallStatus::kRouting:
      return "ROUTING";
    case CallStatus::kRinging:
      return "RINGING";
    case CallStatus::kInProgress:
      return "INPROGRESS";
    case CallStatus::kLocalHold:
      return "LOCALHOLD";
    case CallStatus::kFailed:
      return "FAILED";
    case CallStatus::kFinished:
      return "FINISHED";
  }
  return "UNKNOWN";
}

std::string_view device_name(Device device) {
  switch (device) {
    case Device::kAudioIn:
      return "AUDIO_IN";
    case Device::kAudioOut:
      return "AUDIO_OUT";
    case Device::kRinger:
      return "RINGER";
  }
  // An empty name for a value outside the enumerators, so parse_device never produces such a
  // value.
  return "";
}

bool incoming(CallType type) {
  return type == CallType::kIncomingPstn || type == CallType::kIncomingP2p;
}

std::optional<CallType> parse_call_type(std::string_view text) {
  for (CallType t : {CallType::kIncomingPstn, CallType::kIncomingP2p, CallType::kOutgoingPstn,
                     CallType::kOutgoingP2p}) {
    if (iequals(call_type_name(t), text)) return t;
  }
  return std::nullopt;
}

std::optional<Device> parse_device(std::string_view text) {
  for (Device d : {Device::kAudioIn, Device::kAudioOut, Device::kRinger}) {
    if (iequals(device_name(d), text)) return d;
  }
  return std::nullopt;
}

std::optional<uint32_t> parse_call_id(std::string_view text) {
  // At most 10 characters, so the value always fits in uint64_t.
  if (text.empty() || text.size() > 10) return std::nullopt;
  // Every byte must be a decimal digit, so from_chars reads the whole text; "+5", " 5" and "5x"
  // are refused.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  // Zero and values above 2147483647 are refused: "2147483648" has 10 digits but is one past the
  // limit.
  if (value == 0 || value > 2147483647u) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace vz::clientapi
