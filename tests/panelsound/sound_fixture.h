// The panel over a machine of fake sound devices: the handset ("USB Audio Device") and a
// built-in device, each with its own mixer. Control ids: speaker volume 1, mute 2; its
// first source volume 3, mute 4; microphone volume 5, mute 6 (the built-in mixer's ids
// are 100 more).
#pragma once

#include "fake_winmm.h"
#include "fixture.h"

namespace vz::panel_test {

namespace fakemm = vz::test::fakemm;

inline constexpr DWORD kSpeakerVolume = 1, kSpeakerMute = 2, kSourceVolume = 3, kSourceMute = 4,
                       kMicVolume = 5, kMicMute = 6;

class PanelSoundTest : public PanelTest {
 protected:
  void SetUp() override;
  // The status word 0x101 with a periodic status; the first brings the groups up.
  void Linked();
  LONG Value(DWORD control) { return fakemm::control(MixerOf(control), control).values.at(0); }
  void SetValue(DWORD control, LONG v);
  int Writes(DWORD control) { return fakemm::calls().writes[control]; }
  static int MixerOf(DWORD control) { return control >= 100 ? 1 : 0; }
  // A key status from the bridge (handset present, client attached).
  void Key(uint8_t code) { Status(0x101, code); }
};

}  // namespace vz::panel_test
