// vzctl start / stop.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli.h"
#include "client/connect.h"
#include "client/thread_queue.h"
#include "commands.h"
#include "protocol/station_dir.h"
#include "protocol/station_start.h"

namespace vzctl {

namespace {

bool station_answers(const std::string& dir) {
  std::string error;
  ::setenv("VZ_NO_AUTOSTART", "1", 1);
  return static_cast<bool>(vz::client::connect_station(dir, error));
}

void start(const std::string& profile, const std::string& hid, const std::string& sound,
           const std::string& sound_server) {
  std::string dir = vz::station_dir();
  // A directory that vz::refusal_of rejects stops the start before anything is created or checked.
  if (std::string refused = vz::refusal_of(dir); !refused.empty()) throw Failure{refused};
  if (station_answers(dir)) throw Failure{"a station already runs in " + dir};
  struct stat before {};
  // made is true when stat failed, meaning the directory did not exist yet. A failed start then
  // removes only a directory this call created, never one that was already there.
  const bool made = ::stat(dir.c_str(), &before) != 0;
  if (auto err = vz::ensure_private_dir(dir); !err.empty()) throw Failure{err};

  vz::StationLaunch how;
  how.dir = dir;
  how.profile = profile;
  how.persistent = true;
  how.detach = true;
  // The first option assigns the list and the later ones append to it. For example: --hid virtual
  // --sound pulse --sound-server ADDRESS. An empty value leaves that choice to the profile.
  if (!hid.empty()) how.options = {"--hid", hid};
  if (!sound.empty()) how.options.insert(how.options.end(), {"--sound", sound});
  if (!sound_server.empty())
    how.options.insert(how.options.end(), {"--sound-server", sound_server});
  std::string err;
  if (vz::start_station(how, err) < 0) {
    // A station that did not start leaves nothing behind: not the folder made for it.
    if (made) ::rmdir(dir.c_str());
    throw Failure{err};
  }
  std::printf("station running in %s\n", dir.c_str());
}

void stop() {
  std::string dir = vz::station_dir();
  if (!station_answers(dir)) throw Failure{"no station runs in " + dir};
  vz::client::ThreadQueue* q = vz::client::ThreadQueue::current();
  vz::proto::Empty e;
  // With no current queue, the station counts as not answering.
  if (!q || q->call(vz::proto::Shutdown{}, e) != 0) throw Failure{"the station did not answer"};
  // Waits for the station's socket file to disappear, checking up to 500 times at 10 ms intervals,
  // about 5 s in all. It returns without error even if the file is still there.
  for (int i = 0; i < 500 && ::access(vz::station_socket_path(dir).c_str(), F_OK) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

void add_station_commands(Command& app) {
  // Shared strings that are bound to the options and captured by the run lambda, so they outlive
  // this function.
  auto profile = std::make_shared<std::string>();
  Command* start_cmd = &app.command("start", "start a station in the background");
  start_cmd->option("--profile", *profile, "the machine profile (JSON) it runs")
      .type_name("FILE")
      .completes(Values::file);
  auto hid = std::make_shared<std::string>();
  start_cmd
      ->option("--hid", *hid,
               "where its HID devices come from besides vzctl: virtual, or hidraw (the "
               "kernel's /dev/hidraw* nodes too); default: the profile's")
      .type_name("KIND")
      .offer({"virtual", "hidraw"})
      .completes(Values::words)
      .check([](std::string& kind) -> std::string {
        // The check accepts the value by returning an empty string; any other string is the error
        // message.
        return kind == "virtual" || kind == "hidraw" ? "" : kind + " not in {virtual,hidraw}";
      });
  auto sound = std::make_shared<std::string>();
  start_cmd
      ->option("--sound", *sound,
               "where its sound devices come from: profile (the profile's own), or pulse (the "
               "desktop's PulseAudio or PipeWire server); default: the profile's")
      .type_name("KIND")
      .offer({"profile", "pulse"})
      .completes(Values::words)
      .check([](std::string& kind) -> std::string {
        return kind == "profile" || kind == "pulse" ? "" : kind + " not in {profile,pulse}";
      });
  auto sound_server = std::make_shared<std::string>();
  start_cmd
      ->option("--sound-server", *sound_server,
               "the sound server's address (unix:/path/native); default: the session's")
      .type_name("ADDRESS");
  start_cmd->run(
      [profile, hid, sound, sound_server] { start(*profile, *hid, *sound, *sound_server); });
  // stop takes no options.
  app.command("stop", "end the station").run(stop);
}

}  // namespace vzctl
