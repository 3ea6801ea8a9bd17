/*
 * Builds a fake sound machine for each test and then starts the panel on it. Device lays out one
 * mixer: a Speaker destination with a Wave source, and a Microphone destination. Mixer 0 is the
 * handset's and uses ids 1 to 6; mixer 1 uses the same ids plus 100, which is how MixerOf tells
 * them apart. SetUp also resets the recorded calls and clears the mapper key and the panel's
 * settings key. Linked and SetValue let tests reach a linked state and change the fake values
 * directly.
 */
#include "sound_fixture.h"

#include "kernel/current_profile.h"
#include "winreg.h"

namespace vz::panel_test {

namespace {

// Short names for the winmm control types and the flag that marks a control as holding one value
// for all channels.
constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr DWORD kMute = MIXERCONTROL_CONTROLTYPE_MUTE;
constexpr DWORD kUniform = MIXERCONTROL_CONTROLF_UNIFORM;

// Every id is offset by base, so Device(100) yields ids 101 to 106. Volume controls hold two
// channel values and mutes hold one. The microphone starts at 30000, which the volume tests expect
// to see as the input bar's position.
fakemm::Mixer Device(DWORD base) {
  fakemm::Destination speaker;
  speaker.name = "Speaker";
  speaker.controls = {{base + kSpeakerVolume, kVolume, 0, 0, {0, 0}},
                      {base + kSpeakerMute, kMute, kUniform, 0, {0}}};
  speaker.sources = {fakemm::Line{"Wave",
                                  2,
                                  {{base + kSourceVolume, kVolume, 0, 0, {0, 0}},
                                   {base + kSourceMute, kMute, kUniform, 0, {0}}}}};
  fakemm::Destination microphone;
  microphone.name = "Microphone";
  microphone.controls = {{base + kMicVolume, kVolume, 0, 0, {30000, 30000}},
                         {base + kMicMute, kMute, kUniform, 0, {0}}};
  fakemm::Mixer mixer;
  mixer.destinations = {speaker, microphone};
  return mixer;
}

}  // namespace

void PanelSoundTest::SetUp() {
  UseWindows(5, 1);
  // The machine and the call record are reset so that the Writes counts of each test start at
  // zero.
  fakemm::machine() = {};
  fakemm::calls() = {};
  // The order matters: index 0 must be the handset's mixer because MixerOf maps ids below 100 to
  // mixer 0.
  fakemm::machine().mixers = {Device(0), Device(100)};
  fakemm::machine().outs = {{"USB Audio Device", 0}, {"Realtek HD Audio", 1}};
  fakemm::machine().ins = {{"USB Audio Device", 0}, {"Realtek HD Audio", 1}};
  RegDeleteKeyA(HKEY_CURRENT_USER, kMapperKey);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VEDEVI\\Dialpanel");
  // The base SetUp runs last because it starts the panel, which must find this machine and the
  // cleared keys already in place.
  PanelTest::SetUp();
}

// This is the discovery followed by one periodic status saying the handset is present and the
// client is attached.
void PanelSoundTest::Linked() {
  Discover();
  Periodic(0x101);
}

// It writes every channel of the control in the fake directly. Value reads only channel 0, so
// filling all channels keeps that read meaningful.
void PanelSoundTest::SetValue(DWORD control, LONG v) {
  auto& values = fakemm::control(MixerOf(control), control).values;
  for (LONG& x : values) x = v;
}

}  // namespace vz::panel_test
