// Run-time binding: one lookup per function, the two error texts, retries after a
// failure, the availability checks and the Windows version class.
#include <algorithm>
#include <set>

#include "api_binding.h"
#include "handset_fixture.h"
#include "support/temp_dir.h"

namespace vz::test {
namespace {

using bridge::BindFunction;
using bridge::ClassifyWindows;
using bridge::Loader;

// A loader that records what it is asked and knows which libraries are loaded, which
// can be loaded and which functions exist; its state is global because the loader
// holds plain function pointers.
struct FakeSystem {
  std::set<std::string> loaded, loadable, missing_functions;
  std::vector<std::string> calls;
};
FakeSystem* g_system = nullptr;

void Exported() {}

HMODULE FakeModule() {
  return reinterpret_cast<HMODULE>(uintptr_t{0x1000});
}

class FakeLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Loader;
    g_system = &system_;
    Loader.GetModuleHandle = [](LPCSTR name) -> HMODULE {
      g_system->calls.push_back(std::string("module ") + name);
      return g_system->loaded.count(name) ? FakeModule() : nullptr;
    };
    Loader.LoadLibrary = [](LPCSTR name) -> HMODULE {
      g_system->calls.push_back(std::string("load ") + name);
      if (!g_system->loadable.count(name)) return nullptr;
      g_system->loaded.insert(name);
      return FakeModule();
    };
    Loader.GetProcAddress = [](HMODULE, LPCSTR name) -> FARPROC {
      g_system->calls.push_back(std::string("lookup ") + name);
      return g_system->missing_functions.count(name) ? nullptr
                                                     : reinterpret_cast<FARPROC>(&Exported);
    };
  }
  void TearDown() override {
    Loader = saved_;
    g_system = nullptr;
  }

  FakeSystem system_;
  bridge::ModuleLoader saved_;
};

TEST_F(FakeLoader, AFunctionIsLookedUpOnceAndItsLibraryLoadedOnce) {
  system_.loadable = {"hid.dll"};
  std::atomic<FARPROC> slot{nullptr};
  FARPROC first = BindFunction(slot, "hid.dll", "HidD_GetHidGuid");
  FARPROC second = BindFunction(slot, "hid.dll", "HidD_GetHidGuid");
  EXPECT_EQ(first, reinterpret_cast<FARPROC>(&Exported));
  EXPECT_EQ(second, first);
  EXPECT_EQ(system_.calls,
            (std::vector<std::string>{"module hid.dll", "load hid.dll", "lookup HidD_GetHidGuid"}));

  // A second function of the same library finds it loaded.
  system_.calls.clear();
  std::atomic<FARPROC> other{nullptr};
  BindFunction(other, "hid.dll", "HidP_GetCaps");
  EXPECT_EQ(system_.calls, (std::vector<std::string>{"module hid.dll", "lookup HidP_GetCaps"}));
}

TEST_F(FakeLoader, ALoadedLibraryIsNotLoadedAgain) {
  system_.loaded = {"user32.dll"};
  std::atomic<FARPROC> slot{nullptr};
  BindFunction(slot, "user32.dll", "RegisterDeviceNotificationA");
  EXPECT_EQ(system_.calls,
            (std::vector<std::string>{"module user32.dll", "lookup RegisterDeviceNotificationA"}));
}

struct FailureCase {
  const char* library;
  const char* function;
  bool library_missing;  // else the function is missing from a loadable library
  const char* message;
};

TEST_F(FakeLoader, AFailedBindingRaisesEveryTimeAndIsRetriedOnTheNextCall) {
  const FailureCase cases[] = {
      {"user32.dll", "RegisterDeviceNotificationA", false,
       "Function not found: user32.dll.RegisterDeviceNotificationA"},
      {"kernel32.dll", "WTSGetActiveConsoleSessionId", false,
       "Function not found: kernel32.dll.WTSGetActiveConsoleSessionId"},
      {"SetupApi.dll", "SetupDiGetClassDevsA", true, "Library not found: SetupApi.dll"},
      {"wtsapi32.dll", "WTSRegisterSessionNotification", true, "Library not found: wtsapi32.dll"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.message);
    system_ = FakeSystem{};
    if (c.library_missing) {
      system_.loadable = {};
    } else {
      system_.loaded = {c.library};
      system_.missing_functions = {c.function};
    }
    std::atomic<FARPROC> slot{nullptr};
    for (int call = 0; call < 2; ++call) {
      try {
        BindFunction(slot, c.library, c.function);
        ADD_FAILURE() << "no exception on call " << call;
      } catch (const bridge::QLSDKError& e) {
        EXPECT_STREQ(e.what(), c.message);
        if (c.library_missing)
          EXPECT_NE(dynamic_cast<const bridge::QLSDKLoadLibraryError*>(&e), nullptr);
        else
          EXPECT_NE(dynamic_cast<const bridge::QLSDKGetProcAddressError*>(&e), nullptr);
        // Both are the program's general exception as well.
        EXPECT_NE(dynamic_cast<const bridge::Exception*>(&e), nullptr);
      }
      EXPECT_EQ(slot.load(), nullptr);
    }
    // Each failed call went back to the loader; once the piece is there, it binds.
    const std::string asked =
        c.library_missing ? std::string("load ") + c.library : std::string("lookup ") + c.function;
    EXPECT_EQ(std::count(system_.calls.begin(), system_.calls.end(), asked), 2);
    system_.loadable = {c.library};
    system_.missing_functions.clear();
    EXPECT_EQ(BindFunction(slot, c.library, c.function), reinterpret_cast<FARPROC>(&Exported));
    EXPECT_EQ(slot.load(), reinterpret_cast<FARPROC>(&Exported));
  }
}

