// A baresip of our own: its configuration written into a private folder at each start,
// started when it is not running (and again when it ends), ended with us.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_address.h"

namespace vz::sip {

struct BaresipSetup {
  std::string program = "baresip";
  std::string home;  // the private folder: config, accounts, baresip.log
  std::string module_dir = "/usr/lib/baresip/modules";
  LoopbackAddress control;         // where its control socket listens
  std::vector<std::string> extra;  // more configuration lines, as they are
};

// The devices baresip opens: "DRIVER,DEVICE" each.
struct AudioDevices {
  std::string player, source, alert;
  std::vector<std::string> drivers;  // every driver a choice may lead to
};

// The configuration text for these devices.
std::string baresip_config(const BaresipSetup& setup, const AudioDevices& audio);

class BaresipProcess {
 public:
  explicit BaresipProcess(BaresipSetup setup) : setup_(std::move(setup)) {}
  ~BaresipProcess() { stop(); }
  BaresipProcess(const BaresipProcess&) = delete;
  BaresipProcess& operator=(const BaresipProcess&) = delete;

  // Makes the folder and its accounts file if missing; false, and why, when it cannot.
  // warning tells when the accounts file holds no account.
  bool prepare(std::string& why, std::string& warning);
  // The devices to write into the next configuration; from any thread.
  void set_audio(AudioDevices audio);
  // Starts baresip unless it runs, and waits (until stopping says so, or a few seconds)
  // for its control socket. Lines for the operator go to note.
  void ensure_running(const std::function<bool()>& stopping,
                      const std::function<void(const std::string&)>& note);
  // Ends baresip: asked first, then killed.
  void stop();
  pid_t pid() const { return pid_; }

 private:
  bool spawn(std::string& why);
  bool control_socket_open() const;

  BaresipSetup setup_;
  std::mutex mu_;
  AudioDevices audio_;
  pid_t pid_ = -1;
};

// $XDG_CONFIG_HOME/vedazaze/baresip, else ~/.config/vedazaze/baresip.
std::string default_baresip_home();

}  // namespace vz::sip
