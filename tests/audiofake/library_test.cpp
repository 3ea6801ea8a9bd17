// The endpoint library as the panel sees it: its tables and exports, over endpoints
// and signal paths the fake services describe.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "epvdevtopvolctrl.h"
#include "fake_endpoints.h"
#include "support/station.h"
#include "support/test_window.h"
#include "winuser.h"

namespace vz::test {
namespace {

using fake::Endpoint;
using fake::PartSpec;

// PartSpec fields run connector, volume, mute, muteReadable; these presets leave muteReadable
// true, and kConnector only marks a connector.
constexpr PartSpec kVolume{false, true, false};
constexpr PartSpec kMute{false, false, true};
constexpr PartSpec kBoth{false, true, true};
constexpr PartSpec kPlain{};
constexpr PartSpec kConnector{true};

// The static counter gives every endpoint made in this program a distinct id, "{0.0.0.00000000}."
// plus the count, widened char by char to char16_t. The default path is one part with both
// controls.
Endpoint Make(const std::u16string& name, std::vector<PartSpec> path = {kBoth}) {
  static int next = 0;
  Endpoint e;
  for (char c : "{0.0.0.00000000}." + std::to_string(next++)) e.id += static_cast<char16_t>(c);
  e.name = name;
  e.path = std::move(path);
  return e;
}

std::u16string NameOf(const epv::EndpointEntry& entry) {
  return entry.name;
}

// The library loaded into this program, its exports bound; unloaded at the end.
class EndpointLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resets the machine, then lists two render endpoints and one capture endpoint; the defaults
    // stay at index 0 in both directions unless a test changes them before Load.
    fake::machine() = {};
    fake::machine().endpoints[0] = {Make(u"Speakers (Realtek HD Audio)"),
                                    Make(u"Speakers (USB Audio Device)")};
    fake::machine().endpoints[1] = {Make(u"Microphone (USB Audio Device)")};
  }
  void TearDown() override {
    // TopologyWalk frees the library itself and clears module_, so this frees it only when a test
    // left it loaded.
    if (module_) FreeLibrary(module_);
  }