TEST_F(FakeLoader, AvailabilityLoadsWhatIsMissingAndNeverRaises) {
  system_.loaded = {"hid.dll"};
  EXPECT_TRUE(bridge::HidAvailable());
  EXPECT_FALSE(bridge::SetupApiAvailable());
  EXPECT_EQ(system_.calls, (std::vector<std::string>{"module hid.dll", "module SetupApi.dll",
                                                     "load SetupApi.dll"}));

  system_.loadable = {"SetupApi.dll"};
  EXPECT_TRUE(bridge::SetupApiAvailable());
  EXPECT_TRUE(system_.loaded.count("SetupApi.dll"));
}

TEST(WindowsClass, FollowsThePlatformAndVersion) {
  struct Case {
    DWORD platform, major, minor;
    uint8_t want;
    const char* what;
  };
  const Case cases[] = {
      {1, 4, 0, 0, "Windows 95"},
      {1, 4, 10, 2, "Windows 98"},
      {1, 4, 90, 4, "Windows Me"},
      {1, 4, 91, 4, "95 family 4.91"},
      {1, 4, 3, 0, "95 family 4.3"},
      {1, 3, 0, 4, "95 family 3.0"},
      {1, 5, 0, 4, "95 family 5.0"},
      {2, 3, 51, 1, "NT 3.51"},
      {2, 4, 0, 1, "NT 4.0"},
      {2, 5, 0, 3, "Windows 2000"},
      {2, 5, 1, 5, "Windows XP"},
      {2, 5, 2, 5, "Server 2003"},
      {2, 6, 0, 5, "Vista"},
      {2, 6, 1, 5, "Windows 7"},
      {2, 10, 0, 5, "Windows 10"},
      {0, 3, 10, 0, "Win32s"},
      {3, 5, 1, 0, "CE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyWindows(c.platform, c.major, c.minor), c.want) << c.what;
}

TEST(WindowsClass, IsTheRunningMachines) {
  PrivateStation station;
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(bridge::WindowsClass(),
            ClassifyWindows(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion));
}

// In a fresh process every slot is empty: building the registry twice looks each of
// the fifteen functions up exactly once, loads each system library once, and never
// loads the built-in user32.dll and kernel32.dll.
TEST_F(HidTest, EachBoundFunctionIsLookedUpOnceInAProcess) {
  plug();
  std::vector<std::string> lines = run_probe("lookups");
  std::vector<std::string> lookups, loads;
  for (const std::string& l : lines) {
    if (l.starts_with("lookup ")) lookups.push_back(l.substr(7));
    if (l.starts_with("load ")) loads.push_back(l.substr(5));
  }
  std::sort(lookups.begin(), lookups.end());
  EXPECT_EQ(lookups, (std::vector<std::string>{
                         "HidD_FreePreparsedData", "HidD_GetAttributes", "HidD_GetHidGuid",
                         "HidD_GetPreparsedData", "HidP_GetCaps", "HidP_GetLinkCollectionNodes",
                         "RegisterDeviceNotificationA", "SetupDiDestroyDeviceInfoList",
                         "SetupDiEnumDeviceInterfaces", "SetupDiGetClassDevsA",
                         "SetupDiGetDeviceInterfaceDetailA", "UnregisterDeviceNotification",
                         "WTSGetActiveConsoleSessionId", "WTSRegisterSessionNotification",
                         "WTSUnRegisterSessionNotification"}))
      << testing::PrintToString(lines);
  std::sort(loads.begin(), loads.end());
  EXPECT_EQ(loads, (std::vector<std::string>{"SetupApi.dll", "hid.dll", "wtsapi32.dll"}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "count 1"), 2) << testing::PrintToString(lines);
}

// A machine without the set-up library: the registry asks for it, gives up before it
// even loads "hid.dll", binds nothing and lists nothing.
TEST_F(HidTest, WithoutSetupApiTheRegistryStaysEmptyAndNeverLoadsHid) {
  plug();
  TempDir empty;
  std::vector<std::string> lines = run_probe("bare " + empty.path());
  EXPECT_EQ(lines, (std::vector<std::string>{"load SetupApi.dll", "count 0"}));
}

}  // namespace
}  // namespace vz::test
