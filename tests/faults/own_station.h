// A station of a fault test's own, which the test may stop or kill; the programs
// started meanwhile use it, and whatever an attack leaves behind goes with it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "protocol/station_start.h"
#include "support/station.h"
#include "support/temp_dir.h"

namespace vz::test {

class OwnStation {
 public:
  OwnStation() {
    ::setenv("VEDAZAZE_STATION", dir_.path().c_str(), 1);
    StationLaunch how;
    how.dir = dir_.path();
    how.persistent = true;
    std::string error;
    pid_ = start_station(how, error);
    EXPECT_GT(pid_, 0) << error;
  }
  ~OwnStation() { end(SIGKILL); }

  // SIGKILL kills it; 0 asks it to stop, as vzctl stop does.
  void end(int signal) {
    if (pid_ <= 0) return;
    if (signal == 0)
      EXPECT_EQ(run_vzctl("stop").code, 0);
    else
      ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
};

}  // namespace vz::test
