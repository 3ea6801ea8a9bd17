// vzctl menu list / pick / dismiss: the popup menus open now, with their items, and a
// user's choice in one of them.
#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "numbers.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

namespace p = vz::proto;

struct MenuArgs {
  // Each menu subcommand has its own MenuArgs, held by a shared_ptr that its run lambda captures,
  // so parsed values live until the command runs.
  uint32_t hwnd = 0;
  std::string item;
  bool json = false;
};

// "E&xit" as a user reads it: "Exit".
std::string without_marks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An '&' drops out and the character after it is kept: "E&xit" gives "Exit", "A&&B" gives
    // "A&B", and a trailing '&' is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::string item_words(const p::MenuItemRecord& item) {
  // A separator shows no id or text.
  if (item.separator) return "separator";
  std::string out = "item " + std::to_string(item.id) + " " + in_quotes(from_ansi(item.text));
  if (item.checked) out += " checked";
  if (!item.enabled) out += " disabled";
  return out;
}

void list_menus(bool json) {
  auto menus = ask(p::ListMenus{}, "listing the menus").menus;
  // With --json, the item flags become true/false from nonzero fields; without it, each menu
  // prints as one line with its items indented below.
  if (json) {
    Json list = Json::array();
    for (const p::MenuRecord& m : menus) {
      Json items = Json::array();
      for (const p::MenuItemRecord& item : m.items)
        items.push_back({{"id", item.id},
                         {"text", from_ansi(item.text)},
                         {"separator", item.separator != 0},
                         {"checked", item.checked != 0},
                         {"enabled", item.enabled != 0}});
      list.push_back({{"hwnd", m.hwnd},
                      {"owner", m.owner},
                      {"pid", m.pid},
                      {"tid", m.tid},
                      {"x", m.x},
                      {"y", m.y},
                      {"items", items}});
    }
    print_json({{"menus", list}});
    return;
  }
  for (const p::MenuRecord& m : menus) {
    // hwnd and owner are printed as hex, and the position as "at=x,y".
    std::printf("menu %s owner=%s pid=%u tid=%u at=%d,%d\n", hex_number(m.hwnd).c_str(),
                hex_number(m.owner).c_str(), m.pid, m.tid, m.x, m.y);
    for (const p::MenuItemRecord& item : m.items) std::printf("  %s\n", item_words(item).c_str());
  }
}

// The station is asked afresh on each call; the first menu with that window handle is returned,
// otherwise a Failure naming the window.
p::MenuRecord open_menu(uint32_t hwnd) {
  for (const p::MenuRecord& m : ask(p::ListMenus{}, "listing the menus").menus)
    if (m.hwnd == hwnd) return m;
  throw Failure{"no menu is open in window " + hex_number(hwnd)};
}

// An item by its id, or by its text with "&" marks or without, letter case ignored.
const p::MenuItemRecord& item_named(const p::MenuRecord& m, const std::string& name) {
  // A name that parses as a number may still match an item's text, so both tests run for every
  // item.
  const auto id = parse_number(name, 0, kMax32);
  for (const p::MenuItemRecord& item : m.items) {
    if (item.separator) continue;
    const std::string text = from_ansi(item.text);
    // The first non-separator item, in menu order, matching the id, the exact text or the text
    // without marks (case ignored) wins; "exit" matches "E&xit" by the last test.
    if ((id && item.id == *id) || ::strcasecmp(text.c_str(), name.c_str()) == 0 ||
        ::strcasecmp(without_marks(text).c_str(), name.c_str()) == 0)
      return item;
  }
  throw Failure{"menu " + hex_number(m.hwnd) + " has no item " + in_quotes(name)};
}

void pick(const MenuArgs& a) {
  const p::MenuRecord m = open_menu(a.hwnd);
  const p::MenuItemRecord& item = item_named(m, a.item);
  // A disabled item is refused here, before any request is sent; the pick itself is sent by the
  // item's id.
  if (!item.enabled) throw Failure{"item " + in_quotes(a.item) + " is disabled"};
  ask(p::MenuPick{a.hwnd, item.id}, "picking from menu " + hex_number(a.hwnd));
}

}  // namespace

void add_menu_commands(Command& app) {
  Command* menu =
      &app.command("menu", "the open popup menus: list, pick, dismiss").require_command();

  auto l = std::make_shared<MenuArgs>();
  Command* cmd = &menu->command("list", "each open menu: its window, owner and items");
  add_json_flag(*cmd, l->json);
  cmd->run([l] { list_menus(l->json); });

  auto k = std::make_shared<MenuArgs>();
  cmd = &menu->command("pick", "pick an item of an open menu, as a user's click does");
  add_window_arg(*cmd, k->hwnd).required();
  cmd->option("ITEM", k->item, "the item's id, or its text (\"E&xit\" or \"Exit\")").required();
  cmd->run([k] { pick(*k); });

  auto d = std::make_shared<MenuArgs>();
  cmd = &menu->command("dismiss", "close an open menu without picking");
  add_window_arg(*cmd, d->hwnd).required();
  cmd->run([d] {
    // Looking the menu up first makes a missing menu fail with open_menu's message before the
    // dismiss request is sent.
    open_menu(d->hwnd);
    ask(p::MenuDismiss{d->hwnd}, "dismissing menu " + hex_number(d->hwnd));
  });
}

}  // namespace vzctl
