// One model, two views: a change made through the endpoint view or the mixer view is
// seen in the other and reaches the listeners of both; devices that come and go raise
// the endpoint notifications and the "winmm_devicechange" broadcast.
#include <set>

#include "endpoint_fixture.h"
#include "mmsystem.h"
#include "protocol/sound_scale.h"
#include "support/sound_devices.h"
#include "support/test_window.h"
#include "windows.h"

namespace vz::test {
namespace {

// The control of the device's mixer that shows a side's level (kind volume) or mute.
uint32_t bound_control(const proto::SoundDevice& d, uint8_t side, uint8_t kind) {
  // Scans every destination on the given side and returns the id of the first control of that kind
  // that is bound. It returns 0 when there is none, which callers assert against.
  for (const proto::SoundDestination& dst : d.destinations)
    if (dst.side == side)
      for (const proto::SoundControl& c : dst.line.controls)
        if (c.kind == kind && c.bound) return c.id;
  return 0;
}

// Fetches the whole sound model on this thread's queue. It returns the first device whose name
// starts with prefix, since rfind at position 0 tests for a prefix. When no device matches, the
// default-constructed device has a false id.
proto::SoundDevice device_named(const std::string& prefix) {
  proto::SoundModel model;
  client::ThreadQueue::current()->call(proto::SoundList{}, model);
  for (const proto::SoundDevice& d : model.devices)
    if (d.name.rfind(prefix, 0) == 0) return d;
  return {};
}

IMMDevice* endpoint_of(IMMDeviceEnumerator* e, const proto::SoundDevice& d, uint8_t flow) {
  IMMDevice* device = nullptr;
  // Widens the narrow endpoint id one char at a time, which keeps ASCII ids intact. If GetDevice
  // fails, device stays null. The caller owns the returned reference.
  std::u16string id(d.side(flow).endpoint_id.begin(), d.side(flow).endpoint_id.end());
  e->GetDevice(id.c_str(), &device);
  return device;
}

TEST_F(EndpointTest, EachViewSeesTheOthersChangesAndTellsItsListeners) {
  const proto::SoundDevice usb = device_named("USB");
  ASSERT_TRUE(usb.id);
  const uint32_t volume_control = bound_control(usb, proto::kRender, proto::kVolumeControl);
  ASSERT_TRUE(volume_control) << "the handset's mixer shows the speaker level";

  Log mixer_heard;
  // The mixer window records the lParam of each control-change message as text, so it can later be
  // compared with the control id. The window's handle goes to MixerOpen as a 32-bit value.
  WindowThread mixer_window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == MM_MIXM_CONTROL_CHANGE) mixer_heard.add(std::to_string(l));
    return DefWindowProcA(h, m, w, l);
  });
  proto::MixerOpened opened;
  ASSERT_EQ(client::ThreadQueue::current()->call(
                proto::MixerOpen{usb.id, static_cast<uint32_t>(
                                             reinterpret_cast<uintptr_t>(mixer_window.hwnd()))},
                opened),
            0u);

  IMMDevice* speakers = endpoint_of(enumerator_, usb, proto::kRender);
  ASSERT_TRUE(speakers);
  WalkResult walk;
  ASSERT_TRUE(walk_topology(speakers, eRender, walk) && walk.volume);
  CountingNotify endpoint_heard;
  ASSERT_EQ(walk.volume_part->RegisterControlChangeCallback(IID_IAudioVolumeLevel, &endpoint_heard),
            S_OK);
  const proto::SoundSide& side = usb.playback;

  // Through the endpoint view: the mixer's value follows, both listeners hear it.
  ASSERT_EQ(
      walk.volume->SetLevelUniform(static_cast<float>(side.min_db + 3 * side.step_db), nullptr),
      S_OK);
  // Both notifications arrive asynchronously, so each is polled with eventually rather than
  // checked once.
  ASSERT_TRUE(eventually([&] { return endpoint_heard.calls >= 1; }));
  ASSERT_TRUE(eventually([&] { return !mixer_heard.lines().empty(); }));
  EXPECT_EQ(mixer_heard.lines().front(), std::to_string(volume_control));
  proto::SoundDevice now;
  // Re-reads the device from the station. Every channel value of the bound volume control must
  // equal the mixer-scale value mapped from the dB level just set.
  client::ThreadQueue::current()->call(proto::SoundGet{usb.id}, now);
  for (const proto::SoundDestination& dst : now.destinations) {
    for (const proto::SoundControl& c : dst.line.controls) {
      if (c.id != volume_control) continue;
      for (int32_t v : c.values) {
        EXPECT_EQ(v,
                  proto::mixer_from_db(side.min_db + 3 * side.step_db, side.min_db, side.max_db));
      }
    }
  }

  // Through the mixer view: the endpoint's level follows, both listeners hear it.
  const int before = endpoint_heard.calls;
  mixer_heard.clear();
  proto::MixerSetValues set;
  set.device = usb.id;
  set.control = volume_control;
  for (const proto::SoundDestination& dst : now.destinations)
    for (const proto::SoundControl& c : dst.line.controls)
      if (c.id == volume_control) set.values.assign(c.values.size(), 40000);
  proto::Empty e;
  ASSERT_EQ(client::ThreadQueue::current()->call(set, e), 0u);
  ASSERT_TRUE(eventually([&] { return endpoint_heard.calls > before; }));
  ASSERT_TRUE(eventually([&] { return !mixer_heard.lines().empty(); }));
  float level = 0;
  ASSERT_EQ(walk.volume->GetLevel(0, &level), S_OK);
  // The level read back may differ from the mapped value by up to one step_db.
  EXPECT_NEAR(level, proto::db_from_mixer(40000, side.min_db, side.max_db), side.step_db);
  // The change came from this process, so the endpoint callback reports this process as its
  // sender.
  EXPECT_EQ(endpoint_heard.last_sender, GetCurrentProcessId());

  walk.volume_part->UnregisterControlChangeCallback(&endpoint_heard);
  walk.release();
  speakers->Release();
  client::ThreadQueue::current()->call(proto::MixerClose{opened.handle}, e);
}

