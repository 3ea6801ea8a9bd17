/*
 * Chooses the Sound panel's caption, its tab names and the audio page by Windows version, and
 * keeps a requested page number within range.
 */
#include "pages.h"

namespace vz::rundll32 {

PanelPages panel_pages(unsigned major, unsigned minor) {
  // Windows 5.0 has the device boxes on page 1, later 5.x versions on page 2, and 6 and up on no
  // page at all.
  if (major == 5 && minor == 0)
    return {"Sounds and Multimedia Properties", {"Sounds", "Audio", "Hardware"}, 1};
  if (major == 5)
    return {"Sounds and Audio Devices Properties",
            {"Volume", "Sounds", "Audio", "Voice", "Hardware"},
            2};
  if (major >= 6) return {"Sound", {"Playback", "Recording", "Sounds", "Communications"}, -1};
  return {"Multimedia Properties", {"Audio"}, 0};
}

int shown_page(const PanelPages& panel, int requested) {
  // A page number outside the list, such as 7 on a four-page panel, shows page 0.
  return requested >= 0 && requested < static_cast<int>(panel.pages.size()) ? requested : 0;
}

}  // namespace vz::rundll32
