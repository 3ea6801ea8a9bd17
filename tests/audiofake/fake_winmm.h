// A fake of the wave and mixer services, defined in this test program so the mixer
// component calls it: tests describe wave devices and mixers with their lines and
// controls, then read what the component asked and wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mmsystem.h"

namespace vz::test::fakemm {

struct Control {
  DWORD id = 0;
  DWORD type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  DWORD flags = 0;
  DWORD items = 0;           // of a MULTIPLE control
  std::vector<LONG> values;  // channel by channel, all items of a channel together
};

struct Line {
  std::string name;
  DWORD channels = 2;
  std::vector<Control> controls;
  bool readable = true;
  bool controlsReadable = true;
};

struct Destination : Line {
  std::vector<Line> sources;
};

struct Mixer {
  std::vector<Destination> destinations;
  bool capsReadable = true;
};

struct WaveDevice {
  std::string name;
  int mixer = 0;  // -1: mixerGetID fails
  bool capsReadable = true;
};

struct Machine {
  std::vector<Mixer> mixers;
  std::vector<WaveDevice> outs, ins;
};

// What the component did, for the tests to read.
struct Calls {
  int opened = -1;  // the open mixer, -1 for none
  HWND callbackWindow = nullptr;
  int opens = 0;
  std::map<DWORD, int> reads;   // control id -> details reads
  std::map<DWORD, int> writes;  // control id -> details writes
  int total = 0;                // calls of any of the functions
};

Machine& machine();
Calls& calls();
// A control of mixer m by id (to set up values and read what was written).
Control& control(int m, DWORD id);

}  // namespace vz::test::fakemm
