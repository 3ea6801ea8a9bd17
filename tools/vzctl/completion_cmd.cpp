// vzctl completion bash|zsh|fish: a completion script made from the commands themselves,
// so it cannot fall behind them. It completes commands, options, the words an option or
// positional takes (key names, sides, on or off), files and folders, and the window
// handles and device ids of the running station, which it asks `vzctl __ids` for (the
// same vzctl the user typed, with the --station given). The build installs the scripts.
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

// One command path and what may follow it.
struct Place {
  // The command this place describes; collect sets it to the command it visits.
  const Command* command = nullptr;
  std::string path;                      // "hid key"; "" for vzctl itself
  std::vector<const Command*> commands;  // below it
  std::vector<const Arg*> options;       // its own and the root's (--station)
  // Positional arguments in declaration order; the index of each becomes its "#i" key.
  std::vector<const Arg*> positionals;
};

// Appends a place for command, then recurses depth first into its visible subcommands, so a parent
// always comes before its children in out. Hidden subcommands get no place and are never offered
// as words.
void collect(const Command& command, std::vector<Place>& out) {
  Place p;
  p.command = &command;
  p.path = command.path();
  for (const auto& sub : command.commands())
    if (!sub->is_hidden()) p.commands.push_back(sub.get());
  // Walks up the parents but keeps only the args of the command itself and of the root (the one
  // with no parent), skipping groups in between; for "hid key" that is hid key's own args plus the
  // root's.
  for (const Command* c = &command; c; c = c->parent())
    for (const auto& a : c->args())
      if (c == &command || !c->parent())
        (a->is_positional() ? p.positionals : p.options).push_back(a.get());
  out.push_back(p);
  for (const Command* sub : p.commands) collect(*sub, out);
}

std::vector<Place> places_of(const Command& root) {
  std::vector<Place> out;
  collect(root, out);
  return out;
}

