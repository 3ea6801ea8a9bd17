// The endpoint library over the station's endpoint services with 100 endpoints per
// direction: the enumeration (epvdevenum) and the selection of one pair with its
// ranges (what ActiveMixer asks of the library), in time and station requests, beside
// the bare listing of the same endpoints' names through the services.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "epvdevtopvolctrl.h"
#include "functiondiscoverykeys_devpkey.h"
#include "mmdeviceapi.h"
#include "support/request_counter.h"
#include "support/sound_devices.h"
#include "support/station.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each figure is the median of 20 runs.
constexpr int kRuns = 20;

struct Figure {
  double ms;
  uint64_t requests;
};

// Times f over kRuns runs and returns the median time. The request count is overwritten each run,
// so it is the last run's count and not a sum.
template <typename F>
Figure Median(F&& f) {
  std::vector<double> ms;
  uint64_t requests = 0;
  for (int i = 0; i < kRuns; ++i) {
    // Requests counted as the station counter's difference across one call of f.
    const uint64_t before = vz::test::StationRequests();
    auto t0 = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    requests = vz::test::StationRequests() - before;
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], requests};
}

// Every endpoint's name through the services themselves.
void BareListing(IMMDeviceEnumerator* enumerator) {
  for (EDataFlow flow : {eRender, eCapture}) {
    IMMDeviceCollection* collection = nullptr;
    // A failed enumeration returns at once, so capture is not listed if render fails.
    if (FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &collection))) return;
    UINT count = 0;
    collection->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
      IMMDevice* device = nullptr;
      if (FAILED(collection->Item(i, &device))) continue;
      IPropertyStore* store = nullptr;
      if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &store))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        // The name is read and cleared at once: only the cost of fetching it counts.
        store->GetValue(PKEY_Device_FriendlyName, &value);
        PropVariantClear(&value);
        store->Release();
      }
      device->Release();
    }
    collection->Release();
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  vz::test::PrivateStation station;
  for (int i = 0; i < 98; ++i)
    if (!vz::test::plug(vz::test::sound_device("Bench Device " + std::to_string(i))).id) {
      std::fprintf(stderr, "cannot plug device %d\n", i);
      return 1;
    }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* enumerator = nullptr;
  CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                   reinterpret_cast<void**>(&enumerator));
  HMODULE library = LoadLibraryA(VZ_ENDPOINT_LIBRARY);
  // Both the library and the enumerator are checked here, after both attempts.
  if (!library || !enumerator) return 1;
  // The entry points are looked up by name in the loaded library.
  auto devenum = reinterpret_cast<vz::epv::epvdevenum_t>(GetProcAddress(library, "epvdevenum"));
  auto count =
      reinterpret_cast<vz::epv::epvGetDevListCnt_t>(GetProcAddress(library, "epvGetDevListCnt"));
  auto select = reinterpret_cast<vz::epv::epvSlctDevFromList_t>(
      GetProcAddress(library, "epvSlctDevFromList"));
  auto range =
      reinterpret_cast<vz::epv::epvGetVolRange_t>(GetProcAddress(library, "epvGetVolRange"));

  const Figure bare = Median([&] { BareListing(enumerator); });
  bool listed = false;
  const Figure enumeration = Median([&] { listed = devenum(); });
  // Each run makes the same two selections and the same two range reads.
  const Figure selection = Median([&] {
    float a, b, c;
    select(0, 50);
    select(1, 50);
    range(0, &a, &b, &c);
    range(1, &a, &b, &c);
  });
  // The counts are read after all runs, from the library's state at that point.
  std::printf("%d render and %d capture endpoints (%s)\n", count(0), count(1),
              listed ? "enumerated" : "NOT enumerated");
  std::printf("bare listing of every name: median %.2f ms, %llu station requests\n", bare.ms,
              static_cast<unsigned long long>(bare.requests));
  // The ratio puts the library's enumeration against the bare listing of the same endpoints.
  std::printf("epvdevenum: median %.2f ms (%.2f x the bare listing), %llu station requests\n",
              enumeration.ms, enumeration.ms / bare.ms,
              static_cast<unsigned long long>(enumeration.requests));
  std::printf("selecting a pair and reading both ranges: median %.2f ms, %llu station requests\n",
              selection.ms, static_cast<unsigned long long>(selection.requests));
  FreeLibrary(library);
  enumerator->Release();
  return 0;
}
