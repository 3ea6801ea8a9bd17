// vz-station: one per desktop session (see vz-station --help).
// Without --persistent the station ends a few seconds after its last client leaves.
// With --ready-fd it writes "ready" (or why it could not start) to FD and closes it.
// The machine profile (the built-in one without --profile) is checked before anything
// starts and kept as profile.json in the station directory, where clients read it.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli_parse.h"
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

// Checks the profile; returns why it was refused, if it was.
std::string load_profile(const std::string& file, vz::machine::Profile& profile) {
  try {
    profile = file.empty() ? vz::machine::default_profile() : vz::machine::load(file);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Stores the profile where clients read it. Only the station holding the directory's
// lock may: a second one refused by it must not replace the running one's profile.
std::string store_profile(const vz::machine::Profile& profile, const std::string& dir) {
  try {
    vz::machine::save(profile, dir + "/profile.json");
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// The --ready-fd given, read by hand: after a parse error CLI11 has stored nothing.
int given_ready_fd(const CLI::App& app) {
  const auto& given = app.get_option("--ready-fd")->results();
  if (given.empty()) return -1;
  const std::string& text = given.back();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 7)
    return -1;
  int fd = std::atoi(text.c_str());
  return fd > 2 ? fd : -1;  // never the standard streams
}

}  // namespace

// What the command line says of the HID backend; an option not given leaves the
// profile's setting.
struct HidOptions {
  std::string kind, sysfs_root, dev_root, uevents;

  void apply(vz::machine::HidBackendSettings& s) const {
    for (auto [given, field] : {std::pair{&kind, &s.kind},
                                {&sysfs_root, &s.sysfs_root},
                                {&dev_root, &s.dev_root},
                                {&uevents, &s.uevents}})
      if (!given->empty()) *field = *given;
  }
};

int main(int argc, char** argv) {
  std::string dir = vz::station_dir();
  bool persistent = false;
  std::string profile_file;
  int ready_fd = -1;
  HidOptions hid;
  std::string sound, sound_server;
  CLI::App app(
      "The station of one desktop session: windows, messages, named objects, registry and\n"
      "the virtual machine's devices, served to the programs over a socket in its directory.",
      "vz-station");
  app.set_version_flag("--version", "vz-station (Vedazaze) " VZ_VERSION);
  app.add_option("--dir", dir,
                 "the station's directory (default: $VEDAZAZE_STATION, else "
                 "$XDG_RUNTIME_DIR/vedazaze, else /tmp/vedazaze-UID)")
      ->type_name("DIR")
      ->check(vz::cli::non_empty_dir());
  app.add_flag("--persistent", persistent,
               "run until shut down; without it, end a few seconds after the last client leaves");
  app.add_option("--profile", profile_file,
                 "the machine profile (JSON); the built-in one if not given")
      ->type_name("FILE");
  app.add_option("--hid", hid.kind,
                 "where HID devices come from besides vzctl: virtual (none), or hidraw (the "
                 "kernel's /dev/hidraw* nodes too); default: the profile's hid_backend, else "
                 "virtual")
      ->type_name("KIND")
      ->check(CLI::IsMember({"virtual", "hidraw"}));
  app.add_option("--hid-sysfs", hid.sysfs_root, "the sysfs root the hidraw backend reads (/sys)")
      ->type_name("DIR");
  app.add_option("--hid-dev", hid.dev_root, "the folder of the hidraw nodes (/dev)")
      ->type_name("DIR");
  app.add_option("--hid-uevents", hid.uevents,
                 "where device arrivals are heard: netlink (the kernel's), or the path of a "
                 "datagram socket to make")
      ->type_name("SOURCE");
  app.add_option("--sound", sound,
                 "where sound devices come from: profile (the profile's own), or pulse (a "
                 "PulseAudio or PipeWire server's sinks and sources); default: the profile's "
                 "sound.backend, else profile")
      ->type_name("KIND")
      ->check(CLI::IsMember({vz::machine::kProfileSound, vz::machine::kPulseSound}));
  app.add_option("--sound-server", sound_server,
                 "the sound server's address in libpulse's form (unix:/path/native); default: "
                 "the profile's sound.server, else libpulse's own choice ($PULSE_SERVER, the "
                 "session's server)")
      ->type_name("ADDRESS");
  app.add_option("--ready-fd", ready_fd,
                 "write \"ready\" (or why it could not start) to this descriptor, then close it")
      ->type_name("FD");
  app.footer(
      "\nExit status: 0 after a shutdown or when idle, 1 when it could not start, 2 for a "
      "usage error.");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = vz::cli::exit_for(app, e);
    if (code != vz::cli::kExitOk)
      tell(given_ready_fd(app), "vz-station: " + vz::cli::one_line(e.what()) + "\n");
    return code;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // Every client thread is a descriptor: take all the system allows this user.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  vz::machine::Profile profile;
  std::string err = load_profile(profile_file, profile);
  if (err.empty()) {
    hid.apply(profile.hid_backend);
    std::string field;
    if (auto bad = vz::machine::check_hid_backend(profile.hid_backend, field); !bad.empty())
      err = "the HID backend's " + field + " " + bad;
    if (!sound.empty()) profile.sound.backend = sound;
    if (!sound_server.empty()) profile.sound.server = sound_server;
    if (err.empty())
      err = vz::machine::check_sound_backend(profile.sound.backend, profile.sound.server);
  }
  vz::station::Server server(dir, persistent);
  if (err.empty()) err = server.lock();
  if (err.empty()) err = store_profile(profile, dir);
  if (err.empty()) {
    server.add_profile_devices(profile);
    server.set_hid_backend(profile.hid_backend);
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
