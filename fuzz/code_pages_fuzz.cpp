// Text through the code page conversions, as device names and client texts reach them:
// any bytes in any of the pages the programs meet, counted first and then converted into
// a buffer of exactly the counted size, one unit short, or the NUL-ended form. Counting
// and converting must agree, nothing is written past the buffer, and UTF-8 that converts
// without a stand-in comes back byte for byte.
//
// An input is: a page selector byte, a flags byte, then the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

namespace {

// UTF-8, the machine's own pages, a single-byte page and the double-byte ones.
constexpr UINT kPages[] = {CP_UTF8, CP_ACP, CP_OEMCP, 1252, 1251, 932, 936, 949, 950, 20127};

void check(bool ok) {
  if (!ok) std::abort();
}

// Counts, then converts into exactly that many units; a buffer one short is refused.
std::vector<WCHAR> to_wide(UINT page, DWORD flags, const char* text, int length) {
  const int needed = MultiByteToWideChar(page, flags, text, length, nullptr, 0);
  if (needed <= 0) return {};
  std::vector<WCHAR> wide(static_cast<size_t>(needed));
  check(MultiByteToWideChar(page, flags, text, length, wide.data(), needed) == needed);
  if (needed > 1) {
    std::vector<WCHAR> short_by_one(static_cast<size_t>(needed - 1));
    check(MultiByteToWideChar(page, flags, text, length, short_by_one.data(), needed - 1) == 0);
    check(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  }
  return wide;
}

std::string to_multi_byte(UINT page, DWORD flags, const WCHAR* wide, int units) {
  const int needed = WideCharToMultiByte(page, flags, wide, units, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  check(WideCharToMultiByte(page, flags, wide, units, out.data(), needed, nullptr, nullptr) ==
        needed);
  if (needed > 1) {
    std::string short_by_one(static_cast<size_t>(needed - 1), '\0');
    check(WideCharToMultiByte(page, flags, wide, units, short_by_one.data(), needed - 1, nullptr,
                              nullptr) == 0);
  }
  return out;
}

}  // namespace

// The machine's own pages come from the built-in profile, not from whatever station runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VEDAZAZE_STATION", "/nonexistent/vedazaze-fuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const UINT page = kPages[data[0] % std::size(kPages)];
  const bool strict = data[1] & 1;
  const bool nul_ended = data[1] & 2;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  if (text.empty() && !nul_ended) return 0;

  const DWORD to_wide_flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int length = nul_ended ? -1 : static_cast<int>(text.size());
  const std::vector<WCHAR> wide = to_wide(page, to_wide_flags, text.c_str(), length);
  if (wide.empty()) return 0;

  const DWORD to_bytes_flags = page == CP_UTF8 && strict ? WC_ERR_INVALID_CHARS : 0;
  const std::string back =
      to_multi_byte(page, to_bytes_flags, wide.data(), static_cast<int>(wide.size()));
  // Strict UTF-8 either failed above or was valid, and valid UTF-8 survives the trip.
  if (page == CP_UTF8 && strict) {
    // The NUL-ended form ends at the first NUL and converts it too.
    const std::string expected =
        nul_ended ? std::string(text.c_str(), std::strlen(text.c_str()) + 1) : text;
    check(back == expected);
  }

  // The same bytes read as UTF-16 units, lone surrogates and all.
  std::vector<WCHAR> units(text.size() / sizeof(WCHAR));
  if (units.empty()) return 0;  // an empty vector's data() may be null, which memcpy may not get
  std::memcpy(units.data(), text.data(), units.size() * sizeof(WCHAR));
  to_multi_byte(page, 0, units.data(), static_cast<int>(units.size()));
  return 0;
}
