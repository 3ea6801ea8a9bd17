// Started by the process tests. VZ_TEST_MODE picks what it does:
//   report (default)  writes what it was given to the file $VZ_TEST_REPORT, exits 3
//   sleep             sleeps until killed
//   exit:N            exits with N
//   proc:MODULE:NAME  exits 0 when GetProcAddress finds NAME in MODULE, else 1
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "winbase.h"

int main(int argc, char** argv) {
  const char* mode = std::getenv("VZ_TEST_MODE");
  std::string m = mode != nullptr ? mode : "report";
  if (m == "sleep") {
    for (;;) ::pause();
  }
  if (m.starts_with("exit:")) return std::atoi(m.c_str() + 5);
  if (m.starts_with("proc:")) {
    const std::string rest = m.substr(5);
    const std::string module = rest.substr(0, rest.find(':'));
    const std::string name = rest.substr(rest.find(':') + 1);
    return GetProcAddress(LoadLibraryA(module.c_str()), name.c_str()) != nullptr ? 0 : 1;
  }
  const char* report = std::getenv("VZ_TEST_REPORT");
  if (report == nullptr) return 100;
  std::ofstream out(report);
  const char* desktop = std::getenv("VZ_DESKTOP");
  const char* show = std::getenv("VZ_SHOW");
  char cwd[4096] = "";
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  out << "command_line=" << GetCommandLineA() << "\n";
  out << "desktop=" << (desktop != nullptr ? desktop : "(none)") << "\n";
  out << "show=" << (show != nullptr ? show : "(none)") << "\n";
  out << "cwd=" << cwd << "\n";
  for (int i = 1; i < argc; ++i) out << "arg=" << argv[i] << "\n";
  return 3;
}
