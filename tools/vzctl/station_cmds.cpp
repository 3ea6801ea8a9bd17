// vzctl start / stop.
#include <fcntl.h>
#include <sys/wait.h>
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

namespace vzctl {

namespace {

bool station_answers(const std::string& dir) {
  std::string error;
  ::setenv("VZ_NO_AUTOSTART", "1", 1);
  return static_cast<bool>(vz::client::connect_station(dir, error));
}

void start(const std::string& profile) {
  std::string dir = vz::station_dir();
  if (station_answers(dir)) throw Failure{"a station already runs in " + dir};
  if (auto err = vz::ensure_private_dir(dir); !err.empty()) throw Failure{err};

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw Failure{"pipe failed"};
  std::string exe = vz::client::executable_dir() + "/vz-station";
  pid_t pid = ::fork();
  if (pid == 0) {
    // The station must outlive us: a new session, and nobody's child.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::string ready = std::to_string(::dup(pipe_fds[1]));  // dup drops close-on-exec
    const char* argv[] = {"vz-station",
                          "--dir",
                          dir.c_str(),
                          "--persistent",
                          "--ready-fd",
                          ready.c_str(),
                          profile.empty() ? nullptr : "--profile",
                          profile.empty() ? nullptr : profile.c_str(),
                          nullptr};
    ::execv(exe.c_str(), const_cast<char**>(argv));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::string said;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  if (said.rfind("ready", 0) != 0) {
    while (!said.empty() && said.back() == '\n') said.pop_back();
    throw Failure{said.empty() ? "the station did not start (" + exe + ")" : said};
  }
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
  CLI::App* start_cmd = app.add_subcommand("start", "start a station in the background");
  start_cmd->add_option("--profile", *profile, "the machine profile (JSON) it runs")
      ->type_name("FILE");
  start_cmd->callback([profile] { start(*profile); });
  app.add_subcommand("stop", "end the station")->callback(stop);
}

}  // namespace vzctl
