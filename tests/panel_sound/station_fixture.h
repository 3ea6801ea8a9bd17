// The panel over the station's own sound devices. Each test has the handset's device,
// "USB Phone" (speaker and microphone on one mixer, as the built-in profile describes
// devices: Speaker with a Wave source, Recording Control with a Microphone source),
// plugged in afresh, beside the machine's "Built-in Audio"; the built-in machine's own
// handset device is unplugged for the whole program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "protocol/sound.h"

namespace vz::panel_test {

// Control ids of a device with the built-in mixer: the Speaker line's volume and mute,
// its Wave source's, the Recording Control's, its Microphone source's.
enum DefaultMixerControl : uint32_t {
  kSpeakerVolume = 1,
  kSpeakerMute,
  kWaveVolume,
  kWaveMute,
  kRecordingVolume,
  kRecordingMute,
};

class PanelStationTest : public PanelTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Plugs a device given as a profile entry in, for this test unless `stays`; its id.
  uint32_t Plug(const std::string& json, bool stays = false);
  void Unplug(uint32_t id);
  // The discovery, then a periodic status saying handset present and client attached.
  void Linked();
  // Picks an entry in each of the client's three lists in turn, as a user would.
  void PickInEachClientList(const std::function<int(forms::TComboBox&)>& entry);
  // A key status from the bridge, handset present.
  void Key(uint8_t code) { Status(0x101, code); }
  // The values the station holds for a control of the handset's device.
  static std::vector<int32_t> Values(uint32_t control) { return ValuesOf(handset_, control); }
  static std::vector<int32_t> ValuesOf(uint32_t device, uint32_t control);
  // Sets every value of a control of the handset's device, as another program would.
  static void SetValue(uint32_t control, int32_t value);
  // Grows with every change the station makes to any value.
  static uint64_t Generation();
  // Answers every query the panel sent since the bridge's log was last cleared, as the
  // client does: "AUDIO_OUT NAME", "AUDIO_IN NAME".
  void AnswerQueries(const std::string& out, const std::string& in);

  static inline uint32_t handset_ = 0;

 private:
  std::vector<uint32_t> plugged_;
};

inline constexpr const char* kHandset = R"({"name": "USB Phone", "playback": {}, "recording": {}})";

}  // namespace vz::panel_test
