// TMixerPath: the component's way over the wave and mixer services. Devices are the
// wave devices; the handset's pair is a playback and a recording device on one mixer,
// whose tree of destination lines, source lines and controls it reads and drives.
#pragma once

#include "mmsystem.h"
#include "sound_path.h"

namespace vz::panel {

class TAudioMixer;
class TMixerDestinations;

class TMixerPath : public TSoundPath {
 public:
  // The open mixer reports its changes to `notify`; `owner` owns the tree's items.
  TMixerPath(TAudioMixer* owner, HWND notify) : FOwner(owner), FNotify(notify) {}
  ~TMixerPath() override { Close(); }

  bool Enumerate() override { return true; }
  int DeviceCount(int flow) override;
  AnsiString DeviceName(int flow, int index, bool shortName) override;
  bool SelectPair(const AnsiString& outName, const AnsiString& inName, AnsiString& foundOut,
                  AnsiString& foundIn, bool sameDevice) override;
  void Close() override;
  bool Active() const override { return FActive; }
  std::optional<TLineLevels> Levels(int dest, int conn) override;
  bool SetLevels(int dest, int conn, const TLineLevels& levels) override;
  std::optional<std::pair<int, int>> FindControl(uint32_t controlId) const override;
  bool KnowsDefaults() const override { return false; }
  std::optional<std::pair<int, int>> Defaults() override { return std::nullopt; }
  // The mixer reports its own lines' changes; the panel follows controls only.
  bool RaisesLineChanges() const override { return false; }

  // Opens one mixer and reads its tree; a mixer without two destinations is refused.
  void Open(int mixerId);

  // The open mixer and its tree, for the tests that look at them.
  HMIXER FMixer = nullptr;
  TMixerDestinations* FDestinations = nullptr;

 private:
  TAudioMixer* FOwner;
  HWND FNotify;
  bool FActive = false;
};

}  // namespace vz::panel
