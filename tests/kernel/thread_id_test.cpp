#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "windows.h"

namespace {

TEST(ThreadId, IsEachThreadsOwnAndStaysTheSame) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

TEST(ThreadId, AForkedChildHasItsOwnNotTheParentsCachedOne) {
  const DWORD parent = GetCurrentThreadId();  // cached in this thread before the fork
  pid_t child = ::fork();
  if (child == 0) {
    // The child's only thread has the child's process id as its thread id.
    DWORD id = GetCurrentThreadId();
    ::_exit(id == static_cast<DWORD>(::getpid()) && id != parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
