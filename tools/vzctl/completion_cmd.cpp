// vzctl completion bash: a bash completion script made from the commands themselves, so
// it cannot fall behind them. The build installs its output.
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "cli.h"
#include "commands.h"

namespace vzctl {

namespace {

struct Script {
  std::string cases;  // one case per command path: its commands, options and words
  std::set<std::string> valued, dirs, files;
};

std::string joined(const std::set<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

void collect(const Command& command, Script& s) {
  const std::string path = command.path();
  std::set<std::string> commands, options = {"--help"}, words;
  if (!command.parent()) options.insert("--version");
  for (const auto& sub : command.commands()) {
    commands.insert(sub->name());
    collect(*sub, s);
  }
  for (const Command* c = &command; c; c = c->parent())  // options of the commands above too
    for (const auto& a : c->args()) {
      if (a->is_positional() || (c != &command && c->parent())) continue;
      for (const std::string& flag : a->long_names()) {
        options.insert(flag);
        if (a->is_flag()) continue;
        s.valued.insert(flag);
        if (a->values() == Values::directory) s.dirs.insert(flag);
        if (a->values() == Values::file) s.files.insert(flag);
      }
    }
  for (const std::string& w : command.words())
    if (w.find(' ') == std::string::npos) words.insert(w);
  s.cases += "    \"" + path + "\") commands=\"" + joined(commands) + "\" options=\"" +
             joined(options) + "\" words=\"" + joined(words) + "\" ;;\n";
}

void print_bash(const Command& root) {
  Script s;
  collect(root, s);
  std::printf(
      R"(# bash completion for vzctl (made by `vzctl completion bash`)
_vzctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local path="" commands options words i w skip=0
  # The commands named so far, leaving out options and their values.
  for ((i = 1; i < COMP_CWORD; i++)); do
    w=${COMP_WORDS[i]}
    if ((skip)); then skip=0; continue; fi
    case " %s " in *" $w "*) skip=1; continue ;; esac
    [[ $w == -* ]] && continue
    _vzctl_at "$path"
    [[ " $commands " == *" $w "* ]] && path=${path:+$path }$w
  done
  case " %s " in *" $prev "*) COMPREPLY=($(compgen -d -- "$cur")); return ;; esac
  case " %s " in *" $prev "*) COMPREPLY=($(compgen -f -- "$cur")); return ;; esac
  case " %s " in *" $prev "*) COMPREPLY=(); return ;; esac
  _vzctl_at "$path"
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$commands $words" -- "$cur"))
  fi
}
_vzctl_at() {
  case "$1" in
%s    *) commands="" options="" words="" ;;
  esac
}
complete -F _vzctl vzctl
)",
      joined(s.valued).c_str(), joined(s.dirs).c_str(), joined(s.files).c_str(),
      joined(s.valued).c_str(), s.cases.c_str());
}

}  // namespace

void add_completion_command(Command& app) {
  auto shell = std::make_shared<std::string>();
  Command& cmd = app.command("completion", "print a completion script for a shell");
  cmd.option("SHELL", *shell, "bash")
      .required()
      .check([](std::string& name) -> std::string {
        return name == "bash" ? "" : name + " not in {bash}";
      })
      .offer({"bash"});
  const Command* root = &app;
  cmd.run([root, shell] {
    if (*shell == "bash") print_bash(*root);
  });
}

}  // namespace vzctl
