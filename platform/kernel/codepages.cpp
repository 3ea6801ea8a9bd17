// Code pages: the profile's ANSI and OEM pages, and conversions to and from UTF-16
// through iconv. Characters a page lacks become the default character ('?' unless the
// caller gives one); no best-fit mapping is attempted.
#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "kernel/current_profile.h"
#include "winbase.h"
#include "winerror.h"
#include "winnls.h"

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kReplacement = 0xFFFD;
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// iconv descriptors are not shareable between threads, so each thread keeps its own.
class ConverterCache {
 public:
  ~ConverterCache() {
    for (auto& [key, cd] : cache_) ::iconv_close(cd);
  }
  iconv_t get(const std::string& to, const std::string& from) {
    auto key = std::make_pair(to, from);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
      if (cd == kNoConverter) return kNoConverter;
      it = cache_.emplace(key, cd).first;
    }
    ::iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return it->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, iconv_t> cache_;
};

iconv_t converter(const std::string& to, const std::string& from) {
  thread_local ConverterCache cache;
  return cache.get(to, from);
}

uint32_t actual_code_page(UINT code_page) {
  switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return vz::machine::current()->ansi_code_page;
    case CP_OEMCP:
      return vz::machine::current()->oem_code_page;
    case CP_MACCP:
      return 10000;
    default:
      return code_page;
  }
}

// Runs iconv over the whole input, calling on_error(offset) at each spot it cannot
// convert; on_error returns how many input bytes to skip (after appending its own
// stand-in to `out`), or 0 to give up.
template <typename OnError>
bool run_iconv(iconv_t cd, const char* in, size_t in_size, std::string& out, OnError on_error) {
  char* in_ptr = const_cast<char*>(in);
  size_t in_left = in_size;
  char buffer[1024];
  while (in_left > 0) {
    char* out_ptr = buffer;
    size_t out_left = sizeof buffer;
    size_t rc = ::iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(buffer, static_cast<size_t>(out_ptr - buffer));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    size_t skip = on_error(static_cast<size_t>(in_ptr - in));
    if (skip == 0 || skip > in_left) return false;
    in_ptr += skip;
    in_left -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* out_ptr = buffer;
  size_t out_left = sizeof buffer;
  ::iconv(cd, nullptr, nullptr, &out_ptr, &out_left);  // flush any shift state
  out.append(buffer, static_cast<size_t>(out_ptr - buffer));
  return true;
}

bool is_high_surrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

extern "C" UINT GetACP(void) {
  return vz::machine::current()->ansi_code_page;
}
extern "C" UINT GetOEMCP(void) {
  return vz::machine::current()->oem_code_page;
}

extern "C" BOOL IsValidCodePage(UINT code_page) {
  if (code_page == CP_ACP || code_page == CP_OEMCP || code_page == CP_THREAD_ACP) return FALSE;
  return converter(kUtf16, vz::machine::iconv_name(code_page)) != kNoConverter;
}

extern "C" int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR multi_byte,
                                   int multi_byte_count, LPWSTR wide_char, int wide_char_count) {
  if (multi_byte == nullptr || multi_byte_count == 0 || multi_byte_count < -1 ||
      wide_char_count < 0 || (wide_char_count > 0 && wide_char == nullptr))
    return fail(ERROR_INVALID_PARAMETER);
  const uint32_t cp = actual_code_page(code_page);
  const bool utf8 = cp == CP_UTF8;
  if (utf8 && (flags & ~DWORD{MB_ERR_INVALID_CHARS}) != 0) return fail(ERROR_INVALID_FLAGS);
  iconv_t cd = converter(kUtf16, vz::machine::iconv_name(cp));
  if (cd == kNoConverter) return fail(ERROR_INVALID_PARAMETER);

  // With -1 the text runs to its NUL, which is converted and counted too.
  const size_t size =
      multi_byte_count == -1 ? std::strlen(multi_byte) + 1 : static_cast<size_t>(multi_byte_count);
  std::string out;
  bool ok = run_iconv(cd, multi_byte, size, out, [&](size_t offset) -> size_t {
    if (flags & MB_ERR_INVALID_CHARS) return 0;
    // A byte that starts no character: U+FFFD in UTF-8; in other pages the byte's own
    // value, as Windows gives for the unassigned bytes of 1252.
    char16_t stand_in =
        utf8 ? kReplacement : static_cast<char16_t>(static_cast<unsigned char>(multi_byte[offset]));
    out.append(reinterpret_cast<const char*>(&stand_in), sizeof stand_in);
    return 1;
  });
  if (!ok) return fail(ERROR_NO_UNICODE_TRANSLATION);

  const size_t needed = out.size() / sizeof(char16_t);
  if (wide_char_count == 0) return static_cast<int>(needed);
  if (needed > static_cast<size_t>(wide_char_count)) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(wide_char, out.data(), out.size());
  return static_cast<int>(needed);
}

extern "C" int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide_char,
                                   int wide_char_count, LPSTR multi_byte, int multi_byte_count,
                                   LPCSTR default_char, LPBOOL used_default_char) {
  if (wide_char == nullptr || wide_char_count == 0 || wide_char_count < -1 ||
      multi_byte_count < 0 || (multi_byte_count > 0 && multi_byte == nullptr))
    return fail(ERROR_INVALID_PARAMETER);
  const uint32_t cp = actual_code_page(code_page);
  const bool utf8 = cp == CP_UTF8;
  if (utf8) {
    if (default_char != nullptr || used_default_char != nullptr)
      return fail(ERROR_INVALID_PARAMETER);
    if ((flags & ~DWORD{WC_ERR_INVALID_CHARS}) != 0) return fail(ERROR_INVALID_FLAGS);
  }
  iconv_t cd = converter(vz::machine::iconv_name(cp), kUtf16);
  if (cd == kNoConverter) return fail(ERROR_INVALID_PARAMETER);

  size_t units = 0;
  if (wide_char_count == -1) {
    while (wide_char[units] != 0) ++units;
    ++units;  // the NUL
  } else {
    units = static_cast<size_t>(wide_char_count);
  }
  const char stand_in = default_char != nullptr ? *default_char : '?';
  BOOL used_default = FALSE;
  std::string out;
  bool ok = run_iconv(cd, reinterpret_cast<const char*>(wide_char), units * sizeof(char16_t), out,
                      [&](size_t offset) -> size_t {
                        const size_t i = offset / sizeof(char16_t);
                        const bool pair = is_high_surrogate(wide_char[i]) && i + 1 < units &&
                                          is_low_surrogate(wide_char[i + 1]);
                        if (utf8) {
                          // Only a lone surrogate stops UTF-8; it becomes U+FFFD.
                          if (flags & WC_ERR_INVALID_CHARS) return 0;
                          out += "\xEF\xBF\xBD";
                        } else {
                          out += stand_in;
                          used_default = TRUE;
                        }
                        return pair ? 2 * sizeof(char16_t) : sizeof(char16_t);
                      });
  if (!ok) return fail(ERROR_NO_UNICODE_TRANSLATION);
  if (used_default_char != nullptr) *used_default_char = used_default;

  if (multi_byte_count == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(multi_byte_count)) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(multi_byte, out.data(), out.size());
  return static_cast<int>(out.size());
}
