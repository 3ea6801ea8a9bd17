// Versions, folders and code pages as the profile sets them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "kernel/current_profile.h"
#include "windows.h"

namespace {

// Runs each test on its own machine profile, restored afterwards.
class OnProfile : public ::testing::Test {
 protected:
  // The profile is copied before each test and put back afterwards, even after a failed ASSERT.
  // use takes a Profile by value and moves it in.
  void SetUp() override { saved_ = *vz::machine::current(); }
  void TearDown() override { vz::machine::set_current(saved_); }
  void use(vz::machine::Profile p) { vz::machine::set_current(std::move(p)); }
  vz::machine::Profile saved_;
};

using Version = OnProfile;

TEST_F(Version, ReportsTheProfileInBothStructureSizes) {
  vz::machine::Profile p = vz::machine::default_profile();
  // Only the checks below show what these fields mean: platform 2, version 6.0, build 6002, the
  // service-pack text, and values read back as wServicePackMajor, wSuiteMask and wProductType.
  p.version = {2, 6, 0, 6002, "Service Pack 2", 2, 0, 0x300, 1};
  use(p);

  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, 2u);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 6002u);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");

  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The extended structure goes through the same call, and its size field is what tells the two
  // layouts apart.
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 6u);
  EXPECT_EQ(ex.wServicePackMajor, 2);
  EXPECT_EQ(ex.wSuiteMask, 0x300);
  EXPECT_EQ(ex.wProductType, 1);

  // Major in the low byte, minor in the next byte, build in the high word: 6 | 0 << 8 | 6002 << 16
  // = 0x17720006.
  EXPECT_EQ(GetVersion(), 6u | (0u << 8) | (6002u << 16));
}

TEST_F(Version, DefaultIsXpServicePack3) {
  use(vz::machine::default_profile());
  OSVERSIONINFOA info{};
  // 148 is sizeof(OSVERSIONINFOA), five DWORDs plus the 128-char text.
  info.dwOSVersionInfoSize = 148;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 2600u);
  EXPECT_STREQ(info.szCSDVersion, "Service Pack 3");
}

TEST_F(Version, RefusesOtherStructureSizes) {
  // Sizes just below and above 148 and 156, the two accepted structure sizes, plus zero and a
  // larger size.
  for (DWORD size : {0u, 147u, 149u, 155u, 157u, 256u}) {
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) << size;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << size;
  }
}

TEST_F(Version, NinetyFiveFamilySetsTheTopBit) {
  vz::machine::Profile p = vz::machine::default_profile();
  p.version.platform_id = 1;
  p.version.major = 4;
  p.version.minor = 90;
  use(p);
  // Platform 1 sets bit 31. The high word carries no build number here, although the default
  // profile's build is 2600.
  EXPECT_EQ(GetVersion(), 0x80000000u | 4u | (90u << 8));
}

using Folders = OnProfile;

// On success the length without the NUL is returned. The Windows folder is expected to be the
// system folder with its last part removed.
TEST_F(Folders, SystemFolderFollowsTheProfileWithWindowsSizeRules) {
  vz::machine::Profile p = vz::machine::default_profile();
  p.system_folder = "/machine/WINDOWS/system32";
  use(p);
  const std::string expected = p.system_folder;
  char buf[MAX_PATH];
  EXPECT_EQ(GetSystemDirectoryA(buf, sizeof buf), expected.size());
  EXPECT_EQ(std::string(buf), expected);
  // Too small by one (no room for the NUL): the size needed, NUL counted, buffer untouched.
  std::memset(buf, 'x', sizeof buf);
  // A buffer that is exactly the text length has no room for the NUL, so the call returns the
  // needed size (length + 1) and writes nothing.
  EXPECT_EQ(GetSystemDirectoryA(buf, static_cast<UINT>(expected.size())), expected.size() + 1);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), expected.size() + 1);
  EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof buf), std::strlen("/machine/WINDOWS"));
  EXPECT_STREQ(buf, "/machine/WINDOWS");
}

// --- code pages ---

std::u16string to_wide(UINT cp, const std::string& text, int count = -2) {
  // -2 means "use text.size()" because -1 already has a meaning for the API: read up to and
  // including the NUL. First a sizing call with no buffer returns the count, then a second call
  // fills a string of exactly that size. A result of 0 skips the second call and returns an empty
  // string.
  int n = count == -2 ? static_cast<int>(text.size()) : count;
  int needed = MultiByteToWideChar(cp, 0, text.data(), n, nullptr, 0);
  std::u16string out(static_cast<size_t>(needed), u'\0');
  if (needed > 0) {
    EXPECT_EQ(MultiByteToWideChar(cp, 0, text.data(), n, out.data(), needed), needed);
  }
  return out;
}

std::string to_narrow(UINT cp, const std::u16string& text, const char* default_char = nullptr,
                      BOOL* used = nullptr) {
  int n = static_cast<int>(text.size());
  // The same two passes as to_wide; default_char and used reach both calls.
  int needed = WideCharToMultiByte(cp, 0, text.data(), n, nullptr, 0, default_char, used);
  std::string out(static_cast<size_t>(needed), '\0');
  if (needed > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, 0, text.data(), n, out.data(), needed, default_char, used),
              needed);
  }
  return out;
}

// bytes is a C string, so it converts to std::string up to its first NUL, and the empty case gives
// a zero count.
struct RoundTrip {
  UINT code_page;
  const char* bytes;
  std::u16string wide;
};

class CodePageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CodePageRoundTrip, ConvertsBothWays) {
  // This suite does not use OnProfile, so CP_ACP means whatever profile is current; the expected
  // text matches code page 1252.
  const RoundTrip& c = GetParam();
  EXPECT_EQ(to_wide(c.code_page, c.bytes), c.wide);
  // used starts TRUE, so a conversion that never writes the flag fails the check below. UTF-8 gets
  // no flag because the API refuses one for that page.
  BOOL used = TRUE;
  EXPECT_EQ(to_narrow(c.code_page, c.wide, nullptr, c.code_page == CP_UTF8 ? nullptr : &used),
            c.bytes);
  if (c.code_page != CP_UTF8) {
    EXPECT_FALSE(used);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageRoundTrip,
    ::testing::Values(RoundTrip{CP_ACP, "Speakers (USB Audio Device)",
                                u"Speakers (USB Audio Device)"},
                      RoundTrip{CP_ACP,
                                "Gr\xFC\xDF"
                                "e \x80 \x85",
                                u"Grüße € …"},
                      RoundTrip{1252, "\xE9", u"é"}, RoundTrip{1251, "\xC6", u"Ж"},
                      RoundTrip{CP_UTF8,
                                "Gr\xC3\xBC\xC3\x9F"
                                "e",
                                u"Grüße"},
                      RoundTrip{CP_UTF8, "\xE2\x82\xAC\xF0\x9F\x93\x9E", u"€\U0001F4DE"},
                      RoundTrip{CP_UTF8, "", u""}));

using CodePages = OnProfile;

TEST_F(CodePages, AnsiCodePageComesFromTheProfile) {
  use(vz::machine::default_profile());
  // The same byte 0xC6 reads as Æ under 1252 and as Ж under 1251.
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(to_wide(CP_ACP, "\xC6"), u"Æ");
  vz::machine::Profile p = vz::machine::default_profile();
  p.ansi_code_page = 1251;
  use(p);
  EXPECT_EQ(GetACP(), 1251u);
  EXPECT_EQ(to_wide(CP_ACP, "\xC6"), u"Ж");
}

TEST_F(CodePages, CharactersOutsideThePageBecomeTheDefaultCharacter) {
  use(vz::machine::default_profile());
  BOOL used = FALSE;
  // With no default character given, '?' replaces each character outside the page.
  EXPECT_EQ(to_narrow(CP_ACP, u"aЖb\U0001F4DEc", nullptr, &used),
            "a?b?c");  // a pair is one character
  EXPECT_TRUE(used);
  used = FALSE;
  EXPECT_EQ(to_narrow(CP_ACP, u"Жx", "#", &used), "#x");
  EXPECT_TRUE(used);
  EXPECT_EQ(to_narrow(CP_ACP, u"x"), "x");  // no flag asked for: none written
}

TEST_F(CodePages, NegativeLengthConvertsTheNulToo) {
  char16_t wide[8];
  // Length -1 counts the terminating NUL, so "abc" needs 4, and é in UTF-8 needs 2 bytes + 1 = 3.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  char narrow[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"é", -1, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"é", -1, narrow, 8, nullptr, nullptr), 3);
  EXPECT_STREQ(narrow, "\xC3\xA9");
}

TEST_F(CodePages, ShortBufferFailsWithInsufficientBuffer) {
  char16_t wide[2];
  SetLastError(0);
  // Three characters need 3 units but only 2 fit, so the call returns 0 rather than a partial
  // count.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char narrow[2];
  SetLastError(0);
  // é needs 2 UTF-8 bytes, but only 1 fits.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"é", 1, narrow, 1, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(CodePages, BadArgumentsAreRefused) {
  char16_t wide[4];
  char narrow[4];
  BOOL used = FALSE;
  // Each lambda captures the buffers by reference. The loop clears the error before each call and
  // then expects 0 and the listed code.
  struct Call {
    const char* what;
    std::function<int()> call;
    DWORD error;
  };
  const Call calls[] = {
      {"zero length", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", 0, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"null source", [&] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 1, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"null target", [&] { return MultiByteToWideChar(CP_ACP, 0, "a", 1, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"unknown page", [&] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 4); },
       ERROR_INVALID_PARAMETER},
      {"UTF-8 flag", [&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 4); },
       ERROR_INVALID_FLAGS},
      {"UTF-8 default char",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"UTF-8 used flag",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, nullptr, &used); },
       ERROR_INVALID_PARAMETER},
      {"negative size",
       [&] { return WideCharToMultiByte(CP_ACP, 0, u"a", 1, narrow, -1, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Call& c : calls) {
    SetLastError(0);
    EXPECT_EQ(c.call(), 0) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

TEST_F(CodePages, InvalidUtf8AndLoneSurrogates) {
  // Without the strict flags: U+FFFD in place of what cannot be read.
  EXPECT_EQ(to_wide(CP_UTF8,
                    "a\xFF"
                    "b"),
            u"a\uFFFDb");
  EXPECT_EQ(to_wide(CP_UTF8, "a\xC3"), u"a\uFFFD");  // cut short at the end
  // A lone high surrogate followed by 'b' becomes U+FFFD, written as EF BF BD in UTF-8.
  const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
  EXPECT_EQ(to_narrow(CP_UTF8, lone),
            "a\xEF\xBF\xBD"
            "b");
  // With them: the call fails.
  char16_t wide[8];
  SetLastError(0);
  // MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS turn each replacement into a failure with
  // ERROR_NO_UNICODE_TRANSLATION.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  char narrow[8];
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(), 3, narrow, 8, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST_F(CodePages, UnassignedBytesOf1252MapToTheirOwnValue) {
  // These two bytes come back as UTF-16 units of the same value.
  EXPECT_EQ(to_wide(1252, "\x81\x8D"), std::u16string({char16_t(0x81), char16_t(0x8D)}));
}

}  // namespace
