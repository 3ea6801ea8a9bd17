/*
 * Runs commands for the tests and collects what they print. run_command reads only standard output
 * through popen. run_tool spawns sh -c with standard input from /dev/null and reads standard
 * output and standard error at once into separate strings. Both report the exit code, or -1 when
 * the process did not end by exiting. shell_quote builds single words for such command lines.
 */
#include "support/command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/station.h"

extern char** environ;

namespace vz::test {

CommandOutcome run_command(const std::string& command_line) {
  FILE* p = ::popen(command_line.c_str(), "r");
  // If popen fails, the result is code -1 and no output.
  if (!p) return {-1, ""};
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes
  // 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

ToolRun run_tool(const std::string& command) {
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the child. dup2 then gives it only descriptors 1 and
  // 2, which do not inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // A name without a leading slash is taken as a program in bin_dir.
  std::string line = command[0] == '/' ? command : bin_dir() + "/" + command;
  const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
  pid_t pid = -1;
  ToolRun run;
  // If spawning fails, pid stays -1, reading and waiting are skipped, and code stays -1.
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  // Both outputs at once, so neither pipe can fill while the other is read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  int open = 2;
  while (pid > 0 && open > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is included so a closed pipe is still read, returns 0 and gets dropped.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        texts[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        // A negative fd is ignored by poll, so the finished pipe is not polled again.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  // A child killed by a signal leaves code at -1.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.code = WEXITSTATUS(status);
  return run;
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

}  // namespace vz::test
