/*
 * Starts a build program with posix_spawn and, when pipes are asked for, keeps the write end of
 * its stdin and a reader thread that splits its stdout into lines under mu_. Queries copy or count
 * those lines under the same lock; the destructor closes stdin, kills and reaps the child, then
 * joins the reader.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/station.h"

extern char** environ;

namespace vz::test {

Process::Process(const std::string& name, std::vector<std::string> args, bool pipes,
                 bool errors_too) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipes) {
    // O_CLOEXEC keeps the parent's pipe ends out of the child; dup2 onto 0, 1 and 2 clears that
    // flag on the copies the child keeps.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (errors_too) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  }
  std::string exe = bin_dir() + "/" + name;
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pipes) {
    // Closing the child's ends here lets the reader see end of file once the child and its copies
    // are gone.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { read_output(fd); });
  }
}

Process::~Process() {
  close_input();
  kill_now();
  if (reader_.joinable()) reader_.join();
}

void Process::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void Process::write_line(const std::string& line) {
  std::string l = line + "\n";
  if (write(input_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::abort();
}

void Process::close_input() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::vector<std::string> Process::lines() {
  std::lock_guard lock(mu_);
  return lines_;
}

size_t Process::count(const std::string& line) {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

bool Process::wait_for(const std::string& line, size_t n, int timeout_ms) {
  return eventually([&] { return count(line) >= n; }, timeout_ms);
}

int Process::wait_exit(int timeout_ms) {
  int status = 0;
  // A child ended by a signal also gives -1; pid_ is cleared once the child is reaped.
  bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms);
  if (!ended) return -1;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Process::running() {
  return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void Process::read_output(int fd) {
  std::string pending;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    // Only text ended by a newline becomes a line; anything left in pending at end of file is
    // dropped.
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::lock_guard lock(mu_);
      lines_.push_back(pending.substr(0, nl));
      pending.erase(0, nl + 1);
    }
  }
  close(fd);
}

}  // namespace vz::test
