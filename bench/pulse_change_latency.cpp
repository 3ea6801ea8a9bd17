// From a level change made by another libpulse client to a listener of a station that
// mirrors the server (the station's own process between them), beside a bare libpulse
// subscriber that hears the same change and reads the new volume, timed in the same run.
// Each change is heard by both, so both figures come from the same changes.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "bench_support.h"
#include "client/thread_queue.h"
#include "protocol/sound.h"
#include "support/pulse_server.h"
#include "support/station.h"

namespace {

constexpr int kWarmup = 30;
constexpr int kRounds = 400;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// When each listener last heard a level change, and how many it heard.
struct Heard {
  std::atomic<uint64_t> count{0};
  std::atomic<int64_t> at_ns{0};
  void now() {
    at_ns.store(now_ns());
    count.fetch_add(1);
  }
};
Heard station_heard, bare_heard;

// A libpulse client on a threaded loop of its own: the writer, or the bare subscriber.
struct PulseClient {
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  pa_context* context = nullptr;

  bool connect(const std::string& server) {
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "bench");
    pa_context_set_state_callback(
        context,
        [](pa_context*, void* l) {
          pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0);
        },
        loop);
    pa_threaded_mainloop_lock(loop);
    pa_threaded_mainloop_start(loop);
    pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
    for (;;) {
      pa_context_state_t s = pa_context_get_state(context);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) {
        pa_threaded_mainloop_unlock(loop);
        return false;
      }
      pa_threaded_mainloop_wait(loop);
    }
    pa_threaded_mainloop_unlock(loop);
    return true;
  }
  ~PulseClient() {
    pa_threaded_mainloop_stop(loop);
    if (context) pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
  }
};

// The bare subscriber: on a sink's change it reads the sink, as the station must.
void subscribe_bare(PulseClient& c) {
  pa_threaded_mainloop_lock(c.loop);
  pa_context_set_subscribe_callback(
      c.context,
      [](pa_context* ctx, pa_subscription_event_type_t t, uint32_t index, void*) {
        if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK) return;
        pa_operation_unref(pa_context_get_sink_info_by_index(
            ctx, index,
            [](pa_context*, const pa_sink_info* i, int eol, void*) {
              if (!eol && i) bare_heard.now();
            },
            nullptr));
      },
      nullptr);
  pa_operation_unref(pa_context_subscribe(c.context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr));
  pa_threaded_mainloop_unlock(c.loop);
}

void station_listener(std::atomic<bool>* ready, std::atomic<bool>* stop) {
  vz::client::ThreadQueue::register_handler(
      vz::proto::kind_of<vz::proto::SoundEvent>,
      [](vz::client::ThreadQueue&, const vz::transport::Packet& p) {
        vz::proto::SoundEvent e;
        if (p.decode(e) && e.kind == vz::proto::kLevelChanged) station_heard.now();
      });
  auto* q = vz::client::ThreadQueue::current();
  vz::proto::Empty e;
  if (!q || q->call(vz::proto::SoundWatch{1}, e) != 0) return;
  ready->store(true);
  while (!stop->load()) q->wait_packets(50);
}

bool wait_for(const Heard& h, uint64_t count) {
  for (int i = 0; i < 20000 && h.count.load() < count; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  return h.count.load() >= count;
}

}  // namespace

int main() {
  auto server = vz::bench::pulse_with_handset();
  if (!server) return 0;
  vz::test::PrivateStation station({"--sound", "pulse", "--sound-server", server->address()});
  std::atomic<bool> ready{false}, stop{false};
  std::thread listener(station_listener, &ready, &stop);
  PulseClient writer, bare;
  if (!writer.connect(server->address()) || !bare.connect(server->address())) {
    std::printf("cannot reach the private server\n");
    return 1;
  }
  subscribe_bare(bare);
  while (!ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::vector<double> station_us, bare_us;
  for (int round = 0; round < kWarmup + kRounds; ++round) {
    const uint64_t s0 = station_heard.count.load(), b0 = bare_heard.count.load();
    pa_cvolume v;
    pa_cvolume_set(&v, 2, round % 2 ? PA_VOLUME_NORM / 2 : PA_VOLUME_NORM / 3);
    const int64_t start = now_ns();
    pa_threaded_mainloop_lock(writer.loop);
    pa_operation_unref(pa_context_set_sink_volume_by_name(writer.context, "usb_handset_out", &v,
                                                          nullptr, nullptr));
    pa_threaded_mainloop_unlock(writer.loop);
    if (!wait_for(station_heard, s0 + 1) || !wait_for(bare_heard, b0 + 1)) {
      std::printf("a change was not heard (round %d)\n", round);
      return 1;
    }
    // Let anything else the change stirred settle before the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (round < kWarmup) continue;
    station_us.push_back(static_cast<double>(station_heard.at_ns.load() - start) / 1000.0);
    bare_us.push_back(static_cast<double>(bare_heard.at_ns.load() - start) / 1000.0);
  }
  auto s = vz::bench::figures(station_us);
  auto b = vz::bench::figures(bare_us);
  std::printf(
      "pactl-style level change to a station listener: median %7.1f us, p99 %7.1f us (%d)\n",
      s.median_us, s.p99_us, kRounds);
  std::printf("the same change to a bare libpulse subscriber:  median %7.1f us, p99 %7.1f us\n",
              b.median_us, b.p99_us);
  std::printf("ratio of medians: %.2fx (target: within 1.3x)\n", s.median_us / b.median_us);
  stop.store(true);
  listener.join();
  vz::test::stop_private_station();
  return 0;
}
