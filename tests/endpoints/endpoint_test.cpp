// The endpoint view on the default machine: endpoints, their properties and topology,
// volume levels and mutes, and the errors of each call.
#include <thread>

#include "endpoint_fixture.h"
#include "support/sound_devices.h"
#include "windows.h"

namespace vz::test {
namespace {

// For each direction, the test requires at least two active endpoints. Each friendly name must
// equal the description followed by the adapter's name in parentheses, and at least one adapter
// name must contain "USB".
TEST_F(EndpointTest, DefaultMachineHasTheHandsetAndASoundCard) {
  for (EDataFlow flow : {eRender, eCapture}) {
    auto devices = active(flow);
    ASSERT_GE(devices.size(), 2u) << "direction " << flow;
    bool handset = false;
    for (IMMDevice* d : devices) {
      const std::string adapter = property_of(d, PKEY_DeviceInterface_FriendlyName);
      const std::string description = property_of(d, PKEY_Device_DeviceDesc);
      EXPECT_EQ(property_of(d, PKEY_Device_FriendlyName), description + " (" + adapter + ")");
      handset |= adapter.find("USB") != std::string::npos;
      DWORD state = 0;
      EXPECT_EQ(d->GetState(&state), S_OK);
      EXPECT_EQ(state, DEVICE_STATE_ACTIVE);
      IMMEndpoint* endpoint = nullptr;
      // The endpoint interface must report the same direction the enumeration was asked for.
      ASSERT_EQ(d->QueryInterface(IID_IMMEndpoint, reinterpret_cast<void**>(&endpoint)), S_OK);
      EDataFlow got = eAll;
      endpoint->GetDataFlow(&got);
      EXPECT_EQ(got, flow);
      endpoint->Release();
    }
    EXPECT_TRUE(handset);
    release_all(devices);
  }
}

TEST_F(EndpointTest, AnIdFindsItsEndpointAgain) {
  IMMDevice* d = default_endpoint(eRender);
  ASSERT_TRUE(d);
  LPWSTR id = nullptr;
  ASSERT_EQ(d->GetId(&id), S_OK);
  IMMDevice* again = nullptr;
  ASSERT_EQ(enumerator_->GetDevice(id, &again), S_OK);
  EXPECT_EQ(id_of(again), narrow(id));
  EXPECT_EQ(property_of(again, PKEY_Device_FriendlyName), property_of(d, PKEY_Device_FriendlyName));
  again->Release();
  // An id that names no endpoint gives E_NOTFOUND and leaves the output null.
  EXPECT_EQ(enumerator_->GetDevice(u"{0.0.0.00000000}.{nothing}", &again), E_NOTFOUND);
  EXPECT_EQ(again, nullptr);
  // The id is freed only here, after its last use in the comparison above.
  CoTaskMemFree(id);
  d->Release();
}

TEST_F(EndpointTest, BadArgumentsAreRefused) {
  IMMDeviceCollection* c = nullptr;
  // EDataFlow runs from eRender (0) to eAll (2), so 3 is out of range. 0x10 lies outside the four
  // state bits of DEVICE_STATEMASK_ALL.
  EXPECT_EQ(enumerator_->EnumAudioEndpoints(static_cast<EDataFlow>(3), DEVICE_STATE_ACTIVE, &c),
            E_INVALIDARG);
  EXPECT_EQ(enumerator_->EnumAudioEndpoints(eRender, 0x10, &c), E_INVALIDARG);
  EXPECT_EQ(enumerator_->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, nullptr), E_POINTER);
  IMMDevice* d = nullptr;
  // eAll is valid for enumerating endpoints but not for asking for a default.
  EXPECT_EQ(enumerator_->GetDefaultAudioEndpoint(eAll, eConsole, &d), E_INVALIDARG);
  EXPECT_EQ(enumerator_->GetDefaultAudioEndpoint(eRender, static_cast<ERole>(3), &d), E_INVALIDARG);

  ASSERT_EQ(enumerator_->EnumAudioEndpoints(eAll, DEVICE_STATEMASK_ALL, &c), S_OK);
  UINT n = 0;
  c->GetCount(&n);
  // n is one past the last index.
  EXPECT_EQ(c->Item(n, &d), E_INVALIDARG);
  EXPECT_EQ(d, nullptr);
  // d now holds the first endpoint in any state and is used by the rest of the test.
  ASSERT_EQ(c->Item(0, &d), S_OK);
  c->Release();

