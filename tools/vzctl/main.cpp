// vzctl: look into and drive a station. Every command takes --station DIR.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "cli.h"

namespace {

const std::map<std::string, int (*)(vzctl::Args)> kCommands = {
    {"start", vzctl::cmd_start},       {"stop", vzctl::cmd_stop}, {"windows", vzctl::cmd_windows},
    {"send", vzctl::cmd_send},         {"post", vzctl::cmd_post}, {"copydata", vzctl::cmd_copydata},
    {"text", vzctl::cmd_text},         {"tray", vzctl::cmd_tray},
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
      "  tray                            the tray icons and the image each shows\n",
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
    return it->second(std::move(args));
  } catch (const vzctl::Failure& f) {
    std::fprintf(stderr, "vzctl: %s\n", f.message.c_str());
    return 1;
  }
}
