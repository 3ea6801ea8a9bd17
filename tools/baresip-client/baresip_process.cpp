/*
 * Runs a private baresip as a child process. prepare() makes the private folder and a commented
 * accounts file once. ensure_running() reaps a dead child, writes a fresh config from the setup
 * and the latest set_audio() devices, and forks and execs baresip. It then polls the control
 * socket until baresip listens. stop() ends the child with SIGTERM and, if needed, SIGKILL. Only
 * audio_ is guarded by mu_, because set_audio may run on another thread; pid_ is read and written
 * without it.
 */
#include "baresip_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "device_routes.h"

namespace vz::sip {

namespace {

using Clock = std::chrono::steady_clock;
// How long ensure_running polls for the control socket after a spawn before giving up for this
// round.
constexpr auto kStartTimeout = std::chrono::seconds(5);
// How long stop waits after SIGTERM before it sends SIGKILL.
constexpr auto kStopTimeout = std::chrono::seconds(3);

constexpr const char* kAccountsTemplate =
    "# The SIP account baresip uses, one line. For example:\n"
    "#   <sip:alice@sip.example.org>;auth_pass=SECRET\n"
    "# This file is yours: baresip-client writes it only when it is missing.\n";

// Returns true once path is a directory with mode 0700; on false, why holds the reason.
bool make_private_dir(const std::string& path, std::string& why) {
  // Each missing parent too, as mkdir -p does; the last one is ours alone.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0700);
  // EEXIST alone is not enough, since a plain file of that name also gives it: the stat below
  // settles it.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = path + " is not a folder";
    return false;
  }
  // mkdir's mode is reduced by the umask and leaves an existing folder as it was; chmod sets 0700
  // either way.
  chmod(path.c_str(), 0700);
  return true;
}

// Written beside and then renamed, so baresip never reads half a file.
bool write_private_file(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write counts as a failure, so a partly written text is never renamed into place.
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close runs even after a failed write, so the descriptor is not left open.
  ok = close(fd) == 0 && ok;
  // rename replaces any old file in one step, so a reader sees the old text or the new, never a
  // mix.
  return ok && rename(part.c_str(), path.c_str()) == 0;
}

// True when some line has text whose first non-blank character is not '#'. Blank and comment lines
// are skipped, and a missing or unreadable file gives false.
bool has_account(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] != '#') return true;
  }
  return false;
}

bool module_exists(const std::string& dir, const std::string& name) {
  return access((dir + "/" + name + ".so").c_str(), R_OK) == 0;
}

}  // namespace

// An empty XDG_CONFIG_HOME counts as unset. With no HOME either, the folder goes under /tmp.
std::string default_baresip_home() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) return std::string(config) + "/vedazaze/baresip";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/vedazaze/baresip";
}

// Builds the whole config text: fixed lines first, then modules, then the extra lines.
std::string baresip_config(const BaresipSetup& setup, const AudioDevices& audio) {
  std::ostringstream c;
  c << "# Written by baresip-client each time it starts baresip: changes here do not last.\n"
    << "# Add lines with --baresip-config; the account is in the file 'accounts'.\n"
    << "poll_method\t\tepoll\n"
    << "ctrl_tcp_listen\t\t" << setup.control.text << "\n"
    << "audio_player\t\t" << audio.player << "\n"
    << "audio_source\t\t" << audio.source << "\n"
    << "audio_alert\t\t" << audio.alert << "\n"
    << "module_path\t\t" << setup.module_dir << "\n";
  // The codecs, and every audio driver a device choice may lead to.
  std::vector<std::string> modules;
  // Only codecs whose .so is readable in module_dir are loaded, in this order of preference.
  for (const char* codec : {"opus", "g722", "g711"})
    if (module_exists(setup.module_dir, codec)) modules.emplace_back(codec);
  // Drivers are not checked on disk. Each is listed once, in first-seen order, so two routes
  // through "alsa" load alsa.so once.
  for (const std::string& driver : audio.drivers)
    if (std::find(modules.begin(), modules.end(), driver) == modules.end())
      modules.push_back(driver);
  for (const std::string& m : modules) c << "module\t\t\t" << m << ".so\n";
  c << "module_tmp\t\taccount.so\n"
    << "module_app\t\tmenu.so\n"
    << "module_app\t\tctrl_tcp.so\n";
  // Extra lines go in last, verbatim; phone_settings refuses ones with line breaks.
  for (const std::string& line : setup.extra) c << line << "\n";
  return c.str();
}

