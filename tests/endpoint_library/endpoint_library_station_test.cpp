// The endpoint library over the station's own endpoint services: the built-in
// machine's endpoints in its tables, a device a test plugs in selected and driven,
// and the notifications for changes another process makes.
#include <gtest/gtest.h>

#include <cstring>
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
  bool Enumerate() { return Bind<epv::epvdevenum_t>("epvdevenum")(); }
  int Count(int flow) { return Bind<epv::epvGetDevListCnt_t>("epvGetDevListCnt")(flow); }
  bool Select(int flow, int index) {
    return Bind<epv::epvSlctDevFromList_t>("epvSlctDevFromList")(flow, index);
  }
  static uint32_t Request(const auto& request) {
    proto::Empty e;
    return client::ThreadQueue::current()->call(request, e);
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
  auto inOtherProcess = [&](auto request) {
    Child other([&] {
      proto::Empty e;
      const uint32_t error = client::ThreadQueue::current()->call(request, e);
      if (error) std::fprintf(stderr, "request failed: %u\n", error);
      return error == 0 ? 0 : 1;
    });
    return other.wait();
  };
  auto seen = [&](const std::string& line, int timeout_ms = 5000) {
    return eventually(
        [&] {
          MSG m;
          while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
          for (const std::string& l : log.lines())
            if (l == line) return true;
          return false;
        },
        timeout_ms);
  };
  // Before it has been told where to, the library posts nothing.
  ASSERT_EQ(inOtherProcess(
                proto::SoundSetLevel{plugged.id, proto::kRender, proto::kAllChannels, -30.0, ""}),
            0);
  ASSERT_EQ(inOtherProcess(proto::SoundSetDefault{plugged.id, proto::kCapture, proto::kAllRoles}),
            0);
  EXPECT_FALSE(seen("977 0 1", 300));
  EXPECT_TRUE(log.lines().empty());
  Bind<epv::epvInitDeviceNotification_t>("epvInitDeviceNotification")(window, 976, 978, 977);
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
  // A side that goes away or comes back is a device change.
  for (uint32_t state : {proto::kStateUnplugged, proto::kStateActive}) {
    log.clear();
    ASSERT_EQ(inOtherProcess(proto::SoundSetState{plugged.id, proto::kCapture, state}), 0);
    EXPECT_TRUE(seen("976 1 0")) << state;
  }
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

// The built-in machine in the tables: the handset's endpoints and the sound card's,
// which are the defaults and selected; nothing before an enumeration.
TEST_F(LibraryOverStation, EnumerationFillsTheTablesAndSelectsTheDefaults) {
  EXPECT_EQ(Count(0), 0);
  EXPECT_EQ(Narrow(render_[0].name), "");
  ASSERT_TRUE(Enumerate());
  EXPECT_EQ(Count(0), 2);
  EXPECT_EQ(Count(1), 2);
  struct Row {
    const epv::EndpointEntry& entry;
    int index;
    const char* name;
    int isDefault, hasMute, selected;
  } rows[] = {
      // Only the selected endpoints' topology is walked for a mute.
      {render_[0], 0, "Speakers (USB Audio Device)", 0, 0, 0},
      {render_[1], 1, "Speakers (Built-in Audio)", 1, 1, 1},
      {render_[2], 0, "", 0, 0, 0},
      {capture_[0], 0, "Microphone (USB Audio Device)", 0, 0, 0},
      {capture_[1], 1, "Microphone (Built-in Audio)", 1, 1, 1},
      {capture_[2], 0, "", 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.entry.index, r.index);
    EXPECT_EQ(Narrow(r.entry.name), r.name);
    EXPECT_EQ(r.entry.isDefault, r.isDefault);
    EXPECT_EQ(r.entry.hasMute, r.hasMute);
    EXPECT_EQ(r.entry.selected, r.selected);
  }
}

TEST_F(LibraryOverStation, SpeakersWithoutAMicrophone) {
  ASSERT_TRUE(unplug_every_microphone());
  EXPECT_FALSE(Enumerate());
  EXPECT_EQ(Narrow(render_[1].name), "Speakers (Built-in Audio)");
  EXPECT_EQ(render_[1].isDefault, 1);
  EXPECT_EQ(Narrow(capture_[0].name), "");
  EXPECT_EQ(Count(1), 0);
}

// A name is cut to the table's 255 characters; an endpoint whose name cannot be read
// keeps an entry of zeros, and the name lookup reports it not available.
TEST_F(LibraryOverStation, NamesAreCutAndUnreadableEntriesStayZero) {
  proto::SoundDevice unreadable = sound_device("Unreadable", true, true, false);
  unreadable.playback.name_fail = 1;
  ASSERT_NE(plug(unreadable).id, 0u);
  const std::string longName(255, 'x');
  ASSERT_NE(plug(sound_device(longName, true, true, false)).id, 0u);
  ASSERT_TRUE(Enumerate());
  ASSERT_EQ(Count(0), 4);
  const epv::EndpointEntry zero{};
  EXPECT_EQ(std::memcmp(&render_[2], &zero, sizeof zero), 0);
  EXPECT_EQ(Narrow(render_[3].name), ("Speakers (" + longName + ")").substr(0, 255));

  auto listName = Bind<epv::epvGetListDevName_t>("epvGetListDevName");
  char16_t buffer[8];
  listName(0, 3, buffer, 8);
  EXPECT_EQ(Narrow(buffer), "Speaker");
  char16_t unavailable[64];
  listName(0, 2, unavailable, 64);
  EXPECT_EQ(Narrow(unavailable), "<Device not available>");
  listName(0, 5, unavailable, 64);
  EXPECT_EQ(Narrow(unavailable), "<Device not available>");
}

// With more endpoints than a table holds, the first hundred are listed; a default
// past them is still selected, so the enumeration succeeds, and nothing beyond the
// table is written.
TEST_F(LibraryOverStation, MoreEndpointsThanTheTableHolds) {
  uint32_t late = 0;
  for (int i = 0; i < 128; ++i) {
    const proto::SoundDevice d =
        plug(sound_device("Speaker Set " + std::to_string(i), true, true, false));
    ASSERT_NE(d.id, 0u);
    if (i == 118) late = d.id;  // the 121st render endpoint
  }
  ASSERT_EQ(Request(proto::SoundSetDefault{late, proto::kRender, proto::kAllRoles}), 0u);
  EXPECT_TRUE(Enumerate());
  EXPECT_EQ(Count(0), 130);
  EXPECT_EQ(render_[99].index, 99);
  for (int i = 0; i < epv::kEndpointListLength; ++i) EXPECT_EQ(render_[i].selected, 0) << i;
  EXPECT_EQ(Narrow(capture_[0].name), "Microphone (USB Audio Device)");
  // Selecting inside and past the table.
  EXPECT_TRUE(Select(0, 50));
  EXPECT_EQ(render_[50].selected, 1);
  EXPECT_TRUE(Select(0, 125));
  EXPECT_EQ(render_[50].selected, 0);
  EXPECT_FALSE(Select(0, 130));
  EXPECT_FALSE(Select(0, -1));
}

// The walk finds a volume and a mute where the endpoint has them; a mute that cannot
// be read is known to be there but does not count.
TEST_F(LibraryOverStation, TopologyWalk) {
  struct Case {
    const char* what;
    bool volume, mute, muteFails;
    bool result;
    int hasMute;
  } cases[] = {
      {"volume and mute", true, true, false, true, 1},
      {"volume only", true, false, false, true, 0},
      {"readable mute only", false, true, false, true, 1},
      {"unreadable mute only", false, true, true, false, 1},
      {"no controls", false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh library for each, as a program that starts.
    FreeLibrary(module_);
    module_ = LoadLibraryA(VZ_ENDPOINT_LIBRARY);
    ASSERT_NE(module_, nullptr);
    render_ = Bind<epv::EndpointEntry*>("RenderDevList");
    auto devtop = Bind<epv::epvdevtop_t>("epvdevtop");
    proto::SoundDevice d = sound_device(std::string("Walk ") + c.what, c.volume, c.mute, false);
    d.playback.mute_fail = c.muteFails ? 1 : 0;
    const uint32_t id = plug(d).id;
    ASSERT_NE(id, 0u);
    // The walk is of the selected endpoint: the default after an enumeration.
    ASSERT_EQ(Request(proto::SoundSetDefault{id, proto::kRender, proto::kAllRoles}), 0u);
    Enumerate();
    const int at = Find(render_, std::string("Speakers (Walk ") + c.what + ")");
    ASSERT_GE(at, 0);
    EXPECT_EQ(devtop(0, at), c.result);
    EXPECT_EQ(render_[at].hasMute, c.hasMute);
    unplug(id);
  }
}

// An endpoint without controls, made the default: its volume, range and mute read as
// nothing and writes change nothing.
TEST_F(LibraryOverStation, WithoutControlsEverythingReadsEmpty) {
  const proto::SoundDevice plain = plug(sound_device("Plain", false, false, false));
  ASSERT_EQ(Request(proto::SoundSetDefault{plain.id, proto::kRender, proto::kAllRoles}), 0u);
  Enumerate();
  ASSERT_EQ(Narrow(render_[2].name), "Speakers (Plain)");
  EXPECT_EQ(render_[2].selected, 1);
  auto getVolume = Bind<epv::epvGetVolume_t>("epvGetVolume");
  int valid = 7;
  EXPECT_EQ(getVolume(0, 0, &valid), 0.0f);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(Bind<epv::epvSetVolume_t>("epvSetVolume")(0, -6.0f, 0), 0);
  float min = 1, max = 1, step = 1;
  Bind<epv::epvGetVolRange_t>("epvGetVolRange")(0, &min, &max, &step);
  EXPECT_EQ(min + max + step, 0.0f);
  Bind<epv::epvSetMute_t>("epvSetMute")(0, TRUE);
  proto::SoundDevice stored;
  ASSERT_EQ(client::ThreadQueue::current()->call(proto::SoundGet{plain.id}, stored), 0u);
  EXPECT_EQ(stored.playback.muted, 0);
  EXPECT_EQ(Bind<epv::epvGetMute_t>("epvGetMute")(0), FALSE);
  // A direction other than 0 or 1 counts as capture, never as a third table.
  EXPECT_EQ(Count(7), Count(1));
  EXPECT_EQ(getVolume(-3, 0, nullptr), getVolume(1, 0, nullptr));
}

TEST_F(LibraryOverStation, SelectingMovesTheFlagAndANewEnumerationStartsOver) {
  ASSERT_TRUE(Enumerate());
  EXPECT_EQ(render_[1].selected, 1);
  ASSERT_TRUE(Select(0, 0));
  EXPECT_EQ(render_[1].selected, 0);
  EXPECT_EQ(render_[0].selected, 1);
  // A new enumeration starts over: the defaults again.
  ASSERT_TRUE(Enumerate());
  EXPECT_EQ(render_[0].selected, 0);
  EXPECT_EQ(render_[1].selected, 1);
  // Refreshing a list touches neither the tables nor the selection.
  EXPECT_EQ(Bind<epv::epvrefreshdevicelist_t>("epvrefreshdevicelist")(0), S_OK);
  EXPECT_EQ(render_[1].selected, 1);
  EXPECT_EQ(Narrow(render_[1].name), "Speakers (Built-in Audio)");
}

}  // namespace
}  // namespace vz::test
