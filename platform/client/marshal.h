// Messages whose lParam points at a record: what travels with them to another
// thread, how the receiver rebuilds the record, and what comes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "winuser.h"

namespace vz::client {

// How a message's lParam is carried; kMarshalNone for plain numbers.
proto::Marshal marshal_kind(UINT msg, WPARAM wParam, LPARAM lParam);

// Sender side: the bytes that carry the record.
std::vector<uint8_t> pack_record(proto::Marshal kind, WPARAM wParam, LPARAM lParam);

// Receiver side: the record rebuilt in this process, valid while it lives.
class Unpacked {
 public:
  Unpacked(const proto::SentMessage& m);
  bool ok() const { return ok_; }
  WPARAM wparam() const { return wparam_; }
  LPARAM lparam() const { return lparam_; }
  // Output for the sender (text written by the procedure), given its result.
  std::vector<uint8_t> output(LRESULT result) const;

 private:
  proto::Marshal kind_;
  bool ok_ = true;
  WPARAM wparam_;
  LPARAM lparam_;
  COPYDATASTRUCT copy_{};
  std::vector<uint8_t> buffer_;
};

// Sender side: copies the receiver's output into the caller's buffer.
void apply_output(proto::Marshal kind, WPARAM wParam, LPARAM lParam, LRESULT result,
                  const std::vector<uint8_t>& data);

}  // namespace vz::client
