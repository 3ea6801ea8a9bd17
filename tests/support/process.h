// A program of the build started as a child process, its standard output read line by
// line (when asked), its standard input written to.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vz::test {

class Process {
 public:
  // name: a program in the test's folder. With pipes, stdin and stdout are connected,
  // and with errors_too stderr is read with stdout.
  Process(const std::string& name, std::vector<std::string> args, bool pipes,
          bool errors_too = false);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  void write_line(const std::string& line);
  // Closes its standard input: it reads end of file.
  void close_input();
  std::vector<std::string> lines();
  size_t count(const std::string& line);
  bool has_line(const std::string& line) { return count(line) > 0; }
  // Waits until line has been printed at least n times.
  bool wait_for(const std::string& line, size_t n = 1, int timeout_ms = 8000);
  // The exit code, or -1 when it has not ended within timeout_ms.
  int wait_exit(int timeout_ms);
  bool running();
  void kill_now();

 private:
  void read_output(int fd);

  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace vz::test