// Puts between only between words: {"a","b"} gives "a b", and an empty list gives "".
std::string words_joined(const std::vector<std::string>& words, const char* between = " ") {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// The names an option goes by: "--follow" and "-f".
std::vector<std::string> option_names(const Arg& a) {
  std::vector<std::string> out = a.long_names();
  for (const std::string& s : a.short_names()) out.push_back(s);
  return out;
}

// Every option name at a place, with --help (and --version for vzctl itself).
std::vector<std::string> all_options(const Place& p) {
  // A set sorts the names and drops any duplicate.
  std::set<std::string> names = {"--help"};
  // An empty path is vzctl itself.
  if (p.path.empty()) names.insert("--version");
  for (const Arg* a : p.options)
    for (const std::string& n : a->long_names()) names.insert(n);
  return {names.begin(), names.end()};
}

// Unlike all_options, this includes short names too, because the scripts must skip the word after
// a short form as well as after the long one when they count positionals.
std::vector<std::string> valued_options(const Place& p) {
  std::set<std::string> names;
  for (const Arg* a : p.options)
    if (!a->is_flag())
      for (const std::string& n : option_names(*a)) names.insert(n);
  return {names.begin(), names.end()};
}

std::vector<std::string> command_names(const Place& p) {
  std::vector<std::string> out;
  for (const Command* c : p.commands) out.push_back(c->name());
  return out;
}

// What a value may be: the key of the ids, or of the words.
const char* ids_kind(Values v) {
  // Only the three id kinds have a key that `vzctl __ids` accepts; every other kind gives nullptr.
  switch (v) {
    case Values::window:
      return "window";
    case Values::hid_device:
      return "hid";
    case Values::sound_device:
      return "sound";
    default:
      return nullptr;
  }
}

// Each argument that takes a value worth completing, with what selects it: "--kind"
// for an option, "#1" for the second positional (the last one repeats when it may).
void each_value(const Place& p, const std::function<void(const std::string&, const Arg&)>& f) {
  // Flags and free-form values are skipped. Each name of a valued option becomes its own key, so
  // the long and short forms select the same completion.
  for (const Arg* a : p.options)
    if (!a->is_flag() && a->values() != Values::any)
      for (const std::string& n : option_names(*a)) f(n, *a);
  // The key is the positional's index from 0, matching the n that the scripts count.
  for (size_t i = 0; i < p.positionals.size(); ++i)
    if (p.positionals[i]->values() != Values::any) f("#" + std::to_string(i), *p.positionals[i]);
}

// Single-quoted for a shell.
std::string shell_quoted(const std::string& text) {
  // A single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A description as one short line.
std::string brief(const std::string& text) {
  // Keeps the first line; one longer than 70 characters is cut to 67 and gets "...", so a
  // 100-character line becomes exactly 70.
  std::string out = text.substr(0, text.find('\n'));
  return out.size() > 70 ? out.substr(0, 67) + "..." : out;
}

// ---- bash ----

std::string bash_values(const Arg& a) {
  // Returns one bash statement that fills COMPREPLY from $cur with a fixed word list, directories,
  // files or, for the id kinds, the first tab field of `vzctl __ids`.
  switch (a.values()) {
    case Values::words:
      return "COMPREPLY=($(compgen -W " + shell_quoted(words_joined(a.words())) + " -- \"$cur\"))";
    case Values::directory:
      return "COMPREPLY=($(compgen -d -- \"$cur\"))";
    case Values::file:
      return "COMPREPLY=($(compgen -f -- \"$cur\"))";
    default:
      return std::string("COMPREPLY=($(compgen -W \"$(_vzctl_ids ") + ids_kind(a.values()) +
             ")\" -- \"$cur\"))";
  }
}

// Builds two case tables and pastes them into the script. _vzctl_at sets the commands, options,
// valued options and positional count for a path, and _vzctl_values completes a value keyed by
// "path|option" or "path|#index".
void print_bash(const Command& root) {
  std::vector<Place> places = places_of(root);
  std::string at, values;
  for (const Place& p : places) {
    at += "    " + shell_quoted(p.path) +
          ") commands=" + shell_quoted(words_joined(command_names(p))) +
          " options=" + shell_quoted(words_joined(all_options(p))) +
          " valued=" + shell_quoted(words_joined(valued_options(p))) +
          " npositionals=" + std::to_string(p.positionals.size()) + " ;;\n";
    // Args whose value is free-form get no row, so no value is offered for them.
    each_value(p, [&](const std::string& key, const Arg& a) {
      values += "    " + shell_quoted(p.path + "|" + key) + ") " + bash_values(a) + " ;;\n";
    });
  }
  // The script walks the typed words: an option in valued skips the next word, a known subcommand
  // extends path and resets n, and any other word counts as a positional. With words `hid key
  // --timeout 5 a`, and --timeout valued there, path ends as "hid key" with n 1. Once n reaches
  // npositionals it is held at the last index, so the last positional keeps completing.
  std::printf(R"sh(# bash completion for vzctl (made by `vzctl completion bash`)
# The window handles and device ids of the station the command line names.
_vzctl_ids() {
  local station=() i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == --station ]] && station=(--station "${COMP_WORDS[i+1]}")
  done
  "${COMP_WORDS[0]}" "${station[@]}" __ids "$1" 2>/dev/null | cut -f1
}
_vzctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local path="" commands options valued npositionals i w skip=0 n=0
  # The commands named so far, and how many positionals follow the last one.
  for ((i = 1; i < COMP_CWORD; i++)); do
    w=${COMP_WORDS[i]}
    if ((skip)); then skip=0; continue; fi
    _vzctl_at "$path"
    if [[ $w == -* ]]; then
      [[ " $valued " == *" $w "* ]] && skip=1
      continue
    fi
    if [[ " $commands " == *" $w "* ]]; then path=${path:+$path }$w; n=0; else ((n++)); fi
  done
  _vzctl_at "$path"
  COMPREPLY=()
  if [[ " $valued " == *" $prev "* ]]; then
    _vzctl_values "$path|$prev"
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  elif [[ -n $commands ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  elif ((npositionals > 0)); then
    ((n >= npositionals)) && n=$((npositionals - 1))
    _vzctl_values "$path|#$n"
  fi
}
_vzctl_at() {
  case "$1" in
%s    *) commands="" options="" valued="" npositionals=0 ;;
  esac
}
_vzctl_values() {
  case "$1" in
%s    *"|--station") COMPREPLY=($(compgen -d -- "$cur")) ;;
  esac
}
complete -F _vzctl vzctl
)sh",
              at.c_str(), values.c_str());
}

