/*
 * Runs a private pulseaudio server for tests: start() finds pulseaudio and pactl on PATH, forks
 * the daemon with its own home, runtime folder and socket under dir_, and waits until pactl can
 * reach it, leaving a reason in why_ on each failure. pactl() runs commands against that socket
 * only, and add_sink, add_source and add_handset_and_card build devices by loading modules through
 * it. stop() ends the child and does nothing once pid_ is cleared.
 */
#include "support/pulse_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vz::test {

namespace {

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  // Using at <= size lets an empty last entry be tried too; with "/usr/bin:/bin" the candidates
  // are /usr/bin/name, then /bin/name, after which at becomes 14 and the loop stops.
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// Ends a child: politely, then not.
void end_child(pid_t pid) {
  ::kill(pid, SIGTERM);
  // 300 tries 10 ms apart give the server about three seconds to leave after SIGTERM before
  // SIGKILL.
  for (int i = 0; i < 300; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

PulseServer::PulseServer() {
  socket_ = dir_.path() + "/native";
  start();
}

PulseServer::~PulseServer() {
  stop();
}

bool PulseServer::start() {
  if (running()) return true;
  const std::string program = find_program("pulseaudio");
  if (program.empty()) {
    why_ = "no pulseaudio program on PATH (Debian: pulseaudio)";
    return false;
  }
  if (find_program("pactl").empty()) {
    why_ = "no pactl program on PATH (Debian: pulseaudio-utils)";
    return false;
  }
  const std::string run = dir_.sub("run"), home = dir_.sub("home");
  const std::string log = dir_.path() + "/pulseaudio.log";
  // Every null sink takes a few descriptors, and the server keeps itself to 256 unless
  // told otherwise: room for a hundred sinks and more.
  if (FILE* conf = std::fopen((dir_.sub("home/.config/pulse") + "/daemon.conf").c_str(), "w")) {
    std::fputs("rlimit-nofile = 4096\n", conf);
    std::fclose(conf);
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // Its own runtime folder, home and configuration: nothing of the session's, and no
    // session bus to find. Root may run it so (CI does) when not asked for --system.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + run,
                                    "XDG_CONFIG_HOME=" + home + "/.config",
                                    "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    std::vector<std::string> args = {
        program,
        "-n",
        "--daemonize=no",
        "--system=false",
        "--exit-idle-time=-1",
        "--disallow-exit",
        "--disallow-module-loading=no",
        "--use-pid-file=no",
        "--disable-shm=yes",
        "--log-target=stderr",
        "-L",
        "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Sending stderr to the log file before exec makes --log-target=stderr write there; if execve
    // fails the child exits with 127.
    FILE* out = std::freopen(log.c_str(), "w", stderr);
    (void)out;
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) {
    why_ = "cannot start pulseaudio";
    return false;
  }
  pid_ = pid;
  // Up to 500 tries 10 ms apart, about five seconds; a child that has already exited ends the wait
  // early.
  for (int i = 0; i < 500; ++i) {
    if (pactl("info").code == 0) return true;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  why_ = "pulseaudio did not answer (see " + log + ")";
  stop();
  return false;
}

void PulseServer::stop() {
  if (pid_ <= 0) return;
  end_child(pid_);
  pid_ = -1;
}

CommandOutcome PulseServer::pactl(const std::string& args) const {
  // Unsetting PULSE_SERVER and passing --server keeps every call on this server; 2>&1 puts pactl's
  // errors in out.
  return run_command("env -u PULSE_SERVER pactl --server=" + shell_quote(address()) + " " + args +
                     " 2>&1");
}

int PulseServer::add_sink(const std::string& name, const std::string& description,
                          const std::string& bus_path, int channels) {
  CommandOutcome r = pactl("load-module module-null-sink sink_name=" + shell_quote(name) +
                           " channels=" + std::to_string(channels) + " " +
                           shell_quote("sink_properties='device.description=\"" + description +
                                       "\" device.bus_path=\"" + bus_path + "\"'"));
  // On success pactl prints the new module's index, which atoi turns into the return value; -1 on
  // any failure.
  return r.code == 0 ? std::atoi(r.out.c_str()) : -1;
}

// A null source takes no properties: a source remapped from a sink's monitor does, and
// is no monitor itself.
int PulseServer::add_source(const std::string& name, const std::string& description,
                            const std::string& bus_path, const std::string& sink, int channels) {
  CommandOutcome r =
      pactl("load-module module-remap-source master=" + shell_quote(sink + ".monitor") +
            " source_name=" + shell_quote(name) + " channels=" + std::to_string(channels) + " " +
            shell_quote("source_properties='device.description=\"" + description +
                        "\" device.bus_path=\"" + bus_path + "\"'"));
  return r.code == 0 ? std::atoi(r.out.c_str()) : -1;
}

bool PulseServer::add_handset_and_card() {
  const std::string usb = "pci-0000:00:14.0-usb-0:2:1.0";
  const std::string pci = "pci-0000:00:1f.3";
  // The handset pair shares one USB bus path and the built-in pair one PCI path; && stops at the
  // first failure, leaving modules already loaded in place. The built-in pair is made the default,
  // so the handset is not.
  return add_sink("usb_handset_out", "USB Audio Device", usb) >= 0 &&
         add_source("usb_handset_in", "USB Audio Device", usb, "usb_handset_out") >= 0 &&
         add_sink("builtin_out", "Built-in Audio", pci) >= 0 &&
         add_source("builtin_in", "Built-in Audio", pci, "builtin_out") >= 0 &&
         pactl("set-default-sink builtin_out").code == 0 &&
         pactl("set-default-source builtin_in").code == 0;
}

}  // namespace vz::test
