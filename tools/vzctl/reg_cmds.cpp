// vzctl reg get / keys / set / delete: the station's registry.
#include <cstdio>
#include <string>

#include "cli.h"
#include "command_parts.h"
#include "commands.h"
#include "numbers.h"
#include "reg_keys.h"
#include "station_link.h"
#include "text_out.h"

namespace vzctl {

namespace {

// One RegArgs belongs to each subcommand and is shared with its run lambda. The parser fills the
// fields, and run reads them later. The *_given pointers refer to Args owned by the Command, and
// given() tells an option that was never given from one given empty. get and remove dereference
// value_given, and set dereferences dword_given and sz_given, so these must be set when each
// command is registered.
struct RegArgs {
  std::string key;
  std::string value;
  const Arg* value_given = nullptr;
  uint32_t dword = 0;
  const Arg* dword_given = nullptr;
  std::string sz;
  const Arg* sz_given = nullptr;
  bool recursive = false;
  bool json = false;
};

// The empty name is a key's default value. Messages and the text listing show it as "(default)",
// while JSON keeps the empty name.
std::string shown_name(const std::string& name) {
  return name.empty() ? "(default)" : name;
}

// Every registry status becomes a Failure reading "WHAT: error words", where WHAT is the key or
// value path.
[[noreturn]] void fail(const std::string& what, LSTATUS rc) {
  throw Failure{what + ": " + error_words(static_cast<uint32_t>(rc))};
}

// open_existing returns ERROR_FILE_NOT_FOUND when the station has no registry database, so that
// case fails here naming the key.
void open_key(const KeyName& name, REGSAM access, OpenKey& key) {
  if (LSTATUS rc = open_existing(name, access, key); rc != ERROR_SUCCESS) fail(name.text, rc);
}

void get(const RegArgs& a) {
  KeyName name = key_name(a.key);
  // key_name runs first, so an unknown root is reported as a usage error before station() is
  // reached.
  station();
  OpenKey key;
  open_key(name, KEY_READ, key);
  // A VALUE given as an empty string still counts as given and reads the default value. Only a
  // missing VALUE lists the whole key.
  if (a.value_given->given()) {
    RegValue v;
    if (LSTATUS rc = read_value(key.get(), a.value, v); rc != ERROR_SUCCESS)
      fail(name.text + "\\" + shown_name(a.value), rc);
    if (a.json)
      print_json(
          {{"key", a.key}, {"name", a.value}, {"type", type_name(v.type)}, {"data", data_json(v)}});
    else
      std::printf("%s\n", data_text(v).c_str());
    return;
  }
  // all_values leaves out any value that disappears between enumeration and its read.
  std::vector<RegValue> values = all_values(key.get());
  if (a.json) {
    Json list = Json::array();
    for (const auto& v : values)
      list.push_back(
          {{"name", from_ansi(v.name)}, {"type", type_name(v.type)}, {"data", data_json(v)}});
    print_json({{"key", a.key}, {"values", list}});
    return;
  }
  // Each line is NAME, TYPE and DATA separated by tabs. Names pass through from_ansi and
  // escape_controls before printing.
  for (const auto& v : values)
    std::printf("%s\t%s\t%s\n", vz::escape_controls(from_ansi(shown_name(v.name))).c_str(),
                type_name(v.type), data_text(v).c_str());
}

void keys(const RegArgs& a) {
  KeyName name = key_name(a.key);
  station();
  OpenKey key;
  open_key(name, KEY_READ, key);
  std::vector<std::string> names = subkeys(key.get());
  if (a.json) {
    Json list = Json::array();
    for (const auto& n : names) list.push_back(from_ansi(n));
    print_json({{"key", a.key}, {"subkeys", list}});
    return;
  }
  for (const auto& n : names) std::printf("%s\n", vz::escape_controls(from_ansi(n)).c_str());
}

void set(const RegArgs& a) {
  KeyName name = key_name(a.key);
  // One of --dword or --sz is needed. Because --dword excludes --sz, at most one is given.
  if (!a.dword_given->given() && !a.sz_given->given())
    throw UsageError{"needs --dword N or --sz TEXT"};
  DWORD type = REG_DWORD;
  // data starts as the dword's four raw bytes in host order. On a little-endian host, 0x12345678
  // becomes 78 56 34 12.
  std::string data(reinterpret_cast<const char*>(&a.dword), sizeof a.dword);  // little-endian
  if (a.sz_given->given()) {
    // to_ansi converts the UTF-8 text to the ANSI code page. It gives nothing when some character
    // has no place in that code page.
    auto ansi = to_ansi(a.sz);
    if (!ansi)
      throw UsageError{"--sz: the text has characters that code page " + std::to_string(GetACP()) +
                       " cannot hold"};
    type = REG_SZ;
    // The REG_SZ data keeps its terminating NUL, and the size passed to RegSetValueExA counts it.
    data = *ansi + '\0';
  }
  station();
  OpenKey key;
  // RegCreateKeyExA opens KEY or creates it, so set does not go through open_existing's check for
  // the database file.
  LSTATUS rc = RegCreateKeyExA(name.root, name.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               key.out(), nullptr);
  if (rc == ERROR_SUCCESS)
    rc =
        RegSetValueExA(key.get(), a.value.c_str(), 0, type,
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  // A failure to create the key and a failure to set the value produce the same message naming the
  // value.
  if (rc != ERROR_SUCCESS) fail(name.text + "\\" + shown_name(a.value), rc);
}

// Deletes the key below `parent` with everything below it.
LSTATUS delete_tree(HKEY parent, const std::string& path) {
  // Deletion goes depth-first, because RegDeleteKeyA removes only a key that has no subkeys. The
  // first failure stops the walk, and keys already deleted stay deleted.
  OpenKey key;
  if (LSTATUS rc = RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, key.out());
      rc != ERROR_SUCCESS)
    return rc;
  // The subkey names are collected before any deletion, so removing keys does not shift the
  // enumeration indexes mid-walk.
  for (const std::string& sub : subkeys(key.get()))
    if (LSTATUS rc = delete_tree(key.get(), sub); rc != ERROR_SUCCESS) return rc;
  return RegDeleteKeyA(parent, path.c_str());
}

void remove(const RegArgs& a) {
  KeyName name = key_name(a.key);
  station();
  OpenKey key;
  open_key(name, KEY_ALL_ACCESS, key);
  if (a.value_given->given()) {
    if (LSTATUS rc = RegDeleteValueA(key.get(), a.value.c_str()); rc != ERROR_SUCCESS)
      fail(name.text + "\\" + shown_name(a.value), rc);
    return;
  }
  // A path that is empty or only backslashes, as in "HKCU" or "HKCU\", names the root itself.
  if (name.path.find_first_not_of('\\') == std::string::npos)
    throw UsageError{"KEY: a root key cannot be deleted"};
  // Without --recursive, a key with subkeys is refused before any deletion is attempted.
  if (!a.recursive && !subkeys(key.get()).empty())
    throw Failure{name.text + " has subkeys (delete them too with --recursive)"};
  // Both deletions go by root and path rather than through the open handle.
  LSTATUS rc =
      a.recursive ? delete_tree(name.root, name.path) : RegDeleteKeyA(name.root, name.path.c_str());
  if (rc != ERROR_SUCCESS) fail(name.text, rc);
}

Arg& add_key_arg(Command& cmd, RegArgs& a) {
  return cmd.option("KEY", a.key, "a key such as HKCU\\Software\\VEDEVI (HKCU or HKLM)").required();
}

}  // namespace

// Each subcommand gets its own RegArgs, so options never mix between subcommands.
void add_reg_commands(Command& app) {
  Command& reg = app.command("reg", "the station's registry").require_command();

  auto g = std::make_shared<RegArgs>();
  Command* cmd =
      &reg.command("get", "a value's data, or every value of KEY as NAME<TAB>TYPE<TAB>DATA");
  add_key_arg(*cmd, *g);
  g->value_given = &cmd->option("VALUE", g->value, "the value's name");
  add_json_flag(*cmd, g->json);
  cmd->run([g] { get(*g); });

  auto k = std::make_shared<RegArgs>();
  cmd = &reg.command("keys", "the subkeys of KEY, one per line");
  add_key_arg(*cmd, *k);
  add_json_flag(*cmd, k->json);
  cmd->run([k] { keys(*k); });

  auto s = std::make_shared<RegArgs>();
  cmd = &reg.command("set", "set a value, creating KEY when missing");
  add_key_arg(*cmd, *s);
  cmd->option("VALUE", s->value, "the value's name").required();
  // The number check accepts decimal or 0x hex from 0 to 0xffffffff and hands the option the
  // decimal text. "0x10" is stored as 16.
  Arg& dword = cmd->option("--dword", s->dword, "a REG_DWORD")
                   .type_name("N")
                   .number("a 32-bit number (0 to 0xffffffff)", 0, kMax32);
  const Arg& sz = cmd->option("--sz", s->sz, "a REG_SZ, given in UTF-8").type_name("TEXT");
  // Giving both --dword and --sz is rejected by the parser.
  dword.excludes(sz);
  s->dword_given = &dword;
  s->sz_given = &sz;
  cmd->run([s] { set(*s); });

  auto d = std::make_shared<RegArgs>();
  cmd = &reg.command("delete", "delete a value, or KEY itself when no VALUE is given");
  add_key_arg(*cmd, *d);
  d->value_given = &cmd->option("VALUE", d->value, "the value's name");
  cmd->flag("-r,--recursive", d->recursive, "delete KEY with all its subkeys");
  cmd->run([d] { remove(*d); });
}

}  // namespace vzctl
