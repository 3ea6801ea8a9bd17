/*
 * Binds the winmm functions the tests call by name and wraps station requests for the model, one
 * device and plugging. mm() sets up the private station and then the bindings once, on first use.
 * plug records each id so SoundTest's TearDown removes it, and the index helpers read the model
 * anew on each call, so positions reflect every plug and removal so far.
 */
#include "sound_fixture.h"

#include <cstdlib>

#include "machine/sound.h"

namespace vz::test {

namespace {

// Casts GetProcAddress's result to the slot's own pointer type; a missing export leaves the slot
// null.
template <typename F>
void bind(HMODULE module, const char* name, F& slot) {
  slot = reinterpret_cast<F>(GetProcAddress(module, name));
}

}  // namespace

MmApi::MmApi() {
  HMODULE winmm = LoadLibraryA("winmm.dll");
  // Without winmm every slot stays null and loaded stays false, which SoundTest::SetUp asserts.
  if (!winmm) return;
  bind(winmm, "waveOutGetNumDevs", OutDevs);
  bind(winmm, "waveOutGetDevCapsA", OutCaps);
  bind(winmm, "waveInGetNumDevs", InDevs);
  bind(winmm, "waveInGetDevCapsA", InCaps);
  bind(winmm, "mixerGetNumDevs", MixerDevs);
  bind(winmm, "mixerGetDevCapsA", MixerCaps);
  bind(winmm, "mixerGetID", GetID);
  bind(winmm, "mixerOpen", Open);
  bind(winmm, "mixerClose", Close);
  bind(winmm, "mixerGetLineInfoA", LineInfo);
  bind(winmm, "mixerGetLineControlsA", LineControls);
  bind(winmm, "mixerGetControlDetailsA", GetDetails);
  bind(winmm, "mixerSetControlDetails", SetDetails);
  // loaded is true only if all thirteen exports were found.
  loaded = OutDevs && OutCaps && InDevs && InCaps && MixerDevs && MixerCaps && GetID && Open &&
           Close && LineInfo && LineControls && GetDetails && SetDetails;
}

const MmApi& mm() {
  // Declared before a, so the station is constructed before LoadLibraryA runs: function statics
  // start in the order control reaches them.
  static PrivateStation station;  // the library talks to it as soon as it is used
  static MmApi a;
  return a;
}

proto::SoundModel model() {
  proto::SoundModel m;
  // Without the model no index can be worked out, so a failed list ends the process.
  if (ask(proto::SoundList{}, m)) std::abort();
  return m;
}

proto::SoundDevice device(uint32_t id) {
  proto::SoundDevice d;
  // The failure is reported and an empty device is returned, so the test goes on.
  if (ask(proto::SoundGet{id}, d)) ADD_FAILURE() << "no sound device " << id;
  return d;
}

proto::SoundDevice described(const std::string& json) {
  return machine::parse_sound_device(json, "test device");
}

uint32_t SoundTest::plug(const proto::SoundDevice& d) {
  proto::SoundDevice added;
  // On refusal nothing is recorded for TearDown, and 0 is returned.
  if (uint32_t err = ask(proto::SoundAdd{d}, added)) {
    ADD_FAILURE() << "the station refused the device: error " << err;
    return 0;
  }
  plugged_.push_back(added.id);
  return added.id;
}

UINT SoundTest::wave_index(uint32_t id, uint8_t flow) {
  proto::SoundModel m = model();
  return static_cast<UINT>(proto::index_in(proto::wave_devices(m, flow), id));
}

UINT SoundTest::mixer_index(uint32_t id) {
  proto::SoundModel m = model();
  return static_cast<UINT>(proto::index_in(proto::mixer_devices(m), id));
}

}  // namespace vz::test
