// vzctl windows: every window of the station, filtered, as lines, a tree or JSON.
#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "numbers.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

using vz::proto::WindowRecord;

// Lists the station's windows from all_windows, filtered, as flat lines, an indented tree or JSON.
// add_windows_command binds the options to a Filters. list_windows then calls chosen, which keeps
// the records that pass matches and, with --tree, also keeps their ancestors. tree_of groups the
// kept records by parent, and print_tree or json_tree walk those groups recursively, starting from
// 0. Everything after all_windows holds pointers into its vector, so that vector must outlive
// them.
struct Filters {
  std::string class_pattern;
  std::string title_pattern;
  std::string process;  // a pid or a program name pattern
  std::string desktop;
  bool tree = false;
  bool json = false;
};

// The file name of a process's program ("dialbridge.exe"), or "" once it has gone.
std::string program_of(uint32_t pid) {
  char path[PATH_MAX];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // readlink does not add a null terminator, so only n bytes are used. The result is 0 or less
  // when the process has exited or the link cannot be read.
  ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return {};
  std::string exe(path, static_cast<size_t>(n));
  // If there is no slash, npos + 1 wraps to 0 and the whole path is returned.
  return exe.substr(exe.rfind('/') + 1);
}

bool like(const std::string& pattern, const std::string& text) {
  // An empty pattern matches everything. Otherwise the fnmatch wildcards are matched without
  // regard to case.
  return pattern.empty() || ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

bool matches(const Filters& f, const WindowRecord& w) {
  if (!like(f.class_pattern, w.class_name) || !like(f.title_pattern, from_ansi(w.title)))
    return false;
  if (!f.desktop.empty() && ::strcasecmp(f.desktop.c_str(), w.desktop_name.c_str()) != 0)
    return false;
  if (f.process.empty()) return true;
  // A value that parses as a number within 32 bits is compared exactly with the pid. Anything else
  // is matched as a pattern against the program's file name, so "dialbridge*" matches
  // "dialbridge.exe". An exited process gives "", which only a pattern such as "*" matches.
  if (auto pid = parse_number(f.process, 0, kMax32)) return w.pid == *pid;
  return like(f.process, program_of(w.pid));
}

std::string line_of(const WindowRecord& w) {
  char head[128];
  // The numbers fit in fixed buffers. The desktop, class and title can be any length, so they are
  // joined around these buffers.
  std::snprintf(head, sizeof head, "0x%x pid=%u tid=%u desktop=", w.hwnd, w.pid, w.tid);
  char tail[192];
  std::snprintf(
      tail, sizeof tail,
      " visible=%d parent=0x%x id=%d x=%d y=%d width=%d height=%d style=0x%x exstyle=0x%x",
      (w.style & WS_VISIBLE) ? 1 : 0, w.parent, w.id, w.x, w.y, w.width, w.height, w.style,
      w.exstyle);
  return head + vz::escape_controls(w.desktop_name) +
         " class=" + in_quotes(from_ansi(w.class_name)) +
         " title=" + in_quotes(from_ansi(w.title)) + tail;
}

Json json_of(const WindowRecord& w) {
  return {{"hwnd", w.hwnd},
          {"pid", w.pid},
          {"tid", w.tid},
          {"desktop", w.desktop_name},
          {"class", from_ansi(w.class_name)},
          {"title", from_ansi(w.title)},
          {"visible", (w.style & WS_VISIBLE) != 0},
          {"parent", w.parent},
          {"id", w.id},
          {"x", w.x},
          {"y", w.y},
          {"width", w.width},
          {"height", w.height},
          {"style", w.style},
          {"exstyle", w.exstyle}};
}

// The windows to show: those that match, and in a tree their ancestors too.
std::vector<const WindowRecord*> chosen(const Filters& f, const std::vector<WindowRecord>& all) {
  std::map<uint32_t, const WindowRecord*> by_handle;
  for (const auto& w : all) by_handle[w.hwnd] = &w;
  std::map<uint32_t, bool> keep;
  for (const auto& w : all) {
    if (!matches(f, w)) continue;
    keep[w.hwnd] = true;
    if (!f.tree) continue;
    // The walk stops at a zero parent, at a handle not in the list, or at an ancestor already
    // kept. Stopping there skips chains already marked and also ends a parent chain that loops.
    for (uint32_t up = w.parent; up && by_handle.count(up) && !keep[up]; up = by_handle[up]->parent)
      keep[up] = true;
  }
  std::vector<const WindowRecord*> out;
  // Records come out in the order all_windows gave them, not in handle order.
  for (const auto& w : all)
    if (keep[w.hwnd]) out.push_back(&w);
  return out;
}

struct Tree {
  std::map<uint32_t, std::vector<const WindowRecord*>> children;  // by parent, 0 for roots
};

Tree tree_of(const std::vector<const WindowRecord*>& shown) {
  Tree t;
  std::map<uint32_t, bool> present;
  for (const auto* w : shown) present[w->hwnd] = true;
  // A window whose parent is not among the shown records goes under 0 and prints as a root.
  for (const auto* w : shown) t.children[present[w->parent] ? w->parent : 0].push_back(w);
  return t;
}

void print_tree(const Tree& t, uint32_t parent, int depth) {
  auto it = t.children.find(parent);
  if (it == t.children.end()) return;
  for (const auto* w : it->second) {
    // "%*s" with an empty string indents two spaces per level.
    std::printf("%*s%s\n", 2 * depth, "", line_of(*w).c_str());
    print_tree(t, w->hwnd, depth + 1);
  }
}

Json json_tree(const Tree& t, uint32_t parent) {
  Json list = Json::array();
  auto it = t.children.find(parent);
  if (it == t.children.end()) return list;
  for (const auto* w : it->second) {
    Json j = json_of(*w);
    // A window with no shown children gets an empty "children" array.
    j["children"] = json_tree(t, w->hwnd);
    list.push_back(std::move(j));
  }
  return list;
}

void list_windows(const Filters& f) {
  std::vector<WindowRecord> all = all_windows();
  std::vector<const WindowRecord*> shown = chosen(f, all);
  if (f.tree) {
    Tree t = tree_of(shown);
    if (f.json)
      print_json({{"windows", json_tree(t, 0)}});
    else
      print_tree(t, 0, 0);
    return;
  }
  if (f.json) {
    Json list = Json::array();
    for (const auto* w : shown) list.push_back(json_of(*w));
    print_json({{"windows", list}});
    return;
  }
  for (const auto* w : shown) std::printf("%s\n", line_of(*w).c_str());
}

}  // namespace

void add_windows_command(Command& app) {
  auto f = std::make_shared<Filters>();
  Command* cmd = &app.command(
      "windows", "every window: handle, process, thread, desktop, class, title, place and style");
  cmd->option("--class", f->class_pattern, "only windows of this class (* and ? match)")
      .type_name("NAME");
  cmd->option("--title", f->title_pattern, "only windows with this title (* and ? match)")
      .type_name("TEXT");
  cmd->option("--process", f->process, "only windows of this pid or program (dialbridge*)")
      .type_name("PID|NAME");
  cmd->option("--desktop", f->desktop, "only windows on this desktop").type_name("NAME");
  cmd->flag("--tree", f->tree, "show children below their parents, indented");
  add_json_flag(*cmd, f->json);
  cmd->run([f] { list_windows(*f); });
}

}  // namespace vzctl
