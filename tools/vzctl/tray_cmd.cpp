// vzctl tray: the notification area's icons.
#include <cstdio>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

void list_tray(bool json) {
  // Asks the station once. Image and tip are converted from the ANSI code page to UTF-8. Text
  // output quotes them, so a line break in a tip stays on one line.
  auto icons = ask(vz::proto::ListTray{}, "listing the tray").icons;
  if (json) {
    Json list = Json::array();
    for (const auto& t : icons)
      list.push_back({{"owner", t.owner},
                      {"id", t.id},
                      {"callback", t.callback_msg},
                      {"image", from_ansi(t.image)},
                      {"tip", from_ansi(t.tip)}});
    print_json({{"icons", list}});
    return;
  }
  for (const auto& t : icons)
    std::printf("owner=0x%x id=%u image=%s tip=%s callback=0x%x\n", t.owner, t.id,
                in_quotes(from_ansi(t.image)).c_str(), in_quotes(from_ansi(t.tip)).c_str(),
                t.callback_msg);
}

}  // namespace

void add_tray_command(Command& app) {
  // Shared so the run lambda sees the --json flag after this function returns.
  auto json = std::make_shared<bool>(false);
  Command* cmd =
      &app.command("tray", "the tray icons: owner window, id, image, tip and callback message");
  add_json_flag(*cmd, *json);
  cmd->run([json] { list_tray(*json); });
}

}  // namespace vzctl