  IPropertyStore* store = nullptr;
  // Endpoint properties are read-only: opening for writing is denied, and so is a write through a
  // store opened for reading.
  EXPECT_EQ(d->OpenPropertyStore(STGM_READWRITE, &store), E_ACCESSDENIED);
  ASSERT_EQ(d->OpenPropertyStore(STGM_READ, &store), S_OK);
  PROPVARIANT v;
  PropVariantInit(&v);
  // A key with a zero fmtid and pid 77.
  EXPECT_EQ(store->GetValue({{}, 77}, &v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY) << "a property the endpoint does not have reads as empty";
  EXPECT_EQ(store->SetValue(PKEY_Device_FriendlyName, v), STG_E_ACCESSDENIED);
  store->Release();
  void* other = nullptr;
  EXPECT_EQ(d->Activate(IID_IAudioMute, CLSCTX_ALL, nullptr, &other), E_NOINTERFACE)
      << "an endpoint activates only its topology here";
  d->Release();
}

TEST_F(EndpointTest, TheWalkFindsVolumeAndMuteAcrossTheConnection) {
  for (EDataFlow flow : {eRender, eCapture}) {
    IMMDevice* d = default_endpoint(flow);
    ASSERT_TRUE(d);
    IDeviceTopology* topology = nullptr;
    ASSERT_EQ(
        d->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&topology)),
        S_OK);
    // subunits is preset to 9 so that reading 0 proves GetSubunitCount wrote it. The endpoint's
    // own topology is one connector and nothing more.
    UINT connectors = 0, subunits = 9;
    topology->GetConnectorCount(&connectors);
    topology->GetSubunitCount(&subunits);
    EXPECT_EQ(connectors, 1u);
    EXPECT_EQ(subunits, 0u);
    IConnector* c = nullptr;
    ASSERT_EQ(topology->GetConnector(0, &c), S_OK);
    c->Release();
    // Index 1 is past the only connector. The connector is then fetched again for the checks that
    // follow.
    EXPECT_EQ(topology->GetConnector(1, &c), E_INVALIDARG);
    ASSERT_EQ(topology->GetConnector(0, &c), S_OK);
    LPWSTR adapter = nullptr;
    ASSERT_EQ(c->GetDeviceIdConnectedTo(&adapter), S_OK);
    EXPECT_NE(narrow(adapter), id_of(d)) << "the connection leads into the adapter";
    CoTaskMemFree(adapter);
    ISubunit* not_a_subunit = nullptr;
    EXPECT_EQ(c->QueryInterface(IID_ISubunit, reinterpret_cast<void**>(&not_a_subunit)),
              E_NOINTERFACE);
    c->Release();
    topology->Release();

    WalkResult walk;
    // walk_topology follows the connection into the adapter's topology. volume and mute are the
    // control interfaces found there, volume_part and mute_part are the parts that carry them, and
    // walk.release gives them all back.
    ASSERT_TRUE(walk_topology(d, flow, walk));
    EXPECT_TRUE(walk.volume) << "direction " << flow;
    EXPECT_TRUE(walk.mute);
    GUID subtype{};
    walk.volume_part->GetSubType(&subtype);
    EXPECT_TRUE(IsEqualGUID(subtype, KSNODETYPE_VOLUME));
    walk.release();
    d->Release();
  }
}