  void Load() {
    module_ = LoadLibraryA(VZ_ENDPOINT_LIBRARY);
    // ASSERT in a void helper returns only from Load; the test itself continues, which is why
    // TopologyWalk checks select_ afterwards.
    ASSERT_NE(module_, nullptr);
    render_ = Bind<epv::EndpointEntry*>("RenderDevList");
    capture_ = Bind<epv::EndpointEntry*>("CaptureDevList");
    devenum_ = Bind<epv::epvdevenum_t>("epvdevenum");
    count_ = Bind<epv::epvGetDevListCnt_t>("epvGetDevListCnt");
    select_ = Bind<epv::epvSlctDevFromList_t>("epvSlctDevFromList");
    getVolume_ = Bind<epv::epvGetVolume_t>("epvGetVolume");
    setVolume_ = Bind<epv::epvSetVolume_t>("epvSetVolume");
    getMute_ = Bind<epv::epvGetMute_t>("epvGetMute");
    setMute_ = Bind<epv::epvSetMute_t>("epvSetMute");
    range_ = Bind<epv::epvGetVolRange_t>("epvGetVolRange");
    notify_ = Bind<epv::epvInitDeviceNotification_t>("epvInitDeviceNotification");
    listName_ = Bind<epv::epvGetListDevName_t>("epvGetListDevName");
    refresh_ = Bind<epv::epvrefreshdevicelist_t>("epvrefreshdevicelist");
    devtop_ = Bind<epv::epvdevtop_t>("epvdevtop");
  }
  template <typename T>
  T Bind(const char* name) {
    // A missing export is reported by name through EXPECT and binding goes on with a null pointer.
    // RenderDevList and CaptureDevList are data exports, so their address is the table itself.
    auto address = GetProcAddress(module_, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<T>(address);
  }

  HMODULE module_ = nullptr;
  epv::EndpointEntry* render_ = nullptr;
  epv::EndpointEntry* capture_ = nullptr;
  epv::epvdevenum_t devenum_ = nullptr;
  epv::epvGetDevListCnt_t count_ = nullptr;
  epv::epvSlctDevFromList_t select_ = nullptr;
  epv::epvGetVolume_t getVolume_ = nullptr;
  epv::epvSetVolume_t setVolume_ = nullptr;
  epv::epvGetMute_t getMute_ = nullptr;
  epv::epvSetMute_t setMute_ = nullptr;
  epv::epvGetVolRange_t range_ = nullptr;
  epv::epvInitDeviceNotification_t notify_ = nullptr;
  epv::epvGetListDevName_t listName_ = nullptr;
  epv::epvrefreshdevicelist_t refresh_ = nullptr;
  epv::epvdevtop_t devtop_ = nullptr;
};

TEST_F(EndpointLibrary, EnumerationFillsTheTablesAndSelectsTheDefaults) {
  // The second render endpoint is made the default; the checks right after Load show that nothing
  // is listed or registered until devenum_ runs.
  fake::machine().defaults[0] = 1;
  Load();
  // Loaded: nothing listed, nothing registered.
  EXPECT_EQ(count_(0), 0);
  EXPECT_EQ(NameOf(render_[0]), u"");
  EXPECT_EQ(fake::endpointClient(), nullptr);

  ASSERT_TRUE(devenum_());
  EXPECT_EQ(count_(0), 2);
  EXPECT_EQ(count_(1), 1);
  // render_[2] and capture_[1] lie past the listed endpoints and stay empty. Only the selected
  // endpoint of each direction, render 1 and capture 0, gets its control callbacks.
  struct Row {
    const epv::EndpointEntry& entry;
    int index;
    std::u16string name;
    int isDefault, hasMute, selected;
  } rows[] = {
      {render_[0], 0, u"Speakers (Realtek HD Audio)", 0, 0, 0},
      {render_[1], 1, u"Speakers (USB Audio Device)", 1, 1, 1},
      {render_[2], 0, u"", 0, 0, 0},
      {capture_[0], 0, u"Microphone (USB Audio Device)", 1, 1, 1},
      {capture_[1], 0, u"", 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.entry.index, r.index);
    EXPECT_EQ(NameOf(r.entry), r.name);
    EXPECT_EQ(r.entry.isDefault, r.isDefault) << NameOf(r.entry).size();
    EXPECT_EQ(r.entry.hasMute, r.hasMute);
    EXPECT_EQ(r.entry.selected, r.selected);
  }
  EXPECT_NE(fake::endpointClient(), nullptr);
  EXPECT_EQ(fake::registrations(),
            (std::multiset<std::string>{"render 1 0 volume", "render 1 0 mute",
                                        "capture 0 0 volume", "capture 0 0 mute"}));
}

TEST_F(EndpointLibrary, SpeakersWithoutAMicrophone) {
  // With no capture endpoint and no capture default, devenum_ reports failure yet still fills the
  // render table.
  fake::machine().endpoints[1].clear();
  fake::machine().defaults[1] = -1;
  Load();
  EXPECT_FALSE(devenum_());
  EXPECT_EQ(NameOf(render_[0]), u"Speakers (Realtek HD Audio)");
  EXPECT_EQ(render_[0].isDefault, 1);
  EXPECT_EQ(NameOf(capture_[0]), u"");
  EXPECT_EQ(count_(1), 0);
}

TEST_F(EndpointLibrary, NamesAreCutAndUnreadableEntriesStayZero) {
  // A 300-unit name comes back cut to 255; the entry whose name can't be read stays all zero
  // bytes, compared byte by byte with a value-initialized entry.
  const std::u16string longName(300, u'x');
  fake::machine().endpoints[0] = {Make(u"Unreadable"), Make(longName)};
  fake::machine().endpoints[0][0].nameReadable = false;
  fake::machine().defaults[0] = 1;
  Load();
  ASSERT_TRUE(devenum_());
  EXPECT_EQ(NameOf(render_[1]), longName.substr(0, 255));
  const epv::EndpointEntry zero{};
  EXPECT_EQ(std::memcmp(&render_[0], &zero, sizeof zero), 0);

  char16_t buffer[8];
  // An 8-unit buffer receives 7 characters and the terminator; both the unreadable entry and index
  // 5, past the list, give the placeholder text.
  listName_(0, 1, buffer, 8);
  EXPECT_EQ(std::u16string(buffer), u"xxxxxxx");
  char16_t unavailable[64];
  listName_(0, 0, unavailable, 64);
  EXPECT_EQ(std::u16string(unavailable), u"<Device not available>");
  listName_(0, 5, unavailable, 64);
  EXPECT_EQ(std::u16string(unavailable), u"<Device not available>");
}

// With more endpoints than a table holds, the first hundred are listed; a default
// past them is still selected, so the enumeration succeeds, and nothing beyond the
// table is written.
TEST_F(EndpointLibrary, MoreEndpointsThanTheTableHolds) {
  auto& render = fake::machine().endpoints[0];
  render.clear();
  // Names cycle through "Speakers a" to "Speakers z"; the default at 120 lies past the table,
  // which is why no slot below is selected.
  for (int i = 0; i < 130; ++i)
    render.push_back(Make(u"Speakers " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26))));
  fake::machine().defaults[0] = 120;
  Load();
  EXPECT_TRUE(devenum_());
  // The count reports all 130 endpoints even though the table stops at index 99.
  EXPECT_EQ(count_(0), 130);
  EXPECT_EQ(render_[99].index, 99);
  for (int i = 0; i < epv::kEndpointListLength; ++i) EXPECT_EQ(render_[i].selected, 0) << i;
  EXPECT_EQ(NameOf(capture_[0]), u"Microphone (USB Audio Device)");
  // Selecting inside and past the table.
  EXPECT_TRUE(select_(0, 50));
  EXPECT_EQ(render_[50].selected, 1);
  EXPECT_TRUE(select_(0, 125));
  EXPECT_EQ(render_[50].selected, 0);
  EXPECT_FALSE(select_(0, 130));
  EXPECT_FALSE(select_(0, -1));
}

