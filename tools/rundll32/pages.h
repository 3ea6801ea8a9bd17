// The Sound control panel's pages as each Windows has them: which page a number names,
// and which one holds the audio devices (the playback, recording and MIDI boxes).
#pragma once

#include <string>
#include <vector>

namespace vz::rundll32 {

struct PanelPages {
  std::string title;               // the property sheet's caption
  std::vector<std::string> pages;  // in tab order
  int audio_page = -1;             // the page with the device boxes, -1 for none
};

// The panel of Windows major.minor: 2000's, XP's (and 5.2's), or the newer one whose
// pages hold no device boxes.
PanelPages panel_pages(unsigned major, unsigned minor);

// The page shown for a requested number: that page, or the first when there is none.
int shown_page(const PanelPages& panel, int requested);

}  // namespace vz::rundll32
