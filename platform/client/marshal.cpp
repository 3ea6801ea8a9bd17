/*
 * Decides from a message number alone how the record behind its lParam travels to another thread,
 * and moves it there and back. On the sending side, marshal_kind picks the kind and pack_record
 * turns the pointed-at record into bytes. On the receiving side, Unpacked rebuilds that record in
 * local memory and hands the window procedure a pointer into itself. For CB_GETLBTEXT-style
 * messages, size_for_item must size the buffer before the procedure runs. Afterwards, output
 * collects the text the procedure wrote, and the sender's apply_output copies it into the caller's
 * buffer, bounded by the room the caller has.
 */
#include "client/marshal.h"

#include <algorithm>
#include <cstring>

#include "dbt.h"

namespace vz::client {

namespace {

// Control messages that take a text in lParam.
constexpr UINT kCbAddString = 0x0143, kCbInsertString = 0x014A, kCbFindString = 0x014C,
               kCbSelectString = 0x014D, kCbFindStringExact = 0x0158, kCbGetLbText = 0x0148,
               kCbGetLbTextLen = 0x0149, kLbAddString = 0x0180, kLbInsertString = 0x0181,
               kLbGetText = 0x0189, kLbGetTextLen = 0x018A, kLbSelectString = 0x018C,
               kLbFindString = 0x018F, kLbFindStringExact = 0x01A2, kEmReplaceSel = 0x00C2;

// Largest record a device-change message may carry.
constexpr uint32_t kMaxRecord = 64 * 1024;
// The smallest one: the header every device-change record starts with.
constexpr size_t kMinRecord = sizeof(DEV_BROADCAST_HDR);
// A copy-data record starts with dwData.
constexpr size_t kCopyDataHead = 8;
// Largest text a sender may ask for.
constexpr size_t kMaxOutText = 1 << 20;
// Zero bytes kept past a rebuilt record, so a text at its end that lacks its NUL
// (narrow or wide) still ends.
constexpr size_t kZeroTail = 2;

}  // namespace

// Only the number is consulted. The receiver calls this too, so the way a record is rebuilt never
// depends on anything the sender claims.
proto::Marshal record_kind(UINT msg) {
  switch (msg) {
    case WM_COPYDATA:
      return proto::kMarshalCopyData;
    case WM_SETTEXT:
    case kCbAddString:
    case kCbInsertString:
    case kCbFindString:
    case kCbSelectString:
    case kCbFindStringExact:
    case kLbAddString:
    case kLbInsertString:
    case kLbSelectString:
    case kLbFindString:
    case kLbFindStringExact:
    case kEmReplaceSel:
      return proto::kMarshalInText;
    case WM_GETTEXT:
      return proto::kMarshalOutText;
    case kCbGetLbText:
    case kLbGetText:
      return proto::kMarshalOutIndexed;
    case WM_DEVICECHANGE:
      return proto::kMarshalRecord;
  }
  return proto::kMarshalNone;
}

// A null lParam carries nothing, so pack_record is never asked to read through a null pointer.
proto::Marshal marshal_kind(UINT msg, WPARAM, LPARAM lParam) {
  return lParam == 0 ? proto::kMarshalNone : record_kind(msg);
}

// For example, kCbGetLbText gives kCbGetLbTextLen, and WM_GETTEXT gives 0 because its size travels
// in wParam.
UINT length_message_for(UINT msg) {
  if (msg == kCbGetLbText) return kCbGetLbTextLen;
  if (msg == kLbGetText) return kLbGetTextLen;
  return 0;
}

bool is_length_message(UINT msg) {
  return msg == kCbGetLbTextLen || msg == kLbGetTextLen;
}

// Copy-data becomes an 8-byte dwData head and then cbData bytes, so cbData 5 gives 13 bytes.
// In-text is the narrow text without its NUL. A device-change record is as many bytes as its
// leading size field says, at most kMaxRecord.
std::vector<uint8_t> pack_record(proto::Marshal kind, WPARAM, LPARAM lParam) {
  std::vector<uint8_t> out;
  switch (kind) {
    case proto::kMarshalCopyData: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      uint64_t data = cds->dwData;
      out.resize(kCopyDataHead + cds->cbData);
      std::memcpy(out.data(), &data, kCopyDataHead);
      // With no data pointer, the payload stays as the zeros resize put there.
      if (cds->cbData && cds->lpData)
        std::memcpy(out.data() + kCopyDataHead, cds->lpData, cds->cbData);
      break;
    }
    case proto::kMarshalInText: {
      auto* s = reinterpret_cast<const char*>(lParam);
      out.assign(s, s + std::strlen(s));
      break;
    }
    case proto::kMarshalRecord: {
      uint32_t size = 0;
      // The first 4 bytes of a device-change record hold its size.
      std::memcpy(&size, reinterpret_cast<const void*>(lParam), 4);
      size = std::min(size, kMaxRecord);
      auto* p = reinterpret_cast<const uint8_t*>(lParam);
      out.assign(p, p + size);
      break;
    }
    default:
      break;
  }
  return out;
}

