/*
 * Converts text between two code pages by way of UTF-16: the bytes are first decoded to wide
 * units, then encoded in the target page. Empty input comes back unchanged; any failed step gives
 * the empty string.
 */
#include "code_page.h"

#include <vector>

#include "windows.h"

namespace vz::panel {

namespace {

std::string Convert(const std::string& text, UINT from, UINT to) {
  if (text.empty()) return text;
  const int length = static_cast<int>(text.size());
  // The explicit length means no terminator is counted, and embedded null bytes are converted like
  // any other character.
  const int wide = MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0);
  if (wide <= 0) return {};
  std::vector<WCHAR> units(static_cast<size_t>(wide));
  MultiByteToWideChar(from, 0, text.data(), length, units.data(), wide);
  const int bytes = WideCharToMultiByte(to, 0, units.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(to, 0, units.data(), wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

}  // namespace

std::string AnsiToUtf8(const std::string& text) {
  return Convert(text, CP_ACP, CP_UTF8);
}

std::string Utf8ToAnsi(const std::string& text) {
  return Convert(text, CP_UTF8, CP_ACP);
}

}  // namespace vz::panel
