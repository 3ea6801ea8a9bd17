// What vzctl prints: one line per item whatever the texts hold, the filters and the tree
// of `windows`, and --json documents with the fields of the text form.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "support/command.h"
#include "support/station.h"
#include "support/test_window.h"

namespace vz::test {
namespace {

using nlohmann::json;

// Counts line breaks only, so a last line without a trailing break is not counted; with one line
// per window the count equals the number of windows listed.
size_t count_lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The lines of text that mention `what`.
std::vector<std::string> lines_with(const std::string& text, const std::string& what) {
  std::vector<std::string> out;
  size_t start = 0;
  // Each pass takes the text from start up to the next break; text after the last break is never
  // examined, so "a\nb" yields at most "a".
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (line.find(what) != std::string::npos) out.push_back(line);
  }
  return out;
}

json json_of(const std::string& command) {
  ToolRun run = run_tool(command);
  // ASSERT cannot be used in a function that returns a value, so a failing command is only
  // recorded and parsing goes on.
  EXPECT_EQ(run.code, 0) << command << ": " << run.err;
  // With exceptions off, output that is not JSON gives a discarded json value instead of a thrown
  // parse error.
  return json::parse(run.out, nullptr, /*allow_exceptions=*/false);
}

class Output : public ::testing::Test {
 protected:
  PrivateStation station_;
};

TEST_F(Output, ATitleWithLineBreaksStaysOnItsLine) {
  std::string title;
  // 2000 lines of CR LF make a title of over 12000 characters; the tail adds a tab, quotes, a
  // backslash and an escape character, each of which the text form must escape.
  for (int i = 0; i < 2000; ++i) title += "line\r\n";
  title += "tab\there \"quoted\" back\\slash \x1b[31m";
  HWND w = make_window(DefWindowProcA, title.c_str());
  ToolRun run = run_tool("vzctl windows");
  ASSERT_EQ(run.code, 0);
  json doc = json_of("vzctl windows --json");
  // One text line per window listed in the JSON shows that no character of the title broke a line.
  EXPECT_EQ(count_lines(run.out), doc["windows"].size());
  // The trailing space stops the handle from matching a longer handle that starts with the same
  // digits.
  auto mine = lines_with(run.out, handle_text(w) + " ");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_NE(mine[0].find("title=\"line\\r\\nline\\r\\n"), std::string::npos);
  // Each control character becomes a backslash escape, and the title keeps its closing quote
  // before visible=0.
  EXPECT_NE(mine[0].find("tab\\there \\\"quoted\\\" back\\\\slash \\x1b[31m\" visible=0"),
            std::string::npos);
  for (const auto& j : doc["windows"]) {
    if (j["hwnd"] == reinterpret_cast<uintptr_t>(w)) {
      // The JSON form carries the title unchanged, escapes undone.
      EXPECT_EQ(j["title"], title);
    }
  }
  DestroyWindow(w);
}

TEST_F(Output, WindowsAreFilteredAndShownAsATree) {
  HWND parent = make_window(DefWindowProcA, "Vzctl Tree Parent");
  // The last argument 7 is the child's id, which the JSON tree reports below.
  HWND child = make_window(DefWindowProcA, "Vzctl Tree Child", WS_CHILD, parent, 7);
  HWND other = make_window(DefWindowProcA, "Something else");
  std::string p = handle_text(parent), c = handle_text(child), o = handle_text(other),
              pid = std::to_string(getpid());
  struct Case {
    std::string filter;
    std::vector<std::string> shown;  // handles, in order
  };
  // Titles match as globs regardless of case, --process takes a pid or a name glob, and combined
  // filters must all match; the class filter shows all three windows in creation order.
  const Case cases[] = {
      {"--title 'Vzctl Tree*'", {p, c}},
      {"--title 'vzctl tree child'", {c}},
      {"--title 'Vzctl Tree*' --process " + pid, {p, c}},
      {"--title 'Vzctl Tree*' --process tools_tests", {p, c}},
      {"--title 'Vzctl Tree*' --process 'skype*'", {}},
      {"--title 'Vzctl Tree*' --process 1", {}},
      {"--title 'Vzctl*' --desktop default", {p, c}},
      {"--title 'Vzctl*' --desktop Elsewhere", {}},
      {"--class VzTestWindow --process " + pid, {p, c, o}},
      {"--class 'Button' --process " + pid, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.filter);
    ToolRun run = run_tool("vzctl windows " + k.filter);
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> shown;
    // Each line's first word, up to the first space, is a handle, so shown lists handles in
    // printed order.
    for (size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1)
      shown.push_back(run.out.substr(at, run.out.find(' ', at) - at));
    EXPECT_EQ(shown, k.shown);
  }
  // In a tree, a child matched alone still shows under its parent.
  ToolRun tree = run_tool("vzctl windows --tree --title 'Vzctl Tree Child'");
  // Only the child matches, yet the output begins with its parent's handle.
  EXPECT_EQ(tree.out.substr(0, p.size() + 1), p + " ");
  // The child follows on the next line, indented by two spaces.
  EXPECT_NE(tree.out.find("\n  " + c + " pid=" + pid), std::string::npos) << tree.out;
  // Both windows match, but only the parent is a root; the child is nested in its children array
  // with its id and its parent's handle.
  json doc = json_of("vzctl windows --tree --json --title 'Vzctl Tree*'");
  ASSERT_EQ(doc["windows"].size(), 1u);
  EXPECT_EQ(doc["windows"][0]["title"], "Vzctl Tree Parent");
  ASSERT_EQ(doc["windows"][0]["children"].size(), 1u);
  EXPECT_EQ(doc["windows"][0]["children"][0]["id"], 7);
  EXPECT_EQ(doc["windows"][0]["children"][0]["parent"], reinterpret_cast<uintptr_t>(parent));
  DestroyWindow(other);
  DestroyWindow(parent);
}

TEST_F(Output, PropertiesKeepTheirNames) {
  HWND w = make_window(DefWindowProcA, "props");
  ASSERT_TRUE(SetPropA(w, "Vedazaze Form", reinterpret_cast<HANDLE>(uintptr_t{0x20042})));
  ASSERT_TRUE(SetPropA(w, "another", reinterpret_cast<HANDLE>(uintptr_t{7})));
  ToolRun run = run_tool("vzctl props " + handle_text(w));
  // Each property prints as a quoted name, so a name with a space stays whole, then its value in
  // hex, one per line.
  EXPECT_EQ(run.out, "\"another\" 0x7\n\"Vedazaze Form\" 0x20042\n");
  json doc = json_of("vzctl props " + handle_text(w) + " --json");
  // In JSON the value is a number, not the hex text.
  EXPECT_EQ(doc["properties"][1], (json{{"name", "Vedazaze Form"}, {"value", 0x20042}}));
  RemovePropA(w, "another");
  // After the removal only the remaining property is listed.
  EXPECT_EQ(run_tool("vzctl props " + handle_text(w)).out, "\"Vedazaze Form\" 0x20042\n");
  DestroyWindow(w);
}

TEST_F(Output, JsonDocumentsCarryTheTextFields) {
  HWND w = make_window(DefWindowProcA, "json");
  json windows = json_of("vzctl windows --json");
  bool found = false;
  for (const auto& j : windows["windows"]) {
    if (j["hwnd"] != reinterpret_cast<uintptr_t>(w)) continue;
    found = true;
    // Every field of the text line must also be a key of the JSON object.
    for (const char* field :
         {"hwnd", "pid", "tid", "desktop", "class", "title", "visible", "parent", "id"})
      EXPECT_TRUE(j.contains(field)) << field;
    EXPECT_EQ(j["class"], "VzTestWindow");
  }
  EXPECT_TRUE(found);

  ToolRun added = run_tool("vzctl hid add --vid 0x062a --pid 0x9004");
  // hid add prints the new device's id on its first line.
  std::string id = first_line(added.out);
  json devices = json_of("vzctl hid list --json");
  bool listed = false;
  for (const auto& d : devices["devices"])
    if (std::to_string(d["id"].get<int>()) == id) {
      listed = true;
      EXPECT_EQ(d["vid"], 0x062a);
      EXPECT_EQ(d["pid"], 0x9004);
      EXPECT_EQ(d["in"], 11);
      EXPECT_EQ(d["out"], 21);
    }
  EXPECT_TRUE(listed);
  // A device just added has no reports yet, and its state report is null.
  EXPECT_EQ(json_of("vzctl hid reports " + id + " --json"),
            (json{{"device", std::stoi(id)}, {"reports", json::array()}}));
  EXPECT_EQ(json_of("vzctl hid state " + id + " --json"),
            (json{{"device", std::stoi(id)}, {"report", nullptr}}));
  EXPECT_TRUE(json_of("vzctl tray --json")["icons"].is_array());
  // Removes the device added above.
  run_tool("vzctl hid remove " + id);
  DestroyWindow(w);
}

}  // namespace
}  // namespace vz::test