// The kind comes from the message number, and only below WM_USER; any higher number travels as
// plain wParam and lParam. Pointers handed out point into this object, so they are valid only
// while it lives where it was built.
Unpacked::Unpacked(const proto::SentMessage& m)
    : kind_(m.msg < WM_USER ? record_kind(m.msg) : proto::kMarshalNone),
      wparam_(static_cast<WPARAM>(m.wparam)),
      lparam_(static_cast<LPARAM>(m.lparam)) {
  switch (kind_) {
    case proto::kMarshalNone:
      break;
    case proto::kMarshalCopyData: {
      // A copy-data record without its 8-byte head cannot be rebuilt, so the message is refused.
      if (m.data.size() < kCopyDataHead) {
        ok_ = false;
        break;
      }
      buffer_.assign(m.data.begin() + kCopyDataHead, m.data.end());
      // cbData below counts only the received payload; the zero tail lies past it.
      buffer_.resize(buffer_.size() + kZeroTail, 0);
      uint64_t data;
      std::memcpy(&data, m.data.data(), kCopyDataHead);
      copy_.dwData = static_cast<ULONG_PTR>(data);
      copy_.cbData = static_cast<DWORD>(m.data.size() - kCopyDataHead);
      // lParam now points at copy_ inside this object rather than at the sender's address.
      copy_.lpData = copy_.cbData ? buffer_.data() : nullptr;
      lparam_ = reinterpret_cast<LPARAM>(&copy_);
      break;
    }
    case proto::kMarshalInText:
      // A text sent as a null pointer arrives as an empty one.
      buffer_.assign(m.data.begin(), m.data.end());
      // Empty data still yields a valid empty text.
      buffer_.push_back(0);
      lparam_ = reinterpret_cast<LPARAM>(buffer_.data());
      break;
    case proto::kMarshalOutText: {
      // The caller's buffer size is capped at 1 MiB. A wParam of 3000000 gives size 1048576, a
      // zeroed buffer of 1048577 bytes, and the procedure sees wParam 1048576.
      size_t size = std::min<size_t>(static_cast<size_t>(m.wparam), kMaxOutText);
      buffer_.assign(size + 1, 0);
      wparam_ = size;
      lparam_ = reinterpret_cast<LPARAM>(buffer_.data());
      break;
    }
    // It stays 0 until size_for_item gives the procedure a buffer.
    case proto::kMarshalOutIndexed:
      // Sized by size_for_item before the procedure runs.
      lparam_ = 0;
      break;
    case proto::kMarshalRecord:
      // Some notices carry no record (lParam 0); one that does has at least a header.
      if (m.data.empty()) {
        lparam_ = 0;
        break;
      }
      // For example, a 100-byte record passes, while 4 bytes (under the header) or more than 64
      // KiB is refused.
      if (m.data.size() < kMinRecord || m.data.size() > kMaxRecord) {
        ok_ = false;
        break;
      }
      buffer_.assign(m.data.begin(), m.data.end());
      {
        // The size field must match what arrived.
        uint32_t size = static_cast<uint32_t>(buffer_.size());
        // The procedure trusts the size field, so it is overwritten: 100 bytes that arrived saying
        // 9999 now say 100.
        std::memcpy(buffer_.data(), &size, 4);
      }
      buffer_.resize(buffer_.size() + kZeroTail, 0);
      lparam_ = reinterpret_cast<LPARAM>(buffer_.data());
      break;
    default:
      ok_ = false;
  }
}

// A length of 12 gives 13 zeroed bytes, so the text and its NUL fit. A negative length (an error
// result) or one over 1 MiB refuses the item.
bool Unpacked::size_for_item(LRESULT length) {
  if (length < 0 || static_cast<size_t>(length) > kMaxOutText) return false;
  buffer_.assign(static_cast<size_t>(length) + 1, 0);
  lparam_ = reinterpret_cast<LPARAM>(buffer_.data());
  return true;
}

// Only the text up to the first NUL is returned, never past the buffer. A negative result means
// the procedure failed and sends nothing back.
std::vector<uint8_t> Unpacked::output(LRESULT result) const {
  if (kind_ != proto::kMarshalOutText && kind_ != proto::kMarshalOutIndexed) return {};
  if (result < 0 || buffer_.empty()) return {};
  size_t n = ::strnlen(reinterpret_cast<const char*>(buffer_.data()), buffer_.size());
  return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(n));
}

// For WM_GETTEXT with wParam 10 and 20 bytes returned, room becomes 9: nine bytes are copied,
// dst[9] is set to 0, and the result becomes min(20, 9) = 9. For an indexed item, room is the
// length learned earlier.
LRESULT apply_output(proto::Marshal kind, WPARAM wParam, LPARAM lParam, LRESULT result,
                     const std::vector<uint8_t>& data, size_t room) {
  if (kind != proto::kMarshalOutText && kind != proto::kMarshalOutIndexed) return result;
  // A failed lookup (CB_ERR, LB_ERR) leaves the caller's buffer as it was.
  if (result < 0) return result;
  if (kind == proto::kMarshalOutText) {
    // With a zero-sized buffer there is no room even for the NUL, so nothing is written.
    if (wParam == 0) return 0;
    room = std::min<size_t>(room, wParam - 1);
  }
  char* dst = reinterpret_cast<char*>(lParam);
  size_t n = std::min(data.size(), room);
  if (n) std::memcpy(dst, data.data(), n);
  // The NUL is written even when nothing is copied.
  dst[n] = 0;
  return std::min(result, static_cast<LRESULT>(n));
}

}  // namespace vz::client
