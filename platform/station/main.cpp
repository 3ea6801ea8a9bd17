// vz-station: one per desktop session. Usage:
//   vz-station [--dir DIR] [--persistent] [--profile FILE] [--ready-fd FD]
// Without --persistent the station ends a few seconds after its last client leaves.
// With --ready-fd it writes "ready" (or why it could not start) to FD and closes it.
// The machine profile (the built-in one without --profile) is checked before anything
// starts and kept as profile.json in the station directory, where clients read it.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/profile.h"
#include "protocol/station_dir.h"
#include "station/server.h"

namespace {

void tell(int fd, const std::string& text) {
  if (fd < 0) return;
  ssize_t n = ::write(fd, text.data(), text.size());
  (void)n;
  ::close(fd);
}

// Checks the profile and stores it for clients; returns why it was refused, if it was.
std::string load_profile(const std::string& file, const std::string& dir,
                         vz::machine::Profile& profile) {
  try {
    profile = file.empty() ? vz::machine::default_profile() : vz::machine::load(file);
    if (auto bad = vz::ensure_private_dir(dir); !bad.empty()) return bad;
    vz::machine::save(profile, dir + "/profile.json");
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = vz::station_dir();
  bool persistent = false;
  std::string profile_file;
  int ready_fd = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else if (std::strcmp(argv[i], "--persistent") == 0) {
      persistent = true;
    } else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc) {
      profile_file = argv[++i];
    } else if (std::strcmp(argv[i], "--ready-fd") == 0 && i + 1 < argc) {
      ready_fd = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "vz-station: unknown argument '%s'\n", argv[i]);
      tell(ready_fd, std::string("vz-station: unknown argument '") + argv[i] + "'\n");
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
  vz::machine::Profile profile;
  std::string err = load_profile(profile_file, dir, profile);
  vz::station::Server server(dir, persistent);
  if (err.empty()) {
    server.add_profile_devices(profile);
    err = server.start();
  }
  if (!err.empty()) {
    std::fprintf(stderr, "vz-station: %s\n", err.c_str());
    tell(ready_fd, err + "\n");
    return 1;
  }
  tell(ready_fd, "ready\n");
  return server.run();
}