TEST_F(EndpointTest, DevicesThatComeAndGoAreAnnounced) {
  RecordingClient client;
  ASSERT_EQ(enumerator_->RegisterEndpointNotificationCallback(&client), S_OK);
  // Atomic because the window procedure runs on the WindowThread's thread while the test polls
  // from its own.
  std::atomic<int> broadcasts{0};
  const UINT devicechange = RegisterWindowMessageA("winmm_devicechange");
  WindowThread top([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == devicechange) ++broadcasts;
    return DefWindowProcA(h, m, w, l);
  });
  // Counts the active render endpoints before plugging, then releases them right away.
  auto first = active(eRender);
  const size_t before = first.size();
  release_all(first);

  proto::SoundDevice added = plug(sound_device("Plugged Headset"));
  ASSERT_TRUE(added.id);
  const std::string speakers = added.playback.endpoint_id;
  const std::string microphone = added.recording.endpoint_id;
  // One plugged device adds both a playback and a recording endpoint, and each is announced on its
  // own.
  EXPECT_TRUE(eventually([&] { return client.has("added " + speakers); }));
  EXPECT_TRUE(eventually([&] { return client.has("added " + microphone); }));
  EXPECT_TRUE(eventually([&] { return broadcasts >= 1; }));
  auto now = active(eRender);
  EXPECT_EQ(now.size(), before + 1);
  release_all(now);

  proto::Empty e;
  ASSERT_EQ(client::ThreadQueue::current()->call(
                proto::SoundSetDefault{added.id, proto::kRender, proto::kAllRoles}, e),
            0u);
  EXPECT_TRUE(eventually([&] { return client.has("default 0 1 " + speakers); }));
  ASSERT_EQ(client::ThreadQueue::current()->call(
                proto::SoundSetState{added.id, proto::kCapture, proto::kStateUnplugged}, e),
            0u);
  // 8 is DEVICE_STATE_UNPLUGGED, set here on the recording side only.
  EXPECT_TRUE(eventually([&] { return client.has("state " + microphone + " 8"); }));

  // Unplugged, its endpoints stay, not present, as Windows reports it.
  ASSERT_TRUE(unplug(added.id));
  // After unplugging, the endpoint moves to state 4, DEVICE_STATE_NOTPRESENT, without a removal
  // notification.
  EXPECT_TRUE(eventually([&] { return client.has("state " + speakers + " 4"); }));
  EXPECT_FALSE(client.has("removed " + speakers));
  IMMDevice* def = default_endpoint(eRender);
  ASSERT_TRUE(def) << "the default moves on when its device goes";
  EXPECT_NE(id_of(def), speakers);
  def->Release();
  IMMDevice* gone = nullptr;
  std::u16string wide(speakers.begin(), speakers.end());
  // GetDevice still finds the endpoint of a device that is gone, and reports it as not present.
  ASSERT_EQ(enumerator_->GetDevice(wide.c_str(), &gone), S_OK);
  DWORD state = 0;
  EXPECT_EQ(gone->GetState(&state), S_OK);
  EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_NOTPRESENT));
  gone->Release();
  // Plugged again, the same endpoints are active; renamed, their names change.
  ASSERT_EQ(plug(sound_device("Plugged Headset")).id, added.id);
  EXPECT_TRUE(eventually([&] { return client.has("state " + speakers + " 1"); }));
  ASSERT_EQ(
      client::ThreadQueue::current()->call(proto::SoundRename{added.id, "Renamed Headset"}, e), 0u);
  EXPECT_TRUE(eventually([&] { return client.has("property " + speakers + " 14"); }));
  EXPECT_TRUE(eventually([&] { return client.has("property " + microphone + " 14"); }));
  ASSERT_TRUE(unplug(added.id));

  ASSERT_EQ(enumerator_->UnregisterEndpointNotificationCallback(&client), S_OK);
  // A second unregister of the same client fails with E_NOTFOUND.
  EXPECT_EQ(enumerator_->UnregisterEndpointNotificationCallback(&client), E_NOTFOUND);
  // A notification already on its way holds the client until it has been delivered.
  EXPECT_TRUE(eventually([&] { return client.refs == 1u; })) << client.refs << " references";
  const size_t heard = client.lines().size();
  unplug(plug(sound_device("Unheard")).id);
  // A fixed wait, since nothing should arrive that could be polled for.
  Sleep(100);
  EXPECT_EQ(client.lines().size(), heard) << "an unregistered client hears nothing more";
}