// ---- zsh ----

std::string zsh_item(const std::string& name, const std::string& description) {
  // zsh's _describe splits each item at the colon into the name and the description shown beside
  // it.
  std::string text = name + ":" + brief(description);
  return shell_quoted(text);
}

std::string zsh_values(const Arg& a) {
  switch (a.values()) {
    case Values::words: {
      std::string list;
      for (const std::string& w : a.words()) list += " " + shell_quoted(w);
      // The -- stops compadd from reading a word that begins with a dash as one of its own
      // options.
      return "compadd --" + list;
    }
    case Values::directory:
      return "_files -/";
    case Values::file:
      return "_files";
    default:
      return std::string("_vzctl_ids ") + ids_kind(a.values());
  }
}

// Builds three case tables: _vzctl_at with the commands, valued options and positional count of a
// path; _vzctl_described with the described command and option lists; and _vzctl_values as in
// bash.
void print_zsh(const Command& root) {
  std::vector<Place> places = places_of(root);
  std::string at, described, values;
  for (const Place& p : places) {
    at += "    " + shell_quoted(p.path) +
          ") commands=" + shell_quoted(words_joined(command_names(p))) +
          " valued=" + shell_quoted(words_joined(valued_options(p))) +
          " npositionals=" + std::to_string(p.positionals.size()) + " ;;\n";
    // --help is offered at every place and --version only at the root, as in all_options.
    std::string commands, options = zsh_item("--help", "print the help and exit");
    for (const Command* c : p.commands) commands += " " + zsh_item(c->name(), c->description());
    if (p.path.empty()) options += " " + zsh_item("--version", "print the version and exit");
    // Only long names are listed as described options, while valued still holds the short ones for
    // the word walk.
    for (const Arg* a : p.options)
      for (const std::string& n : a->long_names()) options += " " + zsh_item(n, a->description());
    described +=
        "    " + shell_quoted(p.path) + ") list=(" + commands + ") opts=(" + options + ") ;;\n";
    each_value(p, [&](const std::string& key, const Arg& a) {
      values += "    " + shell_quoted(p.path + "|" + key) + ") " + zsh_values(a) + " ;;\n";
    });
  }
  // zsh numbers words from 1, with the command at words[1], so the walk starts at 2. _vzctl_ids
  // escapes each colon in a line and turns the tab into a colon, so _describe takes the id as the
  // name and the rest as its description.
  std::printf(R"sh(#compdef vzctl
# zsh completion for vzctl (made by `vzctl completion zsh`)
# The window handles and device ids of the station the command line names.
_vzctl_ids() {
  local -a station found
  local i
  for ((i = 2; i < CURRENT; i++)); do
    [[ ${words[i]} == --station ]] && station=(--station ${words[i+1]})
  done
  found=(${(f)"$(${words[1]} $station __ids $1 2>/dev/null)"})
  found=(${found//:/\\:})
  found=(${found//$'\t'/:})
  _describe -t ids $1 found
}
_vzctl_at() {
  case "$1" in
%s    *) commands="" valued="" npositionals=0 ;;
  esac
}
_vzctl_described() {
  local -a list opts
  case "$1" in
%s  esac
  if [[ $2 == options ]]; then _describe -t options option opts; else _describe -t commands command list; fi
}
_vzctl_values() {
  case "$1" in
%s    *"|--station") _files -/ ;;
  esac
}
_vzctl() {
  local path="" commands valued npositionals w i skip=0 n=0
  for ((i = 2; i < CURRENT; i++)); do
    w=${words[i]}
    if ((skip)); then skip=0; continue; fi
    _vzctl_at "$path"
    if [[ $w == -* ]]; then
      [[ " $valued " == *" $w "* ]] && skip=1
      continue
    fi
    if [[ " $commands " == *" $w "* ]]; then path=${path:+$path }$w; n=0; else ((n++)); fi
  done
  _vzctl_at "$path"
  if [[ " $valued " == *" ${words[CURRENT-1]} "* ]]; then
    _vzctl_values "$path|${words[CURRENT-1]}"
  elif [[ ${words[CURRENT]} == -* ]]; then
    _vzctl_described "$path" options
  elif [[ -n $commands ]]; then
    _vzctl_described "$path" commands
  elif ((npositionals > 0)); then
    ((n >= npositionals)) && n=$((npositionals - 1))
    _vzctl_values "$path|#$n"
  fi
}
_vzctl "$@"
)sh",
              at.c_str(), described.c_str(), values.c_str());
}

// ---- fish ----

std::string fish_values(const Arg& a) {
  // Returns the tail of a fish complete rule: -a with a word list, or -a with a command
  // substitution that fish runs each time it completes; -F asks for files.
  switch (a.values()) {
    case Values::words:
      return " -a " + shell_quoted(words_joined(a.words()));
    case Values::directory:
      return " -a '(__fish_complete_directories)'";
    case Values::file:
      return " -F";
    default:
      return std::string(" -a '(__vzctl_ids ") + ids_kind(a.values()) + ")'";
  }
}

// Fills __vzctl_place with one switch case per path that sets commands and valued. It then writes
// one complete rule per subcommand, option and positional, each guarded by a condition that walks
// the command line again.
void print_fish(const Command& root) {
  std::vector<Place> places = places_of(root);
  std::string at, lines;
  for (const Place& p : places) {
    // Command names are quoted one by one so that set receives a list.
    at += "        case " + shell_quoted(p.path) + "\n            set -g commands " +
          words_joined([&] {
            std::vector<std::string> q;
            for (const std::string& c : command_names(p)) q.push_back(shell_quoted(c));
            return q;
          }()) +
          "\n            set -g valued " + words_joined(valued_options(p)) + "\n";
    // The path is quoted inside the condition, and then the whole condition is quoted again: path
    // "hid key" gives -n '__vzctl_at '\''hid key'\'''.
    const std::string here = "-n " + shell_quoted("__vzctl_at " + shell_quoted(p.path));
    for (const Command* c : p.commands)
      lines += "complete -c vzctl " + here + " -a " + shell_quoted(c->name()) + " -d " +
               shell_quoted(brief(c->description())) + "\n";
    for (const Arg* a : p.options) {
      if (a->names() == "--station") continue;  // completed everywhere, below
      std::string names;
      // fish wants bare names, so "--timeout" becomes -l timeout and "-t" becomes -s t.
      for (const std::string& n : a->long_names()) names += " -l " + n.substr(2);
      for (const std::string& n : a->short_names()) names += " -s " + n.substr(1);
      // Flags take nothing. -r requires a value but keeps file completion; -x requires one and
      // turns file completion off, so only the listed values appear.
      std::string takes = a->is_flag() ? "" : a->values() == Values::any ? " -r" : " -x";
      if (!a->is_flag() && a->values() != Values::any) takes += fish_values(*a);
      // A file value needs file completion, which -x would turn off, so -r -F replaces it.
      if (a->values() == Values::file) takes = " -r -F";
      lines += "complete -c vzctl " + here + names + takes + " -d " +
               shell_quoted(brief(a->description())) + "\n";
    }
    for (size_t i = 0; i < p.positionals.size(); ++i) {
      const Arg& a = *p.positionals[i];
      if (a.values() == Values::any) continue;
      // Only the last positional also matches later positions, through the "last" argument of
      // __vzctl_positional.
      const bool last = i + 1 == p.positionals.size();
      lines += "complete -c vzctl -n " +
               shell_quoted("__vzctl_at " + shell_quoted(p.path) + "; and __vzctl_positional " +
                            std::to_string(i) + (last ? " last" : "")) +
               fish_values(a) + "\n";
    }
  }
  // complete -f turns file completion off unless a rule asks for it. __vzctl_place starts from an
  // empty commands list and valued set to --station, so a path with no case still skips the
  // station's directory; the case for a known path then overrides both.
  std::printf(R"sh(# fish completion for vzctl (made by `vzctl completion fish`)
# The commands named so far, and how many positionals follow the last one.
function __vzctl_walk
    set -l tokens (commandline -opc)
    set -l path ''
    set -l skip 0
    set -l n 0
    for w in $tokens[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        __vzctl_place $path
        if string match -q -- '-*' $w
            contains -- $w $valued; and set skip 1
            continue
        end
        if contains -- $w $commands
            set path (string trim -- "$path $w")
            set n 0
        else
            set n (math $n + 1)
        end
    end
    echo $path
    echo $n
end
function __vzctl_place -a path
    set -g commands
    set -g valued --station
    switch $path
%s    end
end
function __vzctl_at -a want
    test (__vzctl_walk)[1] = "$want"
end
# Whether the word being completed is positional i (or a later one, for the last).
function __vzctl_positional -a i last
    set -l n (__vzctl_walk)[2]
    test $n = $i; or begin; test -n "$last"; and test $n -gt $i; end
end
# The window handles and device ids of the station the command line names.
function __vzctl_ids -a kind
    set -l tokens (commandline -opc)
    set -l station
    set -l i (contains -i -- --station $tokens); and set station --station $tokens[(math $i + 1)]
    $tokens[1] $station __ids $kind 2>/dev/null
end
complete -c vzctl -f
complete -c vzctl -l help -d 'print the help and exit'
complete -c vzctl -n '__vzctl_at ""' -l version -d 'print the version and exit'
complete -c vzctl -l station -x -a '(__fish_complete_directories)' -d 'the station'\''s directory'
%s)sh",
              at.c_str(), lines.c_str());
}

// ---- the ids ----

void print_ids(const std::string& kind) {
  // Prints one line per item: the id, a tab, then a description. The bash script keeps only the
  // first field, zsh shows the rest as the description, and fish shows text after a tab as the
  // description. A kind not matched here prints nothing.
  if (kind == "window") {
    for (const auto& w : all_windows())
      std::printf("%s\t%s %s\n", hex_number(w.hwnd).c_str(),
                  vz::escape_controls(from_ansi(w.class_name)).c_str(),
                  in_quotes(from_ansi(w.title)).c_str());
  } else if (kind == "hid") {
    // Device ids come from the station through ask, while window handles come from all_windows.
    for (const auto& d : ask(vz::proto::HidList{}, "listing the HID devices").devices)
      std::printf("%u\tvid=0x%04x pid=0x%04x %s\n", d.id, d.vendor_id, d.product_id,
                  vz::escape_controls(d.path).c_str());
  } else if (kind == "sound") {
    for (const auto& d : ask(vz::proto::SoundList{}, "listing the sound devices").devices)
      std::printf("%u\t%s\n", d.id, vz::escape_controls(d.name).c_str());
  }
}

}  // namespace