TEST_F(EndpointTest, LevelsAreKeptInDecibelsWithinTheRange) {
  IMMDevice* d = default_endpoint(eRender);
  ASSERT_TRUE(d);
  WalkResult walk;
  // The && stops before walk.volume is read if the walk failed.
  ASSERT_TRUE(walk_topology(d, eRender, walk) && walk.volume);
  IAudioVolumeLevel* v = walk.volume;
  UINT channels = 0;
  ASSERT_EQ(v->GetChannelCount(&channels), S_OK);
  ASSERT_GE(channels, 1u);
  float lo = 0, hi = 0, step = 0;
  ASSERT_EQ(v->GetLevelRange(0, &lo, &hi, &step), S_OK);
  EXPECT_LT(lo, hi);
  EXPECT_EQ(v->GetLevelRange(channels, &lo, &hi, &step), E_INVALIDARG);

  struct Case {
    float set, expect;
  };
  // Exact bounds are kept, and values 50 dB past either end are clamped to that end. The tolerance
  // is one step, or 0.01 dB when the range reports no step.
  const Case cases[] = {{lo, lo}, {hi, hi}, {hi + 50, hi}, {lo - 50, lo}};
  for (const Case& c : cases) {
    ASSERT_EQ(v->SetLevel(0, c.set, nullptr), S_OK);
    // Preset to a value outside any level, so a call that writes nothing shows up.
    float got = 1234;
    ASSERT_EQ(v->GetLevel(0, &got), S_OK);
    EXPECT_NEAR(got, c.expect, step > 0 ? step : 0.01f) << "set " << c.set;
  }
  // SetLevelUniform must set every channel, which the loop checks one channel at a time.
  ASSERT_EQ(v->SetLevelUniform(lo, nullptr), S_OK);
  for (UINT ch = 0; ch < channels; ++ch) {
    float got = 1234;
    v->GetLevel(ch, &got);
    EXPECT_NEAR(got, lo, 0.01f) << "channel " << ch;
  }
  float got = 0;
  EXPECT_EQ(v->GetLevel(channels, &got), E_INVALIDARG);
  EXPECT_EQ(v->SetLevel(channels, lo, nullptr), E_INVALIDARG);

  // 2 is neither TRUE nor FALSE, so the checks show GetMute really wrote the value.
  BOOL mute = 2;
  ASSERT_EQ(walk.mute->SetMute(TRUE, nullptr), S_OK);
  ASSERT_EQ(walk.mute->GetMute(&mute), S_OK);
  EXPECT_EQ(mute, TRUE);
  ASSERT_EQ(walk.mute->SetMute(FALSE, nullptr), S_OK);
  walk.mute->GetMute(&mute);
  EXPECT_EQ(mute, FALSE);
  walk.release();
  d->Release();
}

TEST_F(EndpointTest, ControlChangesAreHeardOnTheNotificationThread) {
  IMMDevice* d = default_endpoint(eRender);
  ASSERT_TRUE(d);
  WalkResult walk;
  ASSERT_TRUE(walk_topology(d, eRender, walk) && walk.volume && walk.mute);
  // The sinks live on this stack with refs at 1. Registration takes a reference, which
  // unregistering returns, so both must be unregistered before the test ends.
  CountingNotify volume_heard, mute_heard;
  ASSERT_EQ(walk.volume_part->RegisterControlChangeCallback(IID_IAudioVolumeLevel, &volume_heard),
            S_OK);
  ASSERT_EQ(walk.mute_part->RegisterControlChangeCallback(IID_IAudioMute, &mute_heard), S_OK);
  EXPECT_EQ(walk.mute_part->RegisterControlChangeCallback(IID_IAudioVolumeLevel, &mute_heard),
            E_NOINTERFACE)
      << "the mute subunit has no volume";

  walk.volume->SetLevel(0, -12.0f, nullptr);
  // Notification is asynchronous, so eventually polls. The sender is this process, but the call
  // arrives on another thread.
  ASSERT_TRUE(eventually([&] { return volume_heard.calls >= 1; }));
  EXPECT_EQ(volume_heard.last_sender, GetCurrentProcessId());
  EXPECT_NE(volume_heard.last_thread, GetCurrentThreadId());
  EXPECT_FALSE(volume_heard.had_context);
  EXPECT_EQ(mute_heard.calls, 0);

  const GUID context = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // A non-null event context must reach the callback, so had_context turns true.
  walk.mute->SetMute(TRUE, &context);
  ASSERT_TRUE(eventually([&] { return mute_heard.calls >= 1; }));
  EXPECT_TRUE(mute_heard.had_context);

  EXPECT_EQ(walk.volume_part->UnregisterControlChangeCallback(&volume_heard), S_OK);
  // Unregistering a second time finds nothing and gives E_NOTFOUND.
  EXPECT_EQ(walk.volume_part->UnregisterControlChangeCallback(&volume_heard), E_NOTFOUND);
  walk.mute_part->UnregisterControlChangeCallback(&mute_heard);
  EXPECT_EQ(volume_heard.refs, 1u) << "unregistering gives the reference back";
  // Unmutes again so later tests start from an unmuted endpoint.
  walk.mute->SetMute(FALSE, nullptr);
  walk.release();
  d->Release();
}

