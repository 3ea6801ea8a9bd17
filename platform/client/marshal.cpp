#include "client/marshal.h"

#include <algorithm>
#include <cstring>

namespace vz::client {

namespace {

// Control messages that take a text in lParam.
constexpr UINT kCbAddString = 0x0143, kCbInsertString = 0x014A, kCbFindString = 0x014C,
               kCbSelectString = 0x014D, kCbFindStringExact = 0x0158, kCbGetLbText = 0x0148,
               kLbAddString = 0x0180, kLbInsertString = 0x0181, kLbGetText = 0x0189,
               kLbSelectString = 0x018C, kLbFindString = 0x018F, kLbFindStringExact = 0x01A2,
               kEmReplaceSel = 0x00C2;

// Largest record a device-change message may carry.
constexpr uint32_t kMaxRecord = 64 * 1024;
// Largest text a sender may ask for.
constexpr size_t kMaxOutText = 1 << 20;

}  // namespace

proto::Marshal marshal_kind(UINT msg, WPARAM, LPARAM lParam) {
  if (lParam == 0) return proto::kMarshalNone;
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

std::vector<uint8_t> pack_record(proto::Marshal kind, WPARAM, LPARAM lParam) {
  std::vector<uint8_t> out;
  switch (kind) {
    case proto::kMarshalCopyData: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      uint64_t data = cds->dwData;
      out.resize(8 + cds->cbData);
      std::memcpy(out.data(), &data, 8);
      if (cds->cbData && cds->lpData) std::memcpy(out.data() + 8, cds->lpData, cds->cbData);
      break;
    }
    case proto::kMarshalInText: {
      auto* s = reinterpret_cast<const char*>(lParam);
      out.assign(s, s + std::strlen(s));
      break;
    }
    case proto::kMarshalRecord: {
      uint32_t size = 0;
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

Unpacked::Unpacked(const proto::SentMessage& m)
    : kind_(static_cast<proto::Marshal>(m.marshal)),
      wparam_(static_cast<WPARAM>(m.wparam)),
      lparam_(static_cast<LPARAM>(m.lparam)) {
  switch (kind_) {
    case proto::kMarshalNone:
      break;
    case proto::kMarshalCopyData: {
      if (m.data.size() < 8) {
        ok_ = false;
        break;
      }
      // One extra zero byte past the block, so a text without its NUL still ends.
      buffer_.assign(m.data.begin() + 8, m.data.end());
      buffer_.push_back(0);
      uint64_t data;
      std::memcpy(&data, m.data.data(), 8);
      copy_.dwData = static_cast<ULONG_PTR>(data);
      copy_.cbData = static_cast<DWORD>(m.data.size() - 8);
      copy_.lpData = copy_.cbData ? buffer_.data() : nullptr;
      lparam_ = reinterpret_cast<LPARAM>(&copy_);
      break;
    }
    case proto::kMarshalInText:
      buffer_.assign(m.data.begin(), m.data.end());
      buffer_.push_back(0);
      lparam_ = reinterpret_cast<LPARAM>(buffer_.data());
      break;
    case proto::kMarshalOutText: {
      size_t size = std::min<size_t>(static_cast<size_t>(m.wparam), kMaxOutText);
      buffer_.assign(size + 1, 0);
      wparam_ = size;
      lparam_ = reinterpret_cast<LPARAM>(buffer_.data());
      break;
    }
    case proto::kMarshalOutIndexed:
      // The sender sized its buffer from the text length; give the procedure room for it.
      buffer_.assign(kMaxOutText + 1, 0);
      lparam_ = reinterpret_cast<LPARAM>(buffer_.data());
      break;
    case proto::kMarshalRecord:
      if (m.data.size() < 4) {
        ok_ = false;
        break;
      }
      buffer_.assign(m.data.begin(), m.data.end());
      {
        // The size field must match what arrived.
        uint32_t size = static_cast<uint32_t>(buffer_.size());
        std::memcpy(buffer_.data(), &size, 4);
      }
      lparam_ = reinterpret_cast<LPARAM>(buffer_.data());
      break;
    default:
      ok_ = false;
  }
}

std::vector<uint8_t> Unpacked::output(LRESULT result) const {
  if (kind_ != proto::kMarshalOutText && kind_ != proto::kMarshalOutIndexed) return {};
  if (result < 0) return {};
  size_t n = ::strnlen(reinterpret_cast<const char*>(buffer_.data()), buffer_.size());
  return std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(n));
}

void apply_output(proto::Marshal kind, WPARAM wParam, LPARAM lParam, LRESULT result,
                  const std::vector<uint8_t>& data) {
  char* dst = reinterpret_cast<char*>(lParam);
  if (kind == proto::kMarshalOutText) {
    if (wParam == 0) return;
    size_t n = std::min<size_t>(data.size(), wParam - 1);
    if (n) std::memcpy(dst, data.data(), n);
    dst[n] = 0;
  } else if (kind == proto::kMarshalOutIndexed) {
    // A failed lookup (CB_ERR, LB_ERR) leaves the caller's buffer as it was.
    if (result < 0) return;
    if (!data.empty()) std::memcpy(dst, data.data(), data.size());
    dst[data.size()] = 0;
  }
}

}  // namespace vz::client
