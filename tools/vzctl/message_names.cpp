/*
 * Maps window message names to numbers and back, using three fixed tables. kMessages is searched
 * both ways. kTrackbarMessages is searched only from name to number, because its numbers overlap
 * WM_USER's range. kRegistered holds names only, since their numbers come from
 * RegisterWindowMessageA at run time. message_number tries an exact case-insensitive match in the
 * first two tables, then a NAME+N sum; message_name searches kMessages alone, and
 * known_message_names lists all three tables in order.
 */
#include "message_names.h"

#include <strings.h>

#include <cstdlib>
#include <span>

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
    // The built-in controls' messages.
    {"EM_GETSEL", 0x00B0},
    {"EM_SETSEL", 0x00B1},
    {"EM_GETLINECOUNT", 0x00BA},
    {"EM_LINEINDEX", 0x00BB},
    {"EM_LINELENGTH", 0x00C1},
    {"EM_REPLACESEL", 0x00C2},
    {"EM_GETLINE", 0x00C4},
    {"EM_LIMITTEXT", 0x00C5},
    {"EM_SETREADONLY", 0x00CF},
    {"BM_GETCHECK", 0x00F0},
    {"BM_SETCHECK", 0x00F1},
    {"BM_GETSTATE", 0x00F2},
    {"BM_SETSTATE", 0x00F3},
    {"BM_SETSTYLE", 0x00F4},
    {"BM_CLICK", 0x00F5},
    {"CB_ADDSTRING", 0x0143},
    {"CB_DELETESTRING", 0x0144},
    {"CB_GETCOUNT", 0x0146},
    {"CB_GETCURSEL", 0x0147},
    {"CB_GETLBTEXT", 0x0148},
    {"CB_GETLBTEXTLEN", 0x0149},
    {"CB_INSERTSTRING", 0x014A},
    {"CB_RESETCONTENT", 0x014B},
    {"CB_FINDSTRING", 0x014C},
    {"CB_SELECTSTRING", 0x014D},
    {"CB_SETCURSEL", 0x014E},
    {"CB_SHOWDROPDOWN", 0x014F},
    {"CB_GETITEMDATA", 0x0150},
    {"CB_SETITEMDATA", 0x0151},
    {"CB_GETDROPPEDSTATE", 0x0157},
    {"CB_FINDSTRINGEXACT", 0x0158},
    {"LB_ADDSTRING", 0x0180},
    {"LB_INSERTSTRING", 0x0181},
    {"LB_DELETESTRING", 0x0182},
    {"LB_RESETCONTENT", 0x0184},
    {"LB_SETCURSEL", 0x0186},
    {"LB_GETCURSEL", 0x0188},
    {"LB_GETTEXT", 0x0189},
    {"LB_GETTEXTLEN", 0x018A},
    {"LB_GETCOUNT", 0x018B},
    {"LB_SELECTSTRING", 0x018C},
    {"LB_FINDSTRING", 0x018F},
    {"LB_GETITEMDATA", 0x0199},
    {"LB_SETITEMDATA", 0x019A},
    {"LB_FINDSTRINGEXACT", 0x01A2},
    {"TCM_GETITEMCOUNT", 0x1304},
    {"TCM_GETCURSEL", 0x130B},
    {"TCM_SETCURSEL", 0x130C},
};

// A trackbar's messages lie in WM_USER's range, which the programs use for their own:
// taken by name, never shown for a number.
constexpr Named kTrackbarMessages[] = {
    {"TBM_GETPOS", 0x0400},      {"TBM_GETRANGEMIN", 0x0401},  {"TBM_GETRANGEMAX", 0x0402},
    {"TBM_GETTIC", 0x0403},      {"TBM_SETTIC", 0x0404},       {"TBM_SETPOS", 0x0405},
    {"TBM_SETRANGE", 0x0406},    {"TBM_SETRANGEMIN", 0x0407},  {"TBM_SETRANGEMAX", 0x0408},
    {"TBM_CLEARTICS", 0x0409},   {"TBM_GETNUMTICS", 0x0410},   {"TBM_SETTICFREQ", 0x0414},
    {"TBM_SETPAGESIZE", 0x0415}, {"TBM_GETPAGESIZE", 0x0416},  {"TBM_SETLINESIZE", 0x0417},
    {"TBM_GETLINESIZE", 0x0418}, {"TBM_SETPOSNOTIFY", 0x0422},
};

// Names the programs and the client register at run time.
constexpr const char* kRegistered[] = {
    "SkypeControlAPIDiscover", "SkypeControlAPIAttach", "VEDEVIWiredUIDiscover",
    "VEDEVIWiredUIAttach",     "Vedevi Msg for Vista",  "winmm_devicechange",
};

std::optional<UINT> exact_number(const std::string& name) {
  // kMessages is searched before kTrackbarMessages, and the first case-insensitive match is
  // returned.
  for (std::span<const Named> table :
       {std::span<const Named>(kMessages), std::span<const Named>(kTrackbarMessages)})
    for (const Named& m : table)
      if (::strcasecmp(m.name, name.c_str()) == 0) return m.msg;
  return std::nullopt;
}

}  // namespace

std::optional<UINT> message_number(const std::string& name) {
  // An exact name wins before any NAME+N reading.
  if (auto msg = exact_number(name)) return msg;
  // NAME+N, N decimal or 0x hex, staying within 16 bits.
  size_t plus = name.find('+');
  // No '+', or nothing after it ("WM_USER+"), means no number.
  if (plus == std::string::npos || plus + 1 == name.size()) return std::nullopt;
  auto base = exact_number(name.substr(0, plus));
  std::string offset = name.substr(plus + 1);
  // The offset must begin with a digit, so "+ 5" and "+-1" are refused even though strtoul would
  // accept a leading space or sign.
  if (!base || !std::isdigit(static_cast<unsigned char>(offset[0]))) return std::nullopt;
  char* end = nullptr;
  // Base 0 takes decimal, 0x hex, and also octal for a leading 0 ("WM_USER+010" is 0x408).
  unsigned long n = std::strtoul(offset.c_str(), &end, 0);
  // Testing n first keeps the sum from wrapping; WM_USER+5 gives 0x405, while WM_APP+0x8000 gives
  // 0x10000 and is refused.
  if (*end != '\0' || n > 0xFFFF || *base + n > 0xFFFF) return std::nullopt;
  return static_cast<UINT>(*base + n);
}

bool is_registered_name(const std::string& name) {
  // The names are compared with case ignored; no number is looked up here.
  for (const char* r : kRegistered)
    if (::strcasecmp(r, name.c_str()) == 0) return true;
  return false;
}

std::string message_name(UINT msg) {
  // Only kMessages is searched, so 0x400 is named "WM_USER", never TBM_GETPOS; an unknown number
  // gives "".
  for (const Named& m : kMessages)
    if (m.msg == msg) return m.name;
  return {};
}

std::vector<std::string> known_message_names() {
  // Order: kMessages, then the trackbar names, then the registered names.
  std::vector<std::string> out;
  for (const Named& m : kMessages) out.emplace_back(m.name);
  for (const Named& m : kTrackbarMessages) out.emplace_back(m.name);
  for (const char* r : kRegistered) out.emplace_back(r);
  return out;
}

}  // namespace vzctl
