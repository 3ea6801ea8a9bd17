// What the sound tests share: "winmm.dll" bound by name, a private station with the
// built-in machine, station requests as the tools make them, and devices plugged in
// for one test and pulled after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/thread_queue.h"
#include "mmsystem.h"
#include "protocol/sound_views.h"
#include "support/station.h"
#include "windows.h"

namespace vz::test {

struct MmApi {
  MmApi();
  bool loaded = false;
  decltype(&waveOutGetNumDevs) OutDevs = nullptr;
  decltype(&waveOutGetDevCapsA) OutCaps = nullptr;
  decltype(&waveInGetNumDevs) InDevs = nullptr;
  decltype(&waveInGetDevCapsA) InCaps = nullptr;
  decltype(&mixerGetNumDevs) MixerDevs = nullptr;
  decltype(&mixerGetDevCapsA) MixerCaps = nullptr;
  decltype(&mixerGetID) GetID = nullptr;
  decltype(&mixerOpen) Open = nullptr;
  decltype(&mixerClose) Close = nullptr;
  decltype(&mixerGetLineInfoA) LineInfo = nullptr;
  decltype(&mixerGetLineControlsA) LineControls = nullptr;
  decltype(&mixerGetControlDetailsA) GetDetails = nullptr;
  decltype(&mixerSetControlDetails) SetDetails = nullptr;
};
const MmApi& mm();

// A request on the calling thread's connection: 0 or the Windows error code.
template <typename Req>
uint32_t ask(const Req& req, typename Req::Reply& rep) {
  auto* q = client::ThreadQueue::current();
  return q ? q->call(req, rep) : ERROR_NOT_READY;
}
proto::SoundModel model();
proto::SoundDevice device(uint32_t id);

// A device description as a profile gives it ("name" and the sides).
proto::SoundDevice described(const std::string& json);

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mm().loaded); }
  void TearDown() override {
    proto::Empty e;
    for (uint32_t id : plugged_) ask(proto::SoundRemove{id}, e);
  }
  // Plugs a device in for this test; returns its id.
  uint32_t plug(const proto::SoundDevice& d);
  uint32_t plug(const std::string& json) { return plug(described(json)); }
  void pulled(uint32_t id) { std::erase(plugged_, id); }

  // Where a device stands among the wave devices of a direction and the mixers.
  static UINT wave_index(uint32_t id, uint8_t flow);
  static UINT mixer_index(uint32_t id);

 private:
  std::vector<uint32_t> plugged_;
};

}  // namespace vz::test
