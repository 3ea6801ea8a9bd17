// The Windows classification that chooses the path, and the name-tail search the
// endpoint path matches devices with.
#include <gtest/gtest.h>

#include <cstring>

#include "Audiomixer.h"

namespace vz::panel {
namespace {

// Only NT 5.0, 5.1 and 6.0 give a nonzero class (1, 2 and 3). NT 5.2, 6.1, 10.0 and 4.0, and any
// platform other than NT, give 0, so a later version never falls into the 6.0 class.
TEST(OsClass, FromVersion) {
  struct Case {
    DWORD platform, major, minor;
    int expected;
  } cases[] = {
      {VER_PLATFORM_WIN32_NT, 5, 0, 1},      {VER_PLATFORM_WIN32_NT, 5, 1, 2},
      {VER_PLATFORM_WIN32_NT, 6, 0, 3},      {VER_PLATFORM_WIN32_NT, 5, 2, 0},
      {VER_PLATFORM_WIN32_NT, 6, 1, 0},      {VER_PLATFORM_WIN32_NT, 10, 0, 0},
      {VER_PLATFORM_WIN32_NT, 4, 0, 0},      {VER_PLATFORM_WIN32_WINDOWS, 5, 1, 0},
      {VER_PLATFORM_WIN32_WINDOWS, 6, 0, 0}, {VER_PLATFORM_WIN32s, 6, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyOs(c.platform, c.major, c.minor), c.expected)
        << c.platform << " " << c.major << "." << c.minor;
}

// The search must start the last parenthesised group and is case-sensitive. An empty search
// matches any name ending in such a group. "Mic (USB) (Realtek HD Audio)" gives null because its
// USB group is not the last one, and a name without a group, empty included, gives null.
TEST(VistaSearchDevName, FindsOnlyInTheLastParenthesis) {
  struct Case {
    const char* name;
    const char* search;
    const char* tail;  // null: not found
  } cases[] = {
      {"Speakers (USB Audio Device)", "USB", "(USB Audio Device)"},
      {"Speakers (USB Audio Device)", "", "(USB Audio Device)"},
      {"Speakers (USB Audio Device)", "usb", nullptr},
      {"Speakers (USB Audio Device)", "Speakers", nullptr},
      {"USB Speakers", "USB", nullptr},
      {"USB Speakers", "", nullptr},
      {"Mic (USB) (Realtek HD Audio)", "USB", nullptr},
      {"Mic (Realtek) (USB Audio Device 2)", "USB", "(USB Audio Device 2)"},
      {"", "", nullptr},
  };
  for (const Case& c : cases) {
    const char* found = TAudioMixer::VistaSearchDevName(c.name, c.search);
    if (!c.tail) {
      EXPECT_EQ(found, nullptr) << c.name << " / " << c.search;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.name << " / " << c.search;
    EXPECT_STREQ(found, c.tail);
    // The result points into the name passed in, not into a copy, so it is valid only while that
    // name lives.
    EXPECT_GE(found, c.name);  // a pointer into the name itself
    EXPECT_LT(found, c.name + std::strlen(c.name));
  }
}

}  // namespace
}  // namespace vz::panel
