// Letter-case folding for names the platform compares without regard to case.
#pragma once

#include <string>

namespace vz {

// ASCII only: window class, message, property and desktop names are ASCII in practice,
// and folding other bytes would depend on a code page.
inline std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace vz