// The walk follows the first neighbour of each part through connectors into the next
// topology; the first subunit with a volume and the first with a mute supply them.
TEST_F(EndpointLibrary, TopologyWalk) {
  // Registration strings read direction, endpoint index, part position and control. Example: in
  // "through a connector" parts 0 and 3 are connectors and part 1 is plain, so the volume comes
  // from part 2 and the mute from part 4. An unreadable mute still sets hasMute and registers its
  // callback, but devtop_ fails.
  struct Case {
    const char* what;
    std::vector<PartSpec> path;
    bool result;
    int hasMute;
    std::multiset<std::string> registered;
  } cases[] = {
      {"one subunit with both", {kBoth}, true, 1, {"render 0 0 volume", "render 0 0 mute"}},
      {"through a connector",
       {kConnector, kPlain, kVolume, kConnector, kMute},
       true,
       1,
       {"render 0 2 volume", "render 0 4 mute"}},
      {"first of each wins",
       {kMute, kVolume, kBoth},
       true,
       1,
       {"render 0 1 volume", "render 0 0 mute"}},
      {"volume only", {kVolume, kPlain}, true, 0, {"render 0 0 volume"}},
      {"readable mute only", {kMute}, true, 1, {"render 0 0 mute"}},
      {"unreadable mute only", {{false, false, true, false}}, false, 1, {"render 0 0 mute"}},
      {"no controls", {kPlain, kPlain}, false, 0, {}},
      {"nothing behind the adapter's connector", {}, false, 0, {}},
  };
  // Each case loads the library afresh and unloads it at the end, so tables and registrations
  // start empty for the next case. devenum_'s result is ignored because several paths have no
  // controls.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::machine().endpoints[0] = {Make(u"Speakers", c.path)};
    Load();
    ASSERT_TRUE(select_ != nullptr);
    devenum_();
    EXPECT_EQ(devtop_(0, 0), c.result);
    EXPECT_EQ(render_[0].hasMute, c.hasMute);
    auto registered = fake::registrations();
    // The capture endpoint from SetUp registers as well; only the render path is compared here.
    registered.erase("capture 0 0 volume");
    registered.erase("capture 0 0 mute");
    EXPECT_EQ(registered, c.registered);
    FreeLibrary(module_);
    // Cleared so TearDown doesn't free the library a second time.
    module_ = nullptr;
    EXPECT_TRUE(fake::registrations().empty()) << "unload withdraws every callback";
    EXPECT_EQ(fake::endpointClient(), nullptr);
  }
}