TEST_F(EndpointTest, AChangeInAnotherProcessReachesTheCallback) {
  IMMDevice* d = default_endpoint(eCapture);
  ASSERT_TRUE(d);
  WalkResult walk;
  ASSERT_TRUE(walk_topology(d, eCapture, walk) && walk.volume_part);
  CountingNotify heard;
  ASSERT_EQ(walk.volume_part->RegisterControlChangeCallback(IID_IAudioVolumeLevel, &heard), S_OK);
  // The child sets the capture level to 6 dB in its own process. Exit code 1 means setup failed
  // and 2 means SetLevel failed, so the assert on 0 tells them apart.
  Child other([] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IMMDeviceEnumerator* e = nullptr;
    IMMDevice* dev = nullptr;
    WalkResult w;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&e))) ||
        FAILED(e->GetDefaultAudioEndpoint(eCapture, eConsole, &dev)) ||
        !walk_topology(dev, eCapture, w) || !w.volume)
      return 1;
    return SUCCEEDED(w.volume->SetLevel(0, 6.0f, nullptr)) ? 0 : 2;
  });
  // The pid is read before wait, then compared with the sender the callback recorded.
  const DWORD other_pid = static_cast<DWORD>(other.pid());
  ASSERT_EQ(other.wait(), 0);
  ASSERT_TRUE(eventually([&] { return heard.calls >= 1; }));
  EXPECT_EQ(heard.last_sender, other_pid);
  float level = 0;
  walk.volume->GetLevel(0, &level);
  EXPECT_EQ(level, 6.0f) << "the microphone's range is 0 to 24 dB";
  walk.volume_part->UnregisterControlChangeCallback(&heard);
  walk.release();
  d->Release();
}

// A side switched to fail keeps its endpoint listed and its volume working; only what
// the switch names fails.
TEST_F(EndpointTest, FailingSidesRefuseTheirNameOrMute) {
  proto::SoundDevice faulty = sound_device("Faulty Headset");
  // The playback side fails its name and the recording side fails its mute. The cases table
  // mirrors this: render cannot open its property store but mutes, and capture opens its store but
  // cannot read its mute.
  faulty.playback.name_fail = 1;
  faulty.recording.mute_fail = 1;
  const proto::SoundDevice added = plug(faulty);
  ASSERT_NE(added.id, 0u);
  struct Case {
    uint8_t flow;
    bool name, mute;
  } cases[] = {{proto::kRender, false, true}, {proto::kCapture, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flow);
    const std::string id = added.side(c.flow).endpoint_id;
    IMMDevice* d = nullptr;
    // Endpoint ids are ASCII here, so each char is widened to one UTF-16 unit.
    ASSERT_EQ(enumerator_->GetDevice(std::u16string(id.begin(), id.end()).c_str(), &d), S_OK);
    IPropertyStore* store = nullptr;
    EXPECT_EQ(SUCCEEDED(d->OpenPropertyStore(STGM_READ, &store)), c.name);
    if (store) store->Release();
    WalkResult walk;
    ASSERT_TRUE(walk_topology(d, static_cast<EDataFlow>(c.flow), walk));
    ASSERT_TRUE(walk.volume && walk.mute);
    BOOL muted = 7;
    EXPECT_EQ(SUCCEEDED(walk.mute->GetMute(&muted)), c.mute);
    float db = 1;
    EXPECT_EQ(walk.volume->GetLevel(0, &db), S_OK);
    // Both sides still report -12 dB, which shows that the failure switches leave the volume
    // control working.
    EXPECT_EQ(db, -12.0f);
    walk.release();
    d->Release();
  }
  // Unplugging the device restores the default machine for the tests that follow.
  unplug(added.id);
}

}  // namespace
}  // namespace vz::test
