/*
 * ASCII-only text helpers: upper changes only a to z, so bytes of UTF-8 and other code pages never
 * change case.
 */
#include "text_util.h"

#include <algorithm>

namespace vz::clientapi {

namespace {
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  // Lengths are compared first, so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

std::string to_upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper);
  return out;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    // Runs of spaces are skipped, "  A  B " giving "A" and "B"; only the space character separates
    // words, not tabs.
    size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    size_t stop = text.find(' ', start);
    if (stop == std::string_view::npos) stop = text.size();
    words.push_back(text.substr(start, stop - start));
    pos = stop;
  }
  return words;
}

std::string_view trim_right(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  // An empty or all-space text gives an empty view.
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace vz::clientapi