// An existing accounts file is never rewritten. A file with no account gives only a warning, not
// false.
bool BaresipProcess::prepare(std::string& why, std::string& warning) {
  if (!make_private_dir(setup_.home, why)) return false;
  const std::string accounts = setup_.home + "/accounts";
  if (access(accounts.c_str(), F_OK) != 0 && !write_private_file(accounts, kAccountsTemplate)) {
    why = "cannot write " + accounts + ": " + std::strerror(errno);
    return false;
  }
  if (!has_account(accounts))
    warning = "no SIP account in " + accounts + " yet: calls need one (see baresip-client --help)";
  return true;
}

// Takes effect at the next spawn, which copies audio_ under the same lock.
void BaresipProcess::set_audio(AudioDevices audio) {
  std::lock_guard lock(mu_);
  audio_ = std::move(audio);
}

// On each call it either returns at once for a live child or does one start attempt.
void BaresipProcess::ensure_running(const std::function<bool()>& stopping,
                                    const std::function<void(const std::string&)>& note) {
  if (pid_ > 0) {
    int status = 0;
    // WNOHANG returns 0 for a live child; otherwise the child has ended and this call reaped it.
    if (waitpid(pid_, &status, WNOHANG) == 0) return;  // still running
    pid_ = -1;
    if (WIFEXITED(status))
      note("baresip ended with exit code " + std::to_string(WEXITSTATUS(status)) + " (see " +
           setup_.home + "/baresip.log); starting it again");
    else
      note("baresip ended by signal " + std::to_string(WTERMSIG(status)) + "; starting it again");
  }
  std::string why;
  if (!spawn(why)) {
    note("cannot start baresip: " + why);
    return;
  }
  // Polls every 50 ms. On timeout pid_ is kept, so the next call finds baresip still running and
  // does not start a second one.
  const auto until = Clock::now() + kStartTimeout;
  while (!stopping() && Clock::now() < until) {
    if (control_socket_open()) return;
    // A child that dies while starting is reaped here, so the next call starts it again without a
    // note of its end.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      note("baresip ended at once (see " + setup_.home + "/baresip.log)");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool BaresipProcess::spawn(std::string& why) {
  AudioDevices audio;
  {
    std::lock_guard lock(mu_);
    // A copy is taken so the config can be built and written without holding the lock.
    audio = audio_;
  }
  const std::string config = setup_.home + "/config";
  if (!write_private_file(config, baresip_config(setup_, audio))) {
    why = "cannot write " + config + ": " + std::strerror(errno);
    return false;
  }
  // Everything the child needs is made before the fork: after it only exec and a few
  // system calls are safe in a process with threads.
  const std::string log = setup_.home + "/baresip.log";
  // "-f" points baresip at the private folder, where it finds config and accounts.
  std::vector<std::string> args = {setup_.program, "-f", setup_.home};
  std::vector<char*> argv;
  // argv points into args, which must stay alive and unchanged until execvp.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Taken before the fork, so the child can tell whether this process has already died.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    why = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // Our threads block the signals that end us; baresip must hear them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // baresip goes with the thread that started it, even when we are killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl, no death signal will ever come, so the child quits instead
    // of running unowned.
    if (getppid() != parent) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    // The log starts empty at each spawn, so it holds only the latest run.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execvp(argv[0], argv.data());
    // Reached only when exec fails; ensure_running then reports exit code 127.
    _exit(127);
  }
  pid_ = pid;
  return true;
}

// A connect that succeeds means baresip is listening; the connection is closed at once.
bool BaresipProcess::control_socket_open() const {
  int fd = socket(setup_.control.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool open = connect(fd, reinterpret_cast<const sockaddr*>(&setup_.control.storage),
                            setup_.control.length) == 0;
  close(fd);
  return open;
}

// Does nothing without a child. Both paths reap it and leave pid_ at -1.
void BaresipProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto until = Clock::now() + kStopTimeout;
  while (Clock::now() < until) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace vz::sip
