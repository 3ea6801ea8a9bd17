#include "message_names.h"

#include <strings.h>

#include <cstdlib>

namespace vzctl {

namespace {

struct Named {
  const char* name;
  UINT msg;
};

// The messages the programs, the form framework and the platform send or handle.
constexpr Named kMessages[] = {
    {"WM_NULL", 0x0000},
    {"WM_CREATE", 0x0001},
    {"WM_DESTROY", 0x0002},
    {"WM_MOVE", 0x0003},
    {"WM_SIZE", 0x0005},
    {"WM_ACTIVATE", 0x0006},
    {"WM_SETFOCUS", 0x0007},
    {"WM_KILLFOCUS", 0x0008},
    {"WM_ENABLE", 0x000A},
    {"WM_SETTEXT", 0x000C},
    {"WM_GETTEXT", 0x000D},
    {"WM_GETTEXTLENGTH", 0x000E},
    {"WM_PAINT", 0x000F},
    {"WM_CLOSE", 0x0010},
    {"WM_QUERYENDSESSION", 0x0011},
    {"WM_QUIT", 0x0012},
    {"WM_ENDSESSION", 0x0016},
    {"WM_SHOWWINDOW", 0x0018},
    {"WM_ACTIVATEAPP", 0x001C},
    {"WM_WINDOWPOSCHANGED", 0x0047},
    {"WM_COPYDATA", 0x004A},
    {"WM_NCCREATE", 0x0081},
    {"WM_NCDESTROY", 0x0082},
    {"WM_KEYDOWN", 0x0100},
    {"WM_KEYUP", 0x0101},
    {"WM_CHAR", 0x0102},
    {"WM_INITDIALOG", 0x0110},
    {"WM_COMMAND", 0x0111},
    {"WM_SYSCOMMAND", 0x0112},
    {"WM_TIMER", 0x0113},
    {"WM_HSCROLL", 0x0114},
    {"WM_VSCROLL", 0x0115},
    {"WM_MOUSEMOVE", 0x0200},
    {"WM_LBUTTONDOWN", 0x0201},
    {"WM_LBUTTONUP", 0x0202},
    {"WM_LBUTTONDBLCLK", 0x0203},
    {"WM_RBUTTONDOWN", 0x0204},
    {"WM_RBUTTONUP", 0x0205},
    {"WM_RBUTTONDBLCLK", 0x0206},
    {"WM_MBUTTONUP", 0x0208},
    {"WM_POWERBROADCAST", 0x0218},
    {"WM_DEVICECHANGE", 0x0219},
    {"WM_WTSSESSION_CHANGE", 0x02B1},
    {"MM_MIXM_LINE_CHANGE", 0x03D0},
    {"MM_MIXM_CONTROL_CHANGE", 0x03D1},
    {"WM_USER", 0x0400},
    // The bridge's and the panel's own messages.
    {"WM_HANDSET_KEY", 0x0464},
    {"WM_CALL_QUERY", 0x0465},
    {"WM_LINK_STATUS", 0x046E},
    {"WM_INSTANCE_CLOSE", 0x046F},
    {"WM_INSTANCE_SHOW", 0x0470},
    {"WM_APP", 0x8000},
};

// Names the programs and the client register at run time.
constexpr const char* kRegistered[] = {
    "SkypeControlAPIDiscover", "SkypeControlAPIAttach", "VEDEVIWiredUIDiscover",
    "VEDEVIWiredUIAttach",     "Vedevi Msg for Vista",  "winmm_devicechange",
};

std::optional<UINT> exact_number(const std::string& name) {
  for (const Named& m : kMessages)
    if (::strcasecmp(m.name, name.c_str()) == 0) return m.msg;
  return std::nullopt;
}

}  // namespace

std::optional<UINT> message_number(const std::string& name) {
  if (auto msg = exact_number(name)) return msg;
  // NAME+N, N decimal or 0x hex, staying within 16 bits.
  size_t plus = name.find('+');
  if (plus == std::string::npos || plus + 1 == name.size()) return std::nullopt;
  auto base = exact_number(name.substr(0, plus));
  std::string offset = name.substr(plus + 1);
  if (!base || !std::isdigit(static_cast<unsigned char>(offset[0]))) return std::nullopt;
  char* end = nullptr;
  unsigned long n = std::strtoul(offset.c_str(), &end, 0);
  if (*end != '\0' || n > 0xFFFF || *base + n > 0xFFFF) return std::nullopt;
  return static_cast<UINT>(*base + n);
}

bool is_registered_name(const std::string& name) {
  for (const char* r : kRegistered)
    if (::strcasecmp(r, name.c_str()) == 0) return true;
  return false;
}

std::string message_name(UINT msg) {
  for (const Named& m : kMessages)
    if (m.msg == msg) return m.name;
  return {};
}

std::vector<std::string> known_message_names() {
  std::vector<std::string> out;
  for (const Named& m : kMessages) out.emplace_back(m.name);
  for (const char* r : kRegistered) out.emplace_back(r);
  return out;
}

}  // namespace vzctl
