// vzctl completion bash: a bash completion script made from the commands themselves, so
// it cannot fall behind them. The build installs its output.
#include <cstdio>
#include <set>
#include <string>

#include "cli.h"
#include "command_parts.h"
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

void collect(const CLI::App& app, const std::string& path, Script& s) {
  std::set<std::string> commands, options, words;
  if (!path.empty()) options.insert("--station");  // every command takes it
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    commands.insert(sub->get_name());
    collect(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), s);
  }
  for (const CLI::Option* o : app.get_options()) {
    if (o->get_positional()) continue;
    for (const std::string& name : o->get_lnames()) {
      std::string flag = "--" + name;
      options.insert(flag);
      if (!takes_value(*o)) continue;
      s.valued.insert(flag);
      if (o->get_type_name() == "DIR") s.dirs.insert(flag);
      if (o->get_type_name() == "FILE") s.files.insert(flag);
    }
  }
  for (const std::string& w : offered_words(app))
    if (w.find(' ') == std::string::npos) words.insert(w);
  s.cases += "    \"" + path + "\") commands=\"" + joined(commands) + "\" options=\"" +
             joined(options) + "\" words=\"" + joined(words) + "\" ;;\n";
}

void print_bash(const CLI::App& root) {
  Script s;
  collect(root, "", s);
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

void add_completion_command(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand("completion", "print a completion script for a shell");
  auto shell = std::make_shared<std::string>();
  cmd->add_option("SHELL", *shell, "bash")
      ->required()
      ->type_name("")
      ->check(CLI::IsMember({"bash"}));
  const CLI::App* root = &app;
  cmd->callback([root, shell] {
    if (*shell == "bash") print_bash(*root);
  });
}

}  // namespace vzctl
