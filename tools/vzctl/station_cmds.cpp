// vzctl start / stop.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli.h"
#include "client/connect.h"
#include "client/thread_queue.h"
#include "protocol/station_dir.h"
#include "protocol/station_start.h"

namespace vzctl {

namespace {

bool station_answers(const std::string& dir) {
  std::string error;
  ::setenv("VZ_NO_AUTOSTART", "1", 1);
  return static_cast<bool>(vz::client::connect_station(dir, error));
}

}  // namespace

int cmd_start(Args args) {
  std::string profile;
  take_option(args, "--profile", profile);
  need_args(args, 0, "start [--profile FILE]");
  std::string dir = vz::station_dir();
  if (station_answers(dir)) throw Failure{"a station already runs in " + dir};
  if (auto err = vz::ensure_private_dir(dir); !err.empty()) throw Failure{err};

  vz::StationLaunch how;
  how.dir = dir;
  how.profile = profile;
  how.persistent = true;
  how.detach = true;
  std::string err;
  if (vz::start_station(how, err) < 0) throw Failure{err};
  std::printf("station running in %s\n", dir.c_str());
  return 0;
}

int cmd_stop(Args args) {
  need_args(args, 0, "stop");
  std::string dir = vz::station_dir();
  if (!station_answers(dir)) throw Failure{"no station runs in " + dir};
  vz::client::ThreadQueue* q = vz::client::ThreadQueue::current();
  vz::proto::Empty e;
  if (!q || q->call(vz::proto::Shutdown{}, e) != 0) throw Failure{"the station did not answer"};
  for (int i = 0; i < 500 && ::access(vz::station_socket_path(dir).c_str(), F_OK) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}

}  // namespace vzctl
