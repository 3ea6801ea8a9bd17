// Station requests spent listing 100 playback endpoints the way the endpoint library
// does (default endpoint, collection, each endpoint's name and id) and walking each
// one's topology to its volume and mute (activating both, registering a control-change
// callback on each, reading the mute once). Target: at most 4 requests per endpoint.
#include "bench_support.h"
#include "functiondiscoverykeys_devpkey.h"
#include "mmdeviceapi.h"
#include "support/endpoint_walk.h"
#include "support/sound_devices.h"

namespace {

constexpr int kEndpoints = 100;

class Silent : public IControlChangeNotify {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnNotify(DWORD, LPCGUID) override { return S_OK; }
};

// One endpoint as the library takes it in: name, id, topology walk, callbacks, mute.
bool take_in(IMMDeviceCollection* collection, UINT i, IControlChangeNotify* notify) {
  IMMDevice* device = nullptr;
  if (FAILED(collection->Item(i, &device))) return false;
  IPropertyStore* store = nullptr;
  PROPVARIANT name;
  PropVariantInit(&name);
  bool ok = SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store)) &&
            SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &name)) && name.vt == VT_LPWSTR;
  PropVariantClear(&name);
  if (store) store->Release();
  LPWSTR id = nullptr;
  ok = ok && SUCCEEDED(device->GetId(&id));
  CoTaskMemFree(id);
  vz::test::WalkResult walk;
  ok = ok && vz::test::walk_topology(device, eRender, walk) && walk.volume && walk.mute;
  if (ok) {
    BOOL muted = FALSE;
    ok =
        SUCCEEDED(walk.volume_part->RegisterControlChangeCallback(IID_IAudioVolumeLevel, notify)) &&
        SUCCEEDED(walk.mute_part->RegisterControlChangeCallback(IID_IAudioMute, notify)) &&
        SUCCEEDED(walk.mute->GetMute(&muted));
    walk.volume_part->UnregisterControlChangeCallback(notify);
    walk.mute_part->UnregisterControlChangeCallback(notify);
  }
  walk.release();
  device->Release();
  return ok;
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  long rss_before = vz::bench::rss_kib(station);
  for (int i = 0; i < kEndpoints; ++i) {
    if (!vz::test::plug(vz::test::sound_device("Bench Device " + std::to_string(i))).id) {
      std::fprintf(stderr, "cannot add audio device %d\n", i);
      return 1;
    }
  }
  long rss_after = vz::bench::rss_kib(station);

  IMMDeviceEnumerator* e = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                              IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&e))))
    return 1;
  Silent notify;
  const uint64_t before = vz::client::ThreadQueue::requests_made();
  auto t0 = std::chrono::steady_clock::now();
  IMMDevice* def = nullptr;
  IMMDeviceCollection* collection = nullptr;
  UINT count = 0;
  int taken = 0;
  if (SUCCEEDED(e->GetDefaultAudioEndpoint(eRender, eMultimedia, &def)) &&
      SUCCEEDED(e->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &collection)) &&
      SUCCEEDED(collection->GetCount(&count))) {
    for (UINT i = 0; i < count; ++i) taken += take_in(collection, i, &notify) ? 1 : 0;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const uint64_t requests = vz::client::ThreadQueue::requests_made() - before;
  if (collection) collection->Release();
  if (def) def->Release();
  e->Release();

  std::printf("render endpoints listed: %u, taken in with volume and mute: %d (%.1f ms)\n", count,
              taken, ms);
  std::printf("station requests: %llu, per endpoint %.2f  (target: at most 4)\n",
              static_cast<unsigned long long>(requests),
              count ? static_cast<double>(requests) / count : 0.0);
  std::printf(
      "station memory: %ld KiB before, %ld KiB with %d more audio devices (target: under "
      "8 MiB)\n",
      rss_before, rss_after, kEndpoints);
  CoUninitialize();
  vz::bench::stop_station(station);
  return taken >= kEndpoints ? 0 : 1;
}
