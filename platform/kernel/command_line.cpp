/*
 * Converts between one command-line string and its argument list. split_command_line walks the
 * line with a single index, reading the first token by quote-only rules and every later token by
 * the backslash-and-quote rules. join_command_line quotes the first entry with quote_program_name
 * and the rest with quote_argument, so splitting the joined line reads the same list back.
 */
#include "kernel/command_line.h"

namespace vz::kernel {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The program name knows no escapes: quotes can only wrap it, and one inside it is lost.
std::string quote_program_name(std::string_view name) {
  if (!name.empty() && name.find_first_of(" \t") == std::string_view::npos)
    return std::string(name);
  return "\"" + std::string(name) + "\"";
}

}  // namespace

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n && is_blank(line[i])) ++i;
  // An empty or all-blank line yields no arguments at all.
  if (i == n) return args;

  std::string program;
  bool quoted = false;
  for (; i < n && (quoted || !is_blank(line[i])); ++i) {
    if (line[i] == '"')
      quoted = !quoted;
    else
      program += line[i];
  }
  args.push_back(std::move(program));

  for (;;) {
    while (i < n && is_blank(line[i])) ++i;
    if (i == n) break;
    std::string arg;
    quoted = false;
    while (i < n && (quoted || !is_blank(line[i]))) {
      size_t backslashes = 0;
      while (i < n && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < n && line[i] == '"') {
        // Three backslashes then a quote give one backslash and a literal quote; two backslashes
        // then a quote give one backslash and toggle quoting.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i < n && (quoted || !is_blank(line[i]))) arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string quote_argument(std::string_view arg) {
  // An empty argument becomes a bare pair of quotes, so splitting still yields it.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // they stand before the closing quote
  out += '"';
  return out;
}

std::string join_command_line(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    out += i == 0 ? quote_program_name(args[0]) : quote_argument(args[i]);
  }
  return out;
}

}  // namespace vz::kernel