TEST_F(EndpointLibrary, VolumeMuteAndRange) {
  // Render holds -10 and -20 dB, capture -3 and -7 within 0 to 24 dB. getVolume_(0, 1) reads
  // render channel 1, giving -20.
  fake::machine().endpoints[0][0].levels = {-10.0f, -20.0f};
  fake::machine().endpoints[1][0].levels = {-3.0f, -7.0f};
  fake::machine().endpoints[1][0].minDb = 0.0f;
  fake::machine().endpoints[1][0].maxDb = 24.0f;
  Load();
  ASSERT_TRUE(devenum_());
  int valid = 0;
  EXPECT_EQ(getVolume_(0, 1, &valid), -20.0f);
  EXPECT_EQ(valid, 1);
  // Capture reads and writes channel 0 whatever channel is asked for.
  EXPECT_EQ(getVolume_(1, 1, &valid), -3.0f);
  // Capture channel 0 becomes 12 while channel 1 keeps -7; the render write to channel 1 gives
  // {-10, -6}.
  EXPECT_EQ(setVolume_(1, 12.0f, 1), 1);
  EXPECT_EQ(fake::machine().endpoints[1][0].levels, (std::vector<float>{12.0f, -7.0f}));
  EXPECT_EQ(setVolume_(0, -6.0f, 1), 1);
  EXPECT_EQ(fake::machine().endpoints[0][0].levels, (std::vector<float>{-10.0f, -6.0f}));
  float min = 1, max = 1, step = 1;
  // The step is left at the endpoint default of 0.5.
  range_(1, &min, &max, &step);
  EXPECT_EQ(min, 0.0f);
  EXPECT_EQ(max, 24.0f);
  EXPECT_EQ(step, 0.5f);
  setMute_(0, TRUE);
  EXPECT_EQ(getMute_(0), TRUE);
  EXPECT_EQ(fake::machine().endpoints[0][0].muted, TRUE);
  EXPECT_EQ(getMute_(1), FALSE);
}

TEST_F(EndpointLibrary, WithoutControlsEverythingReadsEmpty) {
  // The only render endpoint has a path with no controls, while the capture endpoint from SetUp
  // still has both, so devenum_ fails on the render side alone.
  fake::machine().endpoints[0] = {Make(u"Speakers", {kPlain})};
  Load();
  EXPECT_FALSE(devenum_());
  // valid starts at 7 so the check shows the library writes 0 into it.
  int valid = 7;
  EXPECT_EQ(getVolume_(0, 0, &valid), 0.0f);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(setVolume_(0, -6.0f, 0), 0);
  float min = 1, max = 1, step = 1;
  range_(0, &min, &max, &step);
  EXPECT_EQ(min + max + step, 0.0f);
  // With no mute control, the request changes nothing in the fake and the read gives FALSE.
  setMute_(0, TRUE);
  EXPECT_EQ(fake::machine().endpoints[0][0].muted, FALSE);
  EXPECT_EQ(getMute_(0), FALSE);
  // A direction other than 0 or 1 counts as capture, never as a third table.
  EXPECT_EQ(count_(7), count_(1));
  EXPECT_EQ(getVolume_(-3, 0, nullptr), getVolume_(1, 0, nullptr));
}

