// The shape of an endpoint's topology: the walk the endpoint library makes finds the
// volume and the mute a device has, in either direction, and nothing it lacks. These
// objects are made from what the station said, so no station is needed here.
#include <gtest/gtest.h>

#include <string>

#include "mmdevice/enumerator.h"
#include "support/endpoint_walk.h"

namespace vz::mmdevice {
namespace {

// Builds the endpoint info for device key 7 in either direction. The two directions differ only in
// id and description, so the friendly name comes out as "Speakers (USB Audio Device)" or
// "Microphone (USB Audio Device)". The volume range of -45 to 0 dB in 1.5 dB steps over 2 channels
// is what the walk test reads back through GetLevelRange.
EndpointInfo endpoint(EDataFlow flow, bool volume, bool mute) {
  EndpointInfo e;
  e.key = {7, flow};
  e.id = flow == eRender ? u"{0.0.0.00000000}.{vz-7}" : u"{0.0.1.00000000}.{vz-7}";
  e.description = flow == eRender ? u"Speakers" : u"Microphone";
  e.adapter = u"USB Audio Device";
  e.friendly = e.description + u" (" + e.adapter + u")";
  e.has_volume = volume;
  e.has_mute = mute;
  e.channels = 2;
  e.min_db = -45;
  e.max_db = 0;
  e.step_db = 1.5f;
  return e;
}

TEST(Topology, TheWalkFindsWhatTheDeviceHas) {
  struct Case {
    EDataFlow flow;
    bool volume, mute;
    int parts_seen;  // the adapter's parts the walk stands on
  };
  // The rows cover both directions with both controls, with one control and with none. Per the
  // table, the walk stands on 1 part only when the device has neither volume nor mute.
  const Case cases[] = {
      {eRender, true, true, 2},   {eCapture, true, true, 2},  {eRender, true, false, 2},
      {eCapture, false, true, 2}, {eRender, false, false, 1}, {eCapture, false, false, 1},
  };
  for (const Case& c : cases) {
    // Labels every failure inside the loop with its row's direction and flags, since one test body
    // runs all six rows.
    SCOPED_TRACE(testing::Message()
                 << "flow " << c.flow << " volume " << c.volume << " mute " << c.mute);
    // The device is made with new and owned through its reference count. The Release check at the
    // end proves the walk gave back every reference it took.
    auto* device = new Device(endpoint(c.flow, c.volume, c.mute));
    test::WalkResult walk;
    ASSERT_TRUE(test::walk_topology(device, c.flow, walk));
    EXPECT_EQ(walk.volume != nullptr, c.volume);
    EXPECT_EQ(walk.mute != nullptr, c.mute);
    EXPECT_EQ(walk.parts_seen, c.parts_seen);
    if (walk.volume) {
      UINT channels = 0;
      // lo and hi start at values that differ from the expected -45 and 0, so a GetLevelRange that
      // wrote nothing cannot pass by accident.
      float lo = 0, hi = 1, step = 0;
      walk.volume->GetChannelCount(&channels);
      // Asks for channel 1, the second of the two channels, so the range is checked beyond the
      // first channel.
      walk.volume->GetLevelRange(1, &lo, &hi, &step);
      EXPECT_EQ(channels, 2u);
      EXPECT_EQ(lo, -45.0f);
      EXPECT_EQ(hi, 0.0f);
      EXPECT_EQ(step, 1.5f);
    }
    // The walk's references must go first. Only then can the device's own Release return 0.
    walk.release();
    EXPECT_EQ(device->Release(), 0u);
  }
}

TEST(Topology, TheOtherWayLeadsNowhere) {
  // Walking a playback endpoint with the outgoing parts goes back to the jack's end.
  auto* device = new Device(endpoint(eRender, true, true));
  test::WalkResult walk;
  // Walking a playback endpoint as capture still succeeds. It just finds neither control.
  ASSERT_TRUE(test::walk_topology(device, eCapture, walk));
  EXPECT_FALSE(walk.volume);
  EXPECT_FALSE(walk.mute);
  walk.release();
  device->Release();
}

TEST(Topology, PartsDescribeThemselves) {
  auto* device = new Device(endpoint(eRender, true, true));
  IDeviceTopology* topology = nullptr;
  // Walks the topology by hand. It goes from the endpoint's connector 0 to the jack it is
  // connected to, then from the jack's part to the adapter's topology. That topology holds 2
  // connectors and 2 subunits.
  ASSERT_EQ(device->Activate(IID_IDeviceTopology, CLSCTX_ALL, nullptr,
                             reinterpret_cast<void**>(&topology)),
            S_OK);
  IConnector* mine = nullptr;
  ASSERT_EQ(topology->GetConnector(0, &mine), S_OK);
  IConnector* jack = nullptr;
  ASSERT_EQ(mine->GetConnectedTo(&jack), S_OK);
  IPart* part = nullptr;
  ASSERT_EQ(jack->QueryInterface(IID_IPart, reinterpret_cast<void**>(&part)), S_OK);
  IDeviceTopology* adapter = nullptr;
  ASSERT_EQ(part->GetTopologyObject(&adapter), S_OK);
  UINT connectors = 0, subunits = 0;
  adapter->GetConnectorCount(&connectors);
  adapter->GetSubunitCount(&subunits);
  EXPECT_EQ(connectors, 2u);
  EXPECT_EQ(subunits, 2u);

  ISubunit* volume = nullptr;
  ASSERT_EQ(adapter->GetSubunit(0, &volume), S_OK);
  IPart* volume_part = nullptr;
  ASSERT_EQ(volume->QueryInterface(IID_IPart, reinterpret_cast<void**>(&volume_part)), S_OK);
  UINT local = 0;
  volume_part->GetLocalId(&local);
  // A local id carries its part type in the PARTTYPE_MASK bits. For the volume subunit those bits
  // must equal PARTTYPE_FLAG_SUBUNIT.
  EXPECT_EQ(local & PARTTYPE_MASK, static_cast<UINT>(PARTTYPE_FLAG_SUBUNIT));
  IPart* by_id = nullptr;
  // Looking a part up by its local id must give back the same part. The test checks this by
  // comparing the two global ids.
  ASSERT_EQ(adapter->GetPartById(local, &by_id), S_OK);
  LPWSTR a = nullptr, b = nullptr;
  volume_part->GetGlobalId(&a);
  by_id->GetGlobalId(&b);
  EXPECT_EQ(std::u16string(a), std::u16string(b));
  // Both global ids are allocated for the caller, so each is freed with CoTaskMemFree.
  CoTaskMemFree(a);
  CoTaskMemFree(b);
  UINT controls = 0;
  volume_part->GetControlInterfaceCount(&controls);
  // The volume subunit exposes exactly one control interface, IAudioVolumeLevel. Asking that part
  // for a mute fails with E_NOINTERFACE.
  EXPECT_EQ(controls, 1u);
  IControlInterface* control = nullptr;
  ASSERT_EQ(volume_part->GetControlInterface(0, &control), S_OK);
  GUID iid{};
  control->GetIID(&iid);
  EXPECT_TRUE(IsEqualIID(iid, IID_IAudioVolumeLevel));
  void* none = nullptr;
  EXPECT_EQ(volume_part->Activate(CLSCTX_ALL, IID_IAudioMute, &none), E_NOINTERFACE);
  IPart* missing = nullptr;
  // An id the adapter does not know gives E_INVALIDARG and leaves the output null.
  EXPECT_EQ(adapter->GetPartById(0x12345, &missing), E_INVALIDARG);
  EXPECT_EQ(missing, nullptr);

  // The wave connector at the far end is connected to nothing.
  IConnector* wave = nullptr;
  ASSERT_EQ(adapter->GetConnector(1, &wave), S_OK);
  BOOL connected = TRUE;
  wave->IsConnected(&connected);
  EXPECT_FALSE(connected);
  IConnector* nothing = nullptr;
  EXPECT_EQ(wave->GetConnectedTo(&nothing), E_NOTFOUND);
  IPartsList* list = nullptr;
  IPart* wave_part = nullptr;
  wave->QueryInterface(IID_IPart, reinterpret_cast<void**>(&wave_part));
  // The wave part at the far end has no parts feeding into it, so listing them fails with
  // E_NOTFOUND.
  EXPECT_EQ(wave_part->EnumPartsIncoming(&list), E_NOTFOUND);

  // Releases everything taken, newest first. The interfaces whose calls failed stay null and are
  // left out of the list. The device goes through IMMDevice* so that its conversion to IUnknown*
  // follows that interface.
  for (IUnknown* u : std::initializer_list<IUnknown*>{wave_part, wave, control, by_id, volume_part,
                                                      volume, adapter, part, jack, mine, topology,
                                                      static_cast<IMMDevice*>(device)})
    u->Release();
}

}  // namespace
}  // namespace vz::mmdevice
