// Stands in for the audio mixer component until it is merged: the same operations, no
// sound devices. Removed when panel/audiomixer/ arrives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/vcl.h"

namespace vz::panel {

using TMixerNotifyEvent = std::function<void(vz::forms::TObject*, uint32_t, uint32_t)>;

// Every operation here reports no device: counts are zero, names are empty and the volume calls
// return false, so callers behave as if no mixer were found.
class TAudioMixer : public vz::forms::TComponent {
 public:
  explicit TAudioMixer(vz::forms::TComponent* AOwner) : TComponent(AOwner) {}
  void Enum() { FActive = false; }
  // Both found names are cleared and FActive is set false, so callers get empty handset names and
  // a failed search.
  bool ActiveMixer(const std::string&, const std::string&, std::string& foundOut,
                   std::string& foundIn, bool) {
    foundOut.clear();
    foundIn.clear();
    return FActive = false;
  }
  bool GetVolume(int, int, int&, int&, int&, bool&, bool&) { return false; }
  bool SetVolume(int, int, int, int, int) { return false; }
  int WaveOutDevNum() { return 0; }
  int WaveInDevNum() { return 0; }
  std::string WaveOutDevName(int, bool) { return {}; }
  std::string WaveInDevName(int, bool) { return {}; }
  std::string WaveOutDevNormalName(int) { return {}; }
  std::string WaveInDevNormalName(int) { return {}; }
  std::string WaveOutDevShortName(int) { return {}; }
  std::string WaveInDevShortName(int) { return {}; }
  // Only Enum and ActiveMixer write it, and both set it false.
  bool FActive = false;
  // Nothing in this class calls the three handlers.
  TMixerNotifyEvent OnLineChange, OnCtrlChange, OnPropertyChange;
};

inline int GetOsClass() {
  // A fixed 0 for every caller.
  return 0;
}

}  // namespace vz::panel