// Both commands keep their parsed values in shared_ptr storage; the options write into it and the
// run lambdas keep it alive.
void add_completion_command(Command& app) {
  auto shell = std::make_shared<std::string>();
  Command& cmd = app.command("completion", "print a completion script for a shell");
  cmd.option("SHELL", *shell, "bash, zsh or fish")
      .required()
      .check([](std::string& name) -> std::string {
        return name == "bash" || name == "zsh" || name == "fish"
                   ? ""
                   : "'" + name + "' is not a shell vzctl completes (bash, zsh or fish)";
      })
      .offer({"bash", "zsh", "fish"});
  const Command* root = &app;
  // The scripts are built when the command runs, so they cover every command added to app by then.
  cmd.run([root, shell] {
    if (*shell == "bash") print_bash(*root);
    if (*shell == "zsh") print_zsh(*root);
    if (*shell == "fish") print_fish(*root);
  });

  // What the scripts offer as values: window handles, HID and sound device ids, one a
  // line with a description after a tab.
  auto kind = std::make_shared<std::string>();
  // Hidden, so collect gives it no place and no script offers it as a command.
  Command& ids = app.command("__ids", "window handles or device ids for completion").hidden();
  // KIND is not checked here; print_ids prints nothing for a kind it does not know.
  ids.option("KIND", *kind, "window, hid or sound").required();
  ids.run([kind] { print_ids(*kind); });
}

}  // namespace vzctl
