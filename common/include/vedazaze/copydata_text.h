// Texts in WM_COPYDATA as the client, the bridge, the panel and the tools pass them:
// dwData 0, the text followed by one NUL, cbData = length + 1.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

namespace vz {

// The text of a received block: its bytes up to the first NUL, never past cbData. A missing
// block, a null lpData or cbData 0 read as "".
inline std::string copydata_text(const COPYDATASTRUCT* block) {
  if (!block || !block->lpData || block->cbData == 0) return {};
  const char* data = static_cast<const char*>(block->lpData);
  const void* nul = std::memchr(data, 0, block->cbData);
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : block->cbData;
  return std::string(data, length);
}

inline std::string copydata_text(LPARAM lParam) {
  return copydata_text(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
}

// A text ready to send. It owns its bytes, so each send has a block of its own that stays
// valid while a nested handler sends another text meanwhile.
class CopyDataText {
 public:
  explicit CopyDataText(std::string_view text) : bytes_(text) {
    bytes_.push_back('\0');
    block_.dwData = 0;
    block_.cbData = static_cast<DWORD>(bytes_.size());
    block_.lpData = bytes_.data();
  }
  CopyDataText(const CopyDataText&) = delete;
  CopyDataText& operator=(const CopyDataText&) = delete;

  const COPYDATASTRUCT& block() const { return block_; }
  LPARAM lparam() { return reinterpret_cast<LPARAM>(&block_); }

 private:
  std::string bytes_;
  COPYDATASTRUCT block_{};
};

}  // namespace vz
