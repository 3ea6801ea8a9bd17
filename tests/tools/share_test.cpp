// What the build puts under share/: the completions (bash, zsh, fish) vzctl made of its
// own commands, which also offer option values and the running station's window handles
// and device ids; the man pages; and an installed tree that works.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command.h"
#include "support/station.h"
#include "support/temp_dir.h"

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
// word after it), sorted.
std::string bash_offers(const std::string& line) {
  std::string script = "source '" + kShare + "/bash-completion/completions/vzctl'; COMP_WORDS=(" +
                       line + (line.back() == ' ' ? "''" : "") +
                       "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vzctl; "
                       "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '";
  ::setenv("VZ_COMPLETION_PROBE", script.c_str(), 1);
  ToolRun run = run_tool("/bin/bash -c \"$VZ_COMPLETION_PROBE\"");
  EXPECT_EQ(run.err, "");
  return first_line(run.out);
}

// What zsh offers: its completion system loaded with vzctl's function, _describe and
// compadd asked for their candidates instead of showing them.
std::string zsh_offers(const std::string& line) {
  std::string script =
      "autoload -U compinit; compinit -u -D; source '" + kShare +
      "/zsh/site-functions/_vzctl' >/dev/null 2>&1; "
      "compadd() { local a; for a in \"$@\"; do [[ $a == -* ]] || print -r -- $a; done; }; "
      "_describe() { local -a l; l=(${(P)4}); print -rl -- ${l%%:*}; }; "
      "_files() { print -r -- '(files)'; }; "
      "words=(" +
      line + (line.back() == ' ' ? "''" : "") +
      "); CURRENT=${#words}; _vzctl | grep -- \"^${words[CURRENT]}\" | sort | paste -sd ' '";
  ::setenv("VZ_COMPLETION_PROBE", script.c_str(), 1);
  ToolRun run = run_tool("/usr/bin/zsh -f -c \"$VZ_COMPLETION_PROBE\"");
  return first_line(run.out);
}

// What fish offers: `complete -C` on the line, the candidates without descriptions.
std::string fish_offers(const std::string& line) {
  std::string script = "source '" + kShare +
                       "/fish/vendor_completions.d/vzctl.fish'; "
                       "complete -C '" +
                       line + "' | cut -f1 | sort | paste -sd ' '";
  ::setenv("VZ_COMPLETION_PROBE", script.c_str(), 1);
  ToolRun run = run_tool("/usr/bin/fish --no-config -c \"$VZ_COMPLETION_PROBE\"");
  return first_line(run.out);
}

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolRun added = run_tool("vzctl hid add --vid 0x062a --pid 0x9001");
    ASSERT_EQ(added.code, 0) << added.err;
    device_ = first_line(added.out);
    // The completion asks the station the command line names, or the usual one.
    ::setenv("VEDAZAZE_STATION", station_.dir().c_str(), 1);
  }
  void TearDown() override { run_tool("vzctl hid remove " + device_); }

  PrivateStation station_;
  std::string device_;
};

TEST_F(Completion, EachShellCompletesCommandsOptionsValuesAndLiveIds) {
  const std::string v = bin_dir() + "/vzctl";  // called by its path
  struct Case {
    std::string line;
    std::string offered;
  };
  const Case cases[] = {
      {v + " hid k", "key"},
      {v + " hid key " + device_ + " an", "answer"},
      {v + " --sta", "--station"},
      {v + " --station /tmp hid li", "list"},
      {v + " send 0x20001 WM_COPY", "WM_COPYDATA"},
      {v + " send 0x20001 BM_GET", "BM_GETCHECK BM_GETSTATE"},
      {v + " hid reports 1 --fo", "--follow"},
      {v + " windows --tree --js", "--json"},
      {v + " session lo", "lock logoff logon"},
      {v + " reg ", "delete get keys set"},
      // The values options and positionals take.
      {v + " monitor --kind hid-", "hid-input hid-output"},
      {v + " sound set 1 playback --mute o", "off on"},
      {v + " sound set 1 p", "playback"},
      {v + " sound default 1 recording --role co", "communications console"},
      {v + " sound state 1 playback un", "unplugged"},
      {v + " completion f", "fish"},
      // The running station's devices.
      {v + " hid key " + device_, device_},
      {v + " hid reports " + device_, device_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(bash_offers(c.line), c.offered) << "bash";
    EXPECT_EQ(zsh_offers(c.line), c.offered) << "zsh";
    EXPECT_EQ(fish_offers(c.line), c.offered) << "fish";
  }
}

TEST(Share, ManPagesHaveASectionPerCommandAndTheirEnvironmentFilesAndExamples) {
  struct Case {
    std::string page;
    std::string shows;
  };
  const Case cases[] = {
      {"vzctl.1", ".SS \"vzctl hid key ID KEY [--hold MS] [--every MS]\""},
      {"vzctl.1", ".SS \"vzctl monitor [--window HWND]"},
      {"vzctl.1", "\\fB-f, --follow\\fR"},
      {"vzctl.1", "usage error"},
      {"vzctl.1", ".SH ENVIRONMENT"},
      {"vzctl.1", ".SH FILES"},
      {"vzctl.1", ".SH EXAMPLES"},
      {"skypesim.1", ".ring [ID] [TYPE]"},
      {"skypesim.1", ".SH ENVIRONMENT"},
      {"skypesim.1", ".SH EXAMPLES"},
      {"baresip-client.1", "auth_pass=SECRET"},
      {"vz-station.1", "--ready-fd"},
      {"vz-station.1", ".SH FILES"},
      {"vz-station.1", ".SH EXAMPLES"},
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

TEST(Share, AnInstalledTreeRuns) {
  // Installed where the build says, the tools run from bin and find the station, the
  // platform library and the system folder where they were put.
  TempDir prefix, station;
  ToolRun install =
      run_tool("/usr/bin/cmake --install " + bin_dir() + "/.. --prefix " + prefix.path() + "");
  ASSERT_EQ(install.code, 0) << install.err;
  const std::string vzctl = prefix.path() + "/bin/vzctl --station " + station.path() + "/st ";
  ToolRun start = run_tool(vzctl + "start");
  ASSERT_EQ(start.code, 0) << start.err;
  ToolRun added = run_tool(vzctl + "hid add --vid 0x062a --pid 0x9001");
  EXPECT_EQ(added.code, 0) << added.err;
  ToolRun status = run_tool(vzctl + "status --json");
  EXPECT_EQ(status.code, 0) << status.err;
  EXPECT_EQ(run_tool(vzctl + "stop").code, 0);
  for (const char* file :
       {"share/man/man1/vzctl.1", "share/man/man1/skypesim.1",
        "share/bash-completion/completions/vzctl", "share/zsh/site-functions/_vzctl",
        "share/fish/vendor_completions.d/vzctl.fish", "lib/vedazaze/system32/hid.dll",
        "lib/vedazaze/libvzplatform.so"})
    EXPECT_EQ(::access((prefix.path() + "/" + file).c_str(), F_OK), 0) << file;
}

}  // namespace
}  // namespace vz::test
