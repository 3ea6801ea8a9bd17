// vzctl start / stop.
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

void start(const std::string& profile, const std::string& hid) {
  std::string dir = vz::station_dir();
  if (station_answers(dir)) throw Failure{"a station already runs in " + dir};
  if (auto err = vz::ensure_private_dir(dir); !err.empty()) throw Failure{err};

  vz::StationLaunch how;
  how.dir = dir;
  how.profile = profile;
  how.persistent = true;
  how.detach = true;
  if (!hid.empty()) how.options = {"--hid", hid};
  std::string err;
  if (vz::start_station(how, err) < 0) throw Failure{err};
  std::printf("station running in %s\n", dir.c_str());
}

void stop() {
  std::string dir = vz::station_dir();
  if (!station_answers(dir)) throw Failure{"no station runs in " + dir};
  vz::client::ThreadQueue* q = vz::client::ThreadQueue::current();
  vz::proto::Empty e;
  if (!q || q->call(vz::proto::Shutdown{}, e) != 0) throw Failure{"the station did not answer"};
  for (int i = 0; i < 500 && ::access(vz::station_socket_path(dir).c_str(), F_OK) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

void add_station_commands(CLI::App& app) {
  auto profile = std::make_shared<std::string>();
  auto hid = std::make_shared<std::string>();
  CLI::App* start_cmd = app.add_subcommand("start", "start a station in the background");
  start_cmd->add_option("--profile", *profile, "the machine profile (JSON) it runs")
      ->type_name("FILE");
  start_cmd
      ->add_option("--hid", *hid,
                   "where its HID devices come from besides vzctl: virtual, or hidraw (the "
                   "kernel's /dev/hidraw* nodes too); default: the profile's")
      ->type_name("KIND")
      ->check(CLI::IsMember({"virtual", "hidraw"}));
  start_cmd->callback([profile, hid] { start(*profile, *hid); });
  app.add_subcommand("stop", "end the station")->callback(stop);
}

}  // namespace vzctl
