/*
 * Recognises the single rundll32 command that is served, the Sound panel's Control_RunDLL, with an
 * optional page number and switch, comparing without regard to case.
 */
#include "command.h"

#include <algorithm>
#include <cctype>

namespace vz::rundll32 {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "mmsys.cpl,,N" or "mmsys.cpl": the page number, 0 when none is given.
std::optional<int> page_of(const std::string& applet) {
  const std::string name = "mmsys.cpl";
  // A shorter argument yields a shorter prefix, which fails the comparison.
  if (lower(applet.substr(0, name.size())) != name) return std::nullopt;
  std::string rest = applet.substr(name.size());
  if (rest.empty()) return 0;
  // The rest must be ",," followed by one or two characters: "mmsys.cpl,," and "mmsys.cpl,,123"
  // are refused.
  if (!rest.starts_with(",,") || rest.size() == 2 || rest.size() > 4) return std::nullopt;
  int page = 0;
  for (char c : rest.substr(2)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // For ",,12": 1, then 12.
    page = page * 10 + (c - '0');
  }
  return page;
}

}  // namespace

std::optional<SoundPanelRequest> parse_command(const std::vector<std::string>& args) {
  // Two arguments, or three with the switch.
  if (args.size() < 2 || args.size() > 3) return std::nullopt;
  if (lower(args[0]) != "shell32.dll,control_rundll") return std::nullopt;
  std::optional<int> page = page_of(args[1]);
  if (!page) return std::nullopt;
  SoundPanelRequest request{*page, false};
  if (args.size() == 3) {
    if (lower(args[2]) != "/two-combos") return std::nullopt;
    request.two_combos = true;
  }
  return request;
}

}  // namespace vz::rundll32
