// vzctl: look into and drive a station. Every command takes --station DIR.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "cli.h"
#include "registry/registry_cli.h"

namespace {

const std::map<std::string, int (*)(vzctl::Args)> kCommands = {
    {"start", vzctl::cmd_start},     {"stop", vzctl::cmd_stop},   {"windows", vzctl::cmd_windows},
    {"send", vzctl::cmd_send},       {"post", vzctl::cmd_post},   {"copydata", vzctl::cmd_copydata},
    {"text", vzctl::cmd_text},       {"tray", vzctl::cmd_tray},   {"hid", vzctl::cmd_hid},
    {"session", vzctl::cmd_session}, {"power", vzctl::cmd_power}, {"reg", nullptr},
};

void usage() {
  std::fputs(
      "usage: vzctl [--station DIR] COMMAND ...\n"
      "  start [--profile FILE]          start a station in the background\n"
      "  stop                            end the station\n"
      "  windows                         list every window\n"
      "  send HWND MSG WPARAM LPARAM [--timeout MS]\n"
      "  post HWND MSG WPARAM LPARAM\n"
      "  copydata HWND TEXT              send TEXT as a WM_COPYDATA block\n"
      "  text HWND                       print a window's text\n"
      "  tray                            the tray icons and the image each shows\n"
      "  hid list                        the HID devices: id, ids, usage, report lengths, handles, "
      "path\n"
      "  hid add --vid V --pid P [--version N --usage-page U --usage U --in N --out N --path P]\n"
      "                                  plug a device in; prints its id\n"
      "  hid remove ID [--query] [--pending]   unplug it (--query: ask the windows first)\n"
      "  hid key ID CODE [--hold MS --every MS] a key report (CODE in byte 3), then a release\n"
      "  hid input ID HEX                one input report as hex bytes\n"
      "  hid reports ID                  the output reports written to it, oldest first\n"
      "  session lock|unlock|logon|logoff|console-connect|console-disconnect [--session N]\n"
      "  power suspend|resume|standby|resumestandby|NUMBER\n"
      "  reg get KEY [VALUE] | reg set KEY VALUE (--dword N | --sz TEXT)\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  vzctl::Args args(argv + 1, argv + argc);
  std::string dir;
  if (vzctl::take_option(args, "--station", dir)) ::setenv("VEDAZAZE_STATION", dir.c_str(), 1);
  // Looking into a station never starts one.
  ::setenv("VZ_NO_AUTOSTART", "1", 1);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    usage();
    return args.empty() ? 2 : 0;
  }
  auto it = kCommands.find(args[0]);
  if (it == kCommands.end()) {
    std::fprintf(stderr, "vzctl: unknown command '%s'\n", args[0].c_str());
    return 2;
  }
  args.erase(args.begin());
  try {
    if (it->first == "reg") {
      std::vector<char*> argv_reg;
      std::vector<std::string> keep(args);
      keep.insert(keep.begin(), "reg");
      for (auto& a : keep) argv_reg.push_back(a.data());
      return vz_registry_cli(static_cast<int>(argv_reg.size()), argv_reg.data());
    }
    return it->second(std::move(args));
  } catch (const vzctl::Failure& f) {
    std::fprintf(stderr, "vzctl: %s\n", f.message.c_str());
    return 1;
  }
}
