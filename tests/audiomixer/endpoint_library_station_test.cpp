// The endpoint library over the station's own endpoint services: the built-in
// machine's endpoints in its tables, a device a test plugs in selected and driven,
// and the notifications for changes another process makes.
#include <gtest/gtest.h>

#include <string>

#include "epvdevtopvolctrl.h"
#include "support/sound_devices.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

namespace epv = vz::epv;

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

// The index of the entry whose name is `name`, -1 when none.
int Find(const epv::EndpointEntry* list, const std::string& name) {
  for (int i = 0; i < epv::kEndpointListLength; ++i)
    if (Narrow(list[i].name) == name) return i;
  return -1;
}

class LibraryOverStation : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(VZ_ENDPOINT_LIBRARY);
    ASSERT_NE(module_, nullptr);
    render_ = Bind<epv::EndpointEntry*>("RenderDevList");
    capture_ = Bind<epv::EndpointEntry*>("CaptureDevList");
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  template <typename T>
  T Bind(const char* name) {
    return reinterpret_cast<T>(GetProcAddress(module_, name));
  }

  PrivateStation station_;
  HMODULE module_ = nullptr;
  epv::EndpointEntry* render_ = nullptr;
  epv::EndpointEntry* capture_ = nullptr;
};

TEST_F(LibraryOverStation, ListsSelectsAndDrivesTheStationsEndpoints) {
  const proto::SoundDevice plugged = plug(sound_device("Test Device"));
  ASSERT_NE(plugged.id, 0u);
  ASSERT_TRUE(Bind<epv::epvdevenum_t>("epvdevenum")());
  const int usb = Find(render_, "Speakers (USB Audio Device)");
  const int test = Find(render_, "Speakers (Test Device)");
  const int mic = Find(capture_, "Microphone (Test Device)");
  ASSERT_GE(usb, 0);
  ASSERT_GE(test, 0);
  ASSERT_GE(mic, 0);
  EXPECT_EQ(render_[test].isDefault, 0);
  // The defaults are selected after an enumeration; selecting moves the flag.
  int defaults = 0;
  for (int i = 0; i < epv::kEndpointListLength; ++i) defaults += render_[i].selected;
  EXPECT_EQ(defaults, 1);
  auto select = Bind<epv::epvSlctDevFromList_t>("epvSlctDevFromList");
  ASSERT_TRUE(select(0, test));
  ASSERT_TRUE(select(1, mic));
  EXPECT_EQ(render_[test].selected, 1);
  EXPECT_EQ(render_[test].hasMute, 1);

  float min = 0, max = 0, step = 0;
  Bind<epv::epvGetVolRange_t>("epvGetVolRange")(0, &min, &max, &step);
  EXPECT_EQ(min, -45.0f);
  EXPECT_EQ(max, 0.0f);
  EXPECT_EQ(step, 1.5f);
  auto setVolume = Bind<epv::epvSetVolume_t>("epvSetVolume");
  auto getVolume = Bind<epv::epvGetVolume_t>("epvGetVolume");
  EXPECT_EQ(setVolume(0, -6.0f, 1), 1);
  int valid = 0;
  EXPECT_EQ(getVolume(0, 1, &valid), -6.0f);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(getVolume(0, 0, &valid), -12.0f);
  // Capture: channel 0 whatever is asked for.
  EXPECT_EQ(setVolume(1, -3.0f, 1), 1);
  EXPECT_EQ(getVolume(1, 0, &valid), -3.0f);
  Bind<epv::epvSetMute_t>("epvSetMute")(0, TRUE);
  EXPECT_EQ(Bind<epv::epvGetMute_t>("epvGetMute")(0), TRUE);
  unplug(plugged.id);
}

