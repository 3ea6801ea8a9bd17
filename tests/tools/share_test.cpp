// What the build puts under share/: the bash completion vzctl made of its own commands,
// and the man pages help2man made of each program's --help.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command.h"

namespace vz::test {
namespace {

const std::string kShare = VZ_SHARE_DIR;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What bash offers for the last word of `line` (a line ending in a space asks about the
// word after it).
std::string completions(const std::string& line) {
  std::string script = "source '" + kShare + "/bash-completion/completions/vzctl'; COMP_WORDS=(" +
                       line + (line.back() == ' ' ? "''" : "") +
                       "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vzctl; "
                       "echo \"${COMPREPLY[*]}\"";
  ::setenv("VZ_COMPLETION_PROBE", script.c_str(), 1);
  ToolRun run = run_tool("/bin/bash -c \"$VZ_COMPLETION_PROBE\"");
  EXPECT_EQ(run.err, "");
  return first_line(run.out);
}

TEST(Share, BashCompletesCommandsOptionsAndWords) {
  struct Case {
    std::string line;
    std::string offered;
  };
  const Case cases[] = {
      {"vzctl hid k", "key"},
      {"vzctl hid key 1 an", "answer"},
      {"vzctl --sta", "--station"},
      {"vzctl --station /tmp hid li", "list"},
      {"vzctl send 0x20001 WM_COPY", "WM_COPYDATA"},
      {"vzctl hid reports 1 --f", "--follow"},
      {"vzctl windows --tree --js", "--json"},
      {"vzctl session lo", "lock logoff logon"},
      {"vzctl reg ", "delete get keys set"},
  };
  for (const Case& c : cases) EXPECT_EQ(completions(c.line), c.offered) << c.line;
}

TEST(Share, ManPagesShowEachProgramsHelp) {
  struct Case {
    std::string page;
    std::string shows;
  };
  const Case cases[] = {
      {"vzctl.1", "hid key ID KEY [--hold MS] [--every MS]"},
      {"vzctl.1", "usage error"},
      {"skypesim.1", ".ring [ID] [TYPE]"},
      {"baresip-client.1", "auth_pass=SECRET"},
      {"vz-station.1", "--ready-fd"},
  };
  for (const Case& c : cases) {
    std::string text = read_file(kShare + "/man/man1/" + c.page);
    EXPECT_NE(text.find(".SH NAME"), std::string::npos) << c.page;
    // groff escapes dashes; compare without them.
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-')) plain += text[i];
    EXPECT_NE(plain.find(c.shows), std::string::npos) << c.page << ": " << c.shows;
  }
}

}  // namespace
}  // namespace vz::test
