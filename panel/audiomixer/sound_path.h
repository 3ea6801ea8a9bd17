// TSoundPath: the one interface behind TAudioMixer. The component chooses a path once,
// at construction: the mixer path (wave and mixer services) or the endpoint path (the
// endpoint library). Everything that differs between the two lives behind this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vz::panel {

using AnsiString = std::string;

// A line's volume (0..65535 per channel) and mute (0 or 1), each absent where the
// device has none.
struct TLineLevels {
  std::optional<int> Left;
  std::optional<int> Right;  // absent on a line read with one channel
  std::optional<int> Mute;
};

class TSoundPath {
 public:
  virtual ~TSoundPath() = default;

  // Refreshes the device lists; false when the path cannot list devices now.
  virtual bool Enumerate() = 0;
  // flow 0: playback, 1: recording.
  virtual int DeviceCount(int flow) = 0;
  // "" past the last device or when the device cannot be read.
  virtual AnsiString DeviceName(int flow, int index, bool shortName) = 0;

  // Selects the handset's playback and recording pair (names containing outName and
  // inName); true when the pair is open. The found names are set only on success.
  virtual bool SelectPair(const AnsiString& outName, const AnsiString& inName, AnsiString& foundOut,
                          AnsiString& foundIn, bool sameDevice) = 0;
  virtual void Close() = 0;
  virtual bool Active() const = 0;

  // dest: destination (mixer path) or flow (endpoint path); conn: -1 for the
  // destination line, else one of its source lines (mixer path only). Absent when
  // there is no such line.
  virtual std::optional<TLineLevels> Levels(int dest, int conn) = 0;
  // Writes what `levels` holds; an absent right channel takes the left's value.
  virtual bool SetLevels(int dest, int conn, const TLineLevels& levels) = 0;
  // The line of the open mixer that holds a control, as (dest, conn).
  virtual std::optional<std::pair<int, int>> FindControl(uint32_t controlId) const = 0;

  // Whether the path knows the Windows default devices itself; if not, the component
  // asks the Sound control panel.
  virtual bool KnowsDefaults() const = 0;
  // The default playback and recording device indexes, when both are known.
  virtual std::optional<std::pair<int, int>> Defaults() = 0;
  // Whether the path's line-change notifications mean a device change worth raising.
  virtual bool RaisesLineChanges() const = 0;
};

}  // namespace vz::panel
