// From a volume set in one process to the control-change callback in another, beside
// the bare cross-process SendMessageA round trip measured in the same run.
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <thread>

#include "bench_support.h"
#include "mmdeviceapi.h"
#include "support/endpoint_walk.h"
#include "windows.h"

namespace {

// Each call of change_to_callback drops its first kWarmup changes and keeps up to kRounds, so
// main's three calls give at most 9,000 samples per series.
constexpr int kWarmup = 200;
constexpr int kRounds = 3000;

using Clock = std::chrono::steady_clock;

// What the listening process's callback leaves for the setter to read.
struct Shared {
  // Lives in a shared anonymous mapping: the child's callback bumps calls, and the parent spins
  // until calls differs from the value it read before setting the level.
  std::atomic<uint64_t> calls{0};
  std::atomic<int64_t> last_ns{0};
};

// The child's stamp is subtracted from the parent's, so both processes must read the same steady
// clock for the difference to mean anything.
int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Made on the child's stack and registered by address; the reference count is only counted and
// never frees the object, which lives until the child calls _exit.
class Listener : public IControlChangeNotify {
 public:
  explicit Listener(Shared* shared) : shared_(shared) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IControlChangeNotify)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  HRESULT STDMETHODCALLTYPE OnNotify(DWORD, LPCGUID) override {
    // The stamp is stored before the count goes up, so once the parent sees calls change, last_ns
    // already holds this callback's time.
    shared_->last_ns.store(now_ns());
    shared_->calls.fetch_add(1);
    return S_OK;
  }

 private:
  Shared* shared_;
  std::atomic<ULONG> refs_{1};
};

// The default playback endpoint's volume control and the part that carries it.
bool open_volume(vz::test::WalkResult& walk) {
  IMMDeviceEnumerator* e = nullptr;
  if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                              IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&e))))
    return false;
  IMMDevice* device = nullptr;
  // The walk runs only when a default endpoint was found, and the result is true only when the
  // walk also found a volume control.
  bool ok = SUCCEEDED(e->GetDefaultAudioEndpoint(eRender, eMultimedia, &device)) &&
            vz::test::walk_topology(device, eRender, walk) && walk.volume;
  if (device) device->Release();
  e->Release();
  return ok;
}

// Two pipes, one per direction: with one, the child could read back its own "ready".
std::vector<double> change_to_callback(Shared* shared) {
  // Returns the microseconds from each SetLevel call to the child's callback; empty when a pipe or
  // the fork fails, or when the child reports it could not register.
  int ready[2], done[2];
  if (::pipe(ready) != 0) return {};
  if (::pipe(done) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return {};
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    return {};
  }
  if (pid == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    // The child sets up COM for itself and opens its own volume part.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    vz::test::WalkResult walk;
    Listener listener(shared);
    // This byte tells the parent whether the callback is registered; a zero makes the parent skip
    // the loop and return no samples.
    char ok = open_volume(walk) && SUCCEEDED(walk.volume_part->RegisterControlChangeCallback(
                                       IID_IAudioVolumeLevel, &listener));
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    char byte = 0;
    // Blocks until the parent closes done[1]. Until then the child stays alive with the callback
    // registered.
    if (::read(done[0], &byte, 1) < 0) ::_exit(1);  // the setter closes its end when done
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char ok = 0;
  std::vector<double> us;
  vz::test::WalkResult walk;
  if (::read(ready[0], &ok, 1) == 1 && ok && open_volume(walk)) {
    for (int i = 0; i < kWarmup + kRounds; ++i) {
      uint64_t before = shared->calls.load();
      int64_t t = now_ns();
      // Alternates between -10 and -20, so each set differs from the level before it.
      walk.volume->SetLevel(0, (i % 2) ? -10.0f : -20.0f, nullptr);
      auto give_up = Clock::now() + std::chrono::seconds(2);
      while (shared->calls.load() == before && Clock::now() < give_up) std::this_thread::yield();
      // A timeout ends the run, but the samples taken so far are kept.
      if (shared->calls.load() == before) {
        std::fprintf(stderr, "no callback within 2 s\n");
        break;
      }
      if (i >= kWarmup) us.push_back(static_cast<double>(shared->last_ns.load() - t) / 1000.0);
    }
  }
  walk.release();
  ::close(done[1]);
  ::close(ready[0]);
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
  return us;
}

}  // namespace

int main() {
  pid_t station = vz::bench::start_station();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The mapping is shared, so the child keeps writing into the same Shared after the fork;
  // placement new constructs its atomics in place.
  auto* shared = static_cast<Shared*>(
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (shared) Shared;
  // Interleaved, so both see the same machine load.
  std::vector<double> changes, sends;
  // Three rounds, each a change run followed by a SendMessageA run.
  for (int round = 0; round < 3; ++round) {
    auto c = change_to_callback(shared);
    auto s = vz::bench::send_round_trips(kWarmup, kRounds);
    changes.insert(changes.end(), c.begin(), c.end());
    sends.insert(sends.end(), s.begin(), s.end());
  }
  // Guards figures, which indexes into its vector and so needs at least one sample.
  if (changes.empty() || sends.empty()) {
    std::fprintf(stderr, "nothing measured\n");
    return 1;
  }
  auto change = vz::bench::figures(changes);
  auto send = vz::bench::figures(sends);
  std::printf("volume set to callback in another process: median %.1f us, p99 %.1f us\n",
              change.median_us, change.p99_us);
  std::printf("cross-process SendMessageA round trip:     median %.1f us, p99 %.1f us\n",
              send.median_us, send.p99_us);
  std::printf("ratio (median): %.2f  (target: within 2)\n", change.median_us / send.median_us);
  CoUninitialize();
  vz::bench::stop_station(station);
  return 0;
}
