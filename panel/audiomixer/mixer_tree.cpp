/*
 * Builds the tree of an open mixer by asking the mixer service for line records and control
 * blocks. TMixerDestinations requests each destination by index, and each TMixerDestination then
 * reads its source lines through TMixerConnections and afterwards its own controls through
 * TMixerControls; every TMixerConnection reads its controls the same way. All requests happen
 * inside the constructors, so a built tree is a snapshot and a failed request only makes a list
 * shorter.
 */
#include "mixer_tree.h"

#include <cstring>

namespace vz::panel {

namespace {

HMIXEROBJ Object(HMIXER mixer) {
  return reinterpret_cast<HMIXEROBJ>(mixer);
}

// A line record asking for destination `destination` (and source `source`).
MIXERLINEA LineRequest(DWORD destination, DWORD source = 0) {
  MIXERLINEA line;
  std::memset(&line, 0, sizeof line);
  // The service checks cbStruct against the record it expects, so it is set before any field is
  // read back.
  line.cbStruct = sizeof line;
  line.dwDestination = destination;
  line.dwSource = source;
  return line;
}

}  // namespace

void TMixerList::Clear() {
  // Each item is freed before the vector is emptied, so the list never keeps a pointer that has
  // already been deleted.
  for (void* item : FList) FreeItem(item);
  FList.clear();
}

// FBuffer is sized from the line's control count and never resized afterwards, which keeps the
// pointers later stored in FItems valid for the object's life.
TMixerControls::TMixerControls(HMIXER mixer, const MIXERLINEA& line) : FBuffer(line.cControls) {
  if (FBuffer.empty()) return;
  MIXERLINECONTROLSA request;
  std::memset(&request, 0, sizeof request);
  request.cbStruct = sizeof request;
  request.dwLineID = line.dwLineID;
  request.cControls = line.cControls;
  request.cbmxctrl = sizeof(MIXERCONTROLA);
  request.pamxctrl = FBuffer.data();
  // On failure FItems stays empty even though FBuffer holds zeroed records, so Count() reports 0
  // rather than unreadable controls.
  if (mixerGetLineControlsA(Object(mixer), &request,
                            MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) != MMSYSERR_NOERROR)
    return;
  for (MIXERCONTROLA& control : FBuffer) FItems.Add(&control);
}

TMixerConnection::TMixerConnection(TAudioMixer* owner, HMIXER mixer, const MIXERLINEA& line)
    : FOwner(owner), FLine(line), FControls(mixer, line) {}

TMixerConnections::TMixerConnections(TAudioMixer* owner, HMIXER mixer,
                                     const MIXERLINEA& destination)
    : FOwner(owner) {
  // A failed source is skipped, so later sources move up: if source 1 of 3 fails, source 2 becomes
  // connection 1.
  for (DWORD source = 0; source < destination.cConnections; ++source) {
    MIXERLINEA line = LineRequest(destination.dwDestination, source);
    if (mixerGetLineInfoA(Object(mixer), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) ==
        MMSYSERR_NOERROR)
      FItems.Add(new TMixerConnection(owner, mixer, line));
  }
}

TMixerDestination::TMixerDestination(TAudioMixer* owner, HMIXER mixer, const MIXERLINEA& line)
    : FOwner(owner),
      FLine(line),
      FConnections(std::make_unique<TMixerConnections>(owner, mixer, line)),
      FControls(std::make_unique<TMixerControls>(mixer, line)) {}

// A count of 0 (for example when the capabilities could not be read) builds an empty list.
TMixerDestinations::TMixerDestinations(TAudioMixer* owner, HMIXER mixer, DWORD count) {
  for (DWORD d = 0; d < count; ++d) {
    MIXERLINEA line = LineRequest(d);
    if (mixerGetLineInfoA(Object(mixer), &line,
                          MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) ==
        MMSYSERR_NOERROR)
      FItems.Add(new TMixerDestination(owner, mixer, line));
  }
}

}  // namespace vz::panel