TEST_F(EndpointTest, MoreThanAHundredEndpointsInOneDirection) {
  constexpr int kMore = 120;
  for (int i = 0; i < kMore; ++i)
    ASSERT_TRUE(plug(sound_device("Speaker Array " + std::to_string(i), true, true, false)).id);
  auto render = active(eRender);
  // The +2 leaves room for render endpoints that exist before the test plugs anything. Capture
  // staying at exactly 2 shows that none of the 120 devices adds a microphone.
  EXPECT_GE(render.size(), static_cast<size_t>(kMore + 2));
  std::set<std::string> ids, names;
  for (IMMDevice* d : render) {
    ids.insert(id_of(d));
    names.insert(property_of(d, PKEY_Device_FriendlyName));
  }
  // Every endpoint must have its own id and its own friendly name, even past a hundred in one
  // direction.
  EXPECT_EQ(ids.size(), render.size());
  EXPECT_EQ(names.size(), render.size());
  // The last device plugged keeps the "description (device)" naming pattern.
  EXPECT_TRUE(names.count("Speakers (Speaker Array 119)"));
  auto capture = active(eCapture);
  EXPECT_EQ(capture.size(), 2u) << "speaker arrays add no microphones";
  release_all(render);
  release_all(capture);
}

}  // namespace
}  // namespace vz::test
