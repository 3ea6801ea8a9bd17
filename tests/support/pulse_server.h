// A private PulseAudio server for tests and benchmarks: `pulseaudio -n` in a temporary
// folder of its own (runtime dir, home, socket), with only the native protocol on that
// socket, no session bus, no autospawn and nothing outside the folder; stopped by its
// pid. Sinks and sources are null ones, loaded with pactl like a plugged device.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/command.h"
#include "support/temp_dir.h"

namespace vz::test {

class PulseServer {
 public:
  // Starts the server; when it cannot (no pulseaudio binary, or it does not answer),
  // running() is false and why() says so.
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& why() const { return why_; }
  pid_t pid() const { return pid_; }
  // Its address in libpulse's form: "unix:/tmp/.../native".
  std::string address() const { return "unix:" + socket_; }

  // pactl against this server with arguments quoted as the shell needs them.
  CommandOutcome pactl(const std::string& args) const;
  // Loads a null sink (a playback side), or a source (a recording side) fed by a sink,
  // with a description and a bus path; returns the module's index, or -1.
  int add_sink(const std::string& name, const std::string& description, const std::string& bus_path,
               int channels = 2);
  int add_source(const std::string& name, const std::string& description,
                 const std::string& bus_path, const std::string& sink, int channels = 1);
  // "USB Audio Device" (a sink and a source on one USB bus path) and "Built-in Audio"
  // (a sink and a source of another), the built-in one being the default both ways.
  bool add_handset_and_card();

  // Ends the server by its pid (its devices vanish, its socket closes) / starts it again
  // on the same socket, empty.
  void stop();
  bool start();

 private:
  TempDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
  std::string why_;
};

}  // namespace vz::test
