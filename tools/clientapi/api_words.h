// The words of the desktop API that every client answers alike: error replies, user
// statuses, keys and DTMF codes, a command split into words, its "#id" tag, and the
// tables that map a command word to its handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_util.h"

namespace vz::clientapi {

using Texts = std::vector<std::string>;

// Error replies, in the client's numbering and wording.
inline constexpr std::string_view kErrSyntax = "ERROR 1 General syntax error";
inline constexpr std::string_view kErrUnknownCommand = "ERROR 2 Unknown command";
inline constexpr std::string_view kErrSearchWhat = "ERROR 3 Search: unknown WHAT";
inline constexpr std::string_view kErrEmptyTarget = "ERROR 4 Empty target not allowed";
inline constexpr std::string_view kErrGetWhat = "ERROR 7 GET: invalid WHAT";
inline constexpr std::string_view kErrGetCallId = "ERROR 11 Invalid call id";
inline constexpr std::string_view kErrGetUnknownCall = "ERROR 12 Unknown call";
inline constexpr std::string_view kErrGetCallProp = "ERROR 13 Invalid PROP";
inline constexpr std::string_view kErrSetWhat = "ERROR 18 SET: invalid WHAT";
inline constexpr std::string_view kErrSetCallId = "ERROR 19 Invalid call id";
inline constexpr std::string_view kErrSetUnknownCall = "ERROR 20 Unknown call";
inline constexpr std::string_view kErrSetCallProp = "ERROR 21 Unknown/disallowed call prop";
inline constexpr std::string_view kErrCannotHold = "ERROR 22 Cannot hold this call at the moment";
inline constexpr std::string_view kErrCannotResume =
    "ERROR 23 Cannot resume this call at the moment";
inline constexpr std::string_view kErrCannotHangUp = "ERROR 24 Cannot hangup inactive call";
inline constexpr std::string_view kErrUserStatus = "ERROR 28 Unknown userstatus";
inline constexpr std::string_view kErrDtmf = "ERROR 42 Invalid DTMF code";
inline constexpr std::string_view kErrDevice = "ERROR 50 cannot set device";
inline constexpr std::string_view kErrKey = "ERROR 74 Invalid key";

inline constexpr uint32_t kHighestProtocol = 8;

// "ONLINE", "DND" and the others as the client spells them, letter case ignored.
std::optional<std::string_view> canonical_user_status(std::string_view text);
// A key of BTN_PRESSED / BTN_RELEASED: a digit, a letter, #, *, + or a named key.
bool valid_key(std::string_view key);
// One DTMF code: 0 to 9, # or *.
bool valid_dtmf(std::string_view code);
bool istarts_with(std::string_view text, std::string_view start);
// "NAME", "NAME (2)", "NAME (3)": each repeat of a name (letter case ignored) gets the
// next number, as the client shows a second device of the same name.
std::vector<std::string> numbered(const std::vector<std::string>& names);

// "#id COMMAND": the id comes back in front of the reply, so a program can pair them.
struct Tagged {
  std::string_view tag;  // "#id", or "" when there is none
  std::string_view command;
};
Tagged split_tag(std::string_view text);
// The reply carries the command's tag in front, when it had one.
void tag_reply(std::string_view tag, Texts& out);

// A command split at its spaces; missing words read as "".
struct Words {
  std::string_view text;
  std::vector<std::string_view> words;

  explicit Words(std::string_view t) : text(t), words(split_words(t)) {}
  std::string_view operator[](size_t i) const { return i < words.size() ? words[i] : ""; }
  size_t size() const { return words.size(); }
  // The text from word i to the end, spaces inside kept: device names contain spaces.
  std::string_view rest(size_t i) const {
    if (i >= words.size()) return "";
    return text.substr(static_cast<size_t>(words[i].data() - text.data()));
  }
};

// One row of a command table: a word (letter case ignored) and its handler, which adds
// the reply to out first.
template <typename Client>
struct CommandEntry {
  std::string_view word;
  void (Client::*handler)(const Words&, Texts&);
};

// Runs the handler for words[index] in table; false when there is none.
template <typename Client, size_t N>
bool dispatch(Client& client, const CommandEntry<Client> (&table)[N], size_t index, const Words& w,
              Texts& out) {
  for (const CommandEntry<Client>& e : table) {
    if (iequals(e.word, w[index])) {
      (client.*e.handler)(w, out);
      return true;
    }
  }
  return false;
}

}  // namespace vz::clientapi
