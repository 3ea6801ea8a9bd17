/*
 * Moves text into and out of WM_COPYDATA blocks, and escapes control bytes so the text prints as
 * one line.
 */
#include "copydata.h"

#include <cstdio>
#include <cstring>

namespace vz::clientapi {

std::string block_text(const COPYDATASTRUCT* block) {
  if (!block || !block->lpData || block->cbData == 0) return {};
  const char* data = static_cast<const char*>(block->lpData);
  const void* nul = std::memchr(data, 0, block->cbData);
  // Text stops before the first NUL, "AB\0C" giving "AB"; without a NUL all cbData bytes count.
  size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : block->cbData;
  return std::string(data, length);
}

COPYDATASTRUCT text_block(std::string_view text, std::string& storage) {
  storage.assign(text);
  // The NUL is counted in cbData, so "PING" goes out as 5 bytes.
  storage.push_back('\0');
  COPYDATASTRUCT block{};
  block.dwData = 0;
  block.cbData = static_cast<DWORD>(storage.size());
  block.lpData = storage.data();
  return block;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Bytes 0x20 to 0x7E and all bytes above 0x7F pass unchanged; a tab becomes \x09, which with
    // its NUL exactly fills the 5-byte buffer.
    if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vz::clientapi
