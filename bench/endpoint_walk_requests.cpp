// Station requests spent listing 100 playback endpoints the way the endpoint library
// does (default endpoint, collection, each endpoint's name and id) and walking each
// one's topology to its volume and mute (activating both, registering a control-change
// callback on each, reading the mute once). Target: at most 4 requests per endpoint.
// With --pulse the endpoints are 100 null sinks of a private PulseAudio server that the
// station mirrors (--sound pulse): the count must not change with the backend.
#include <memory>
#include <string>

#include "bench_support.h"
#include "functiondiscoverykeys_devpkey.h"
#include "mmdeviceapi.h"
#include "support/endpoint_walk.h"
#include "support/pulse_server.h"
#include "support/sound_devices.h"

namespace {

// Also the minimum live-device count awaited in pulse mode and the number of endpoints that must
// be taken in for exit code 0.
constexpr int kEndpoints = 100;

// A callback target that does nothing: AddRef and Release return fixed numbers and count nothing,
// so the stack object in main is never freed through them.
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
  // Each step runs only if every step before it succeeded, yet the store, the name and the id are
  // freed on every path.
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
  // Volume and mute must both be found for the endpoint to count.
  ok = ok && vz::test::walk_topology(device, eRender, walk) && walk.volume && walk.mute;
  if (ok) {
    BOOL muted = FALSE;
    ok =
        SUCCEEDED(walk.volume_part->RegisterControlChangeCallback(IID_IAudioVolumeLevel, notify)) &&
        SUCCEEDED(walk.mute_part->RegisterControlChangeCallback(IID_IAudioMute, notify)) &&
        SUCCEEDED(walk.mute->GetMute(&muted));
    // Both callbacks are unregistered at once, whether or not registering them succeeded.
    walk.volume_part->UnregisterControlChangeCallback(notify);
    walk.mute_part->UnregisterControlChangeCallback(notify);
  }
  walk.release();
  device->Release();
  return ok;
}

// The station's live devices.
size_t live_devices() {
  // Counts devices in the station's sound list not marked removed; 0 when the request fails.
  vz::proto::SoundModel m;
  if (vz::client::ThreadQueue::current()->call(vz::proto::SoundList{}, m) != 0) return 0;
  size_t live = 0;
  for (const auto& d : m.devices) live += !d.removed;
  return live;
}

}  // namespace

int main(int argc, char** argv) {
  // Only a first argument of exactly --pulse selects the PulseAudio backend.
  const bool pulse = argc > 1 && std::string(argv[1]) == "--pulse";
  std::unique_ptr<vz::test::PulseServer> server;
  std::unique_ptr<vz::test::PrivateStation> pulse_station;
  pid_t station = 0;
  long rss_before = 0, rss_after = 0;
  if (pulse) {
    server = std::make_unique<vz::test::PulseServer>();
    if (!server->running()) {
      std::printf("skipped: no private PulseAudio here: %s\n", server->why().c_str());
      return 0;
    }
    for (int i = 0; i < kEndpoints; ++i)
      if (server->add_sink("bench_" + std::to_string(i), "Bench Device " + std::to_string(i),
                           "bench-" + std::to_string(i)) < 0) {
        std::fprintf(stderr, "cannot add sink %d\n", i);
        return 1;
      }
    // This station mirrors the private server, so it starts only after all sinks exist.
    pulse_station = std::make_unique<vz::test::PrivateStation>(
        std::vector<std::string>{"--sound", "pulse", "--sound-server", server->address()});
    station = pulse_station->pid();
    // Waits until the station reports at least kEndpoints live devices; gives up with exit code 1.
    if (!vz::test::eventually([] { return live_devices() >= kEndpoints; })) return 1;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  } else {
    station = vz::bench::start_station();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Memory is measured only on this path, just before and after plugging; in pulse mode both
    // values stay 0 and are not printed.
    rss_before = vz::bench::rss_kib(station);
    for (int i = 0; i < kEndpoints; ++i) {
      if (!vz::test::plug(vz::test::sound_device("Bench Device " + std::to_string(i))).id) {
        std::fprintf(stderr, "cannot add audio device %d\n", i);
        return 1;
      }
    }
    rss_after = vz::bench::rss_kib(station);
  }

  IMMDeviceEnumerator* e = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                              IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&e))))
    return 1;
  Silent notify;
  // Counting and timing start here, so the default endpoint, the collection and every take_in are
  // included.
  const uint64_t before = vz::client::ThreadQueue::requests_made();
  auto t0 = std::chrono::steady_clock::now();
  IMMDevice* def = nullptr;
  IMMDeviceCollection* collection = nullptr;
  UINT count = 0;
  int taken = 0;
  if (SUCCEEDED(e->GetDefaultAudioEndpoint(eRender, eMultimedia, &def)) &&
      SUCCEEDED(e->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &collection)) &&
      SUCCEEDED(collection->GetCount(&count))) {
    // A failed endpoint is not counted but does not stop the loop.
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
  // The per-endpoint figure divides by the listed count, guarded against zero.
  std::printf("station requests: %llu, per endpoint %.2f  (target: at most 4)\n",
              static_cast<unsigned long long>(requests),
              count ? static_cast<double>(requests) / count : 0.0);
  if (pulse)
    std::printf("(the station's devices: %d null sinks of a private PulseAudio server)\n",
                kEndpoints);
  else
    std::printf(
        "station memory: %ld KiB before, %ld KiB with %d more audio devices (target: under "
        "8 MiB)\n",
        rss_before, rss_after, kEndpoints);
  CoUninitialize();
  vz::bench::stop_station(station);
  // Fails unless at least kEndpoints endpoints were taken in with volume and mute.
  return taken >= kEndpoints ? 0 : 1;
}
