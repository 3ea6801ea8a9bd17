// Messages whose lParam points at a record: what travels with them to another
// thread, how the receiver rebuilds the record, and what comes back. How a record
// travels follows from the message number alone; the receiver takes no sender's word
// for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "winuser.h"

namespace vz::client {

// How the lParam of msg is carried between threads; kMarshalNone for plain numbers.
proto::Marshal record_kind(UINT msg);
// The same for one message as a sender gives it: a null lParam carries nothing.
proto::Marshal marshal_kind(UINT msg, WPARAM wParam, LPARAM lParam);

// For a message that copies an item's text into the caller's buffer (CB_GETLBTEXT),
// the message that tells the text's length (CB_GETLBTEXTLEN); 0 for any other.
UINT length_message_for(UINT msg);
// Whether msg tells an item's text length (CB_GETLBTEXTLEN, LB_GETTEXTLEN).
bool is_length_message(UINT msg);

// Sender side: the bytes that carry the record.
std::vector<uint8_t> pack_record(proto::Marshal kind, WPARAM wParam, LPARAM lParam);

// Receiver side: the record rebuilt in this process, valid while it lives. A record
// that is missing or too short for its message is not ok, and the message is refused.
class Unpacked {
 public:
  explicit Unpacked(const proto::SentMessage& m);
  bool ok() const { return ok_; }
  proto::Marshal kind() const { return kind_; }
  // An item's text is written into a buffer sized by the length the window's own
  // procedure gives for it; false when that is no length or too long.
  bool size_for_item(LRESULT length);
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

// Sender side: copies the receiver's output into the caller's buffer, never more than
// room characters and a NUL (for WM_GETTEXT the buffer's size, wParam, bounds it too).
// Returns the result the caller sees: at most the length actually copied.
LRESULT apply_output(proto::Marshal kind, WPARAM wParam, LPARAM lParam, LRESULT result,
                     const std::vector<uint8_t>& data, size_t room);

}  // namespace vz::client