// Changes made in another process reach the window the library was given, as posted
// messages handled on this thread: a control of the selected endpoint, and a default.
TEST_F(LibraryOverStation, NotificationsOfAnotherProcessesChanges) {
  const proto::SoundDevice plugged = plug(sound_device("Test Device"));
  ASSERT_NE(plugged.id, 0u);
  ASSERT_TRUE(Bind<epv::epvdevenum_t>("epvdevenum")());
  ASSERT_TRUE(Bind<epv::epvSlctDevFromList_t>("epvSlctDevFromList")(
      0, Find(render_, "Speakers (Test Device)")));
  Log log;
  const DWORD self = GetCurrentThreadId();
  HWND window = make_window([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == 976 || msg == 977 || msg == 978)
      log.add(std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l) +
              (GetCurrentThreadId() == self ? "" : " elsewhere"));
    return DefWindowProcA(h, msg, w, l);
  });
  Bind<epv::epvInitDeviceNotification_t>("epvInitDeviceNotification")(window, 976, 978, 977);
  auto inOtherProcess = [&](auto request) {
    Child other([&] {
      proto::Empty e;
      const uint32_t error = client::ThreadQueue::current()->call(request, e);
      if (error) std::fprintf(stderr, "request failed: %u\n", error);
      return error == 0 ? 0 : 1;
    });
    return other.wait();
  };
  auto seen = [&](const std::string& line) {
    return eventually([&] {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
      for (const std::string& l : log.lines())
        if (l == line) return true;
      return false;
    });
  };
  ASSERT_EQ(inOtherProcess(
                proto::SoundSetLevel{plugged.id, proto::kRender, proto::kAllChannels, -20.0, ""}),
            0);
  EXPECT_TRUE(seen("977 0 1"));
  ASSERT_EQ(inOtherProcess(proto::SoundSetDefault{plugged.id, proto::kRender, proto::kAllRoles}),
            0);
  EXPECT_TRUE(seen("976 1 0"));
  // Unplugged, the selected device's endpoints change state, as Windows reports it; a
  // rename is a property change.
  ASSERT_EQ(inOtherProcess(proto::SoundRename{plugged.id, "Test Device 2"}), 0);
  EXPECT_TRUE(seen("978 1 0"));
  log.clear();
  ASSERT_EQ(inOtherProcess(proto::SoundRemove{plugged.id}), 0);
  EXPECT_TRUE(seen("976 1 0"));
  for (const std::string& line : log.lines())
    EXPECT_EQ(line.find("elsewhere"), std::string::npos) << line;
  DestroyWindow(window);
}

// The tables carry no bytes of an earlier name after a name's terminator.
TEST_F(LibraryOverStation, EntriesHoldNothingAfterTheirNames) {
  plug(sound_device("A Sound Device With A Rather Long Name For Its Entry"));
  plug(sound_device("Short"));
  ASSERT_TRUE(Bind<epv::epvdevenum_t>("epvdevenum")());
  for (const epv::EndpointEntry* list : {render_, capture_}) {
    for (int i = 0; i < epv::kEndpointListLength; ++i) {
      const char16_t* name = list[i].name;
      int end = 0;
      while (end < epv::kEndpointNameChars && name[end]) ++end;
      for (int after = end; after < epv::kEndpointNameChars; ++after)
        ASSERT_EQ(name[after], u'\0') << Narrow(name) << " at " << after;
    }
  }
  EXPECT_GE(Find(render_, "Speakers (Short)"), 0);
}

// A level that cannot be read is not reported as valid, and after a selection that
// fails nothing acts on the endpoint selected before.
TEST_F(LibraryOverStation, FailedReadsAndSelectionsLeaveNothingValid) {
  const proto::SoundDevice plugged = plug(sound_device("Failing Device"));
  ASSERT_TRUE(Bind<epv::epvdevenum_t>("epvdevenum")());
  auto select = Bind<epv::epvSlctDevFromList_t>("epvSlctDevFromList");
  auto getVolume = Bind<epv::epvGetVolume_t>("epvGetVolume");
  auto setVolume = Bind<epv::epvSetVolume_t>("epvSetVolume");
  auto getMute = Bind<epv::epvGetMute_t>("epvGetMute");
  const int at = Find(render_, "Speakers (Failing Device)");
  ASSERT_TRUE(select(0, at));
  int valid = 0;
  EXPECT_EQ(getVolume(0, 0, &valid), -12.0f);
  EXPECT_EQ(valid, 1);

  ASSERT_TRUE(unplug(plugged.id));
  valid = 1;
  EXPECT_EQ(getVolume(0, 0, &valid), 0.0f);
  EXPECT_EQ(valid, 0) << "an unplugged device's level cannot be read";

  const int usb = Find(render_, "Speakers (USB Audio Device)");
  ASSERT_TRUE(select(0, usb));
  EXPECT_FALSE(select(0, 99)) << "no endpoint there";
  valid = 1;
  getVolume(0, 0, &valid);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(setVolume(0, -3.0f, 0), 0) << "nothing is selected to set";
  EXPECT_EQ(getMute(0), FALSE);
  EXPECT_EQ(render_[usb].selected, 0);
}

}  // namespace
}  // namespace vz::test
