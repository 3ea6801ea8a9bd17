// A call as skypesim keeps it; the names of its types and statuses are the desktop API's.
#pragma once

#include <cstdint>

#include "call_words.h"

namespace vz::skypesim {

using clientapi::CallStatus;
using clientapi::CallType;
using clientapi::Device;

struct Call {
  uint32_t id = 0;
  CallType type = CallType::kIncomingPstn;
  CallStatus status = CallStatus::kRinging;
  uint32_t duration = 0;  // seconds spent in progress
  bool answered = false;  // has been in progress at least once

  bool incoming() const { return clientapi::incoming(type); }
  bool active() const { return status != CallStatus::kFinished; }
};

}  // namespace vz::skypesim