TEST_F(EndpointLibrary, SelectingMovesTheFlagAndTheCallbacks) {
  // Both directions select their default, index 0, on enumeration.
  Load();
  ASSERT_TRUE(devenum_());
  EXPECT_EQ(render_[0].selected, 1);
  // Moving the selection to render 1 also moves the render callbacks there, leaving exactly one
  // set per direction.
  ASSERT_TRUE(select_(0, 1));
  EXPECT_EQ(render_[0].selected, 0);
  EXPECT_EQ(render_[1].selected, 1);
  EXPECT_EQ(fake::registrations(),
            (std::multiset<std::string>{"render 1 0 volume", "render 1 0 mute",
                                        "capture 0 0 volume", "capture 0 0 mute"}));
  // A new enumeration starts over: the defaults again.
  ASSERT_TRUE(devenum_());
  EXPECT_EQ(render_[1].selected, 0);
  EXPECT_EQ(render_[0].selected, 1);
  // Enumerating again returns the selection to the default and registers render 0's volume once,
  // not twice.
  EXPECT_EQ(fake::registrations().count("render 0 0 volume"), 1u);
  // Refreshing a list touches neither the tables nor the selection.
  EXPECT_EQ(refresh_(0), S_OK);
  EXPECT_EQ(render_[0].selected, 1);
}

// What the library posts to the panel's window, and that it posts nothing before it
// has been told where to.
TEST_F(EndpointLibrary, Notifications) {
  PrivateStation station;
  Load();
  ASSERT_TRUE(devenum_());
  Log log;
  // The window logs only messages 976 to 978 as "message wParam lParam"; drain dispatches this
  // thread's queued messages before returning the log.
  HWND window = make_window([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg >= 976 && msg <= 978)
      log.add(std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
    return DefWindowProcA(h, msg, w, l);
  });
  auto drain = [&] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    return log.lines();
  };
  IMMNotificationClient* client = fake::endpointClient();
  ASSERT_NE(client, nullptr);
  const PROPERTYKEY anyKey{};
  // Before notify_ names a window, endpoint and control events post nothing.
  client->OnDeviceStateChanged(u"x", DEVICE_STATE_UNPLUGGED);
  client->OnDefaultDeviceChanged(eRender, eConsole, u"x");
  fake::NotifyControls();
  EXPECT_TRUE(drain().empty());

  // The rows show which message each event gets: state and default changes post 976, property
  // changes post 978, and control changes post 977.
  notify_(window, 976, 978, 977);
  struct Row {
    std::function<void()> event;
    std::vector<std::string> posted;
  } rows[] = {
      {[&] { client->OnDeviceStateChanged(u"x", DEVICE_STATE_ACTIVE); }, {"976 1 0"}},
      {[&] { client->OnDeviceStateChanged(u"x", DEVICE_STATE_NOTPRESENT); }, {"976 1 0"}},
      {[&] { client->OnDeviceStateChanged(u"x", 0x10); }, {}},
      {[&] { client->OnDeviceAdded(u"x"); }, {}},
      {[&] { client->OnDeviceRemoved(u"x"); }, {}},
      {[&] { client->OnDefaultDeviceChanged(eCapture, eCommunications, u"x"); }, {"976 1 0"}},
      {[&] { client->OnPropertyValueChanged(u"x", anyKey); }, {"978 1 0"}},
      {[&] { fake::NotifyControls(); }, {"977 0 1", "977 0 1", "977 0 1", "977 0 1"}},
  };
  // Each row starts from an empty log. State 0x10 and the added and removed events post nothing,
  // while NotifyControls posts one 977 for each of the four callbacks, render 0 and capture 0 with
  // volume and mute each.
  for (size_t i = 0; i < std::size(rows); ++i) {
    log.clear();
    rows[i].event();
    EXPECT_EQ(drain(), rows[i].posted) << "row " << i;
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace vz::test
