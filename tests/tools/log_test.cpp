// The station's log as vzctl log shows it: the station's start, processes coming and
// going with their pid and program (vzctl's own short visits left out), refused requests
// and device changes, one line each; and --follow going on with what is added.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "client/thread_queue.h"
#include "support/command.h"
#include "support/raw_connection.h"
#include "support/station.h"

namespace vz::test {
namespace {

bool has_line(const std::string& log, const std::string& text) {
  return log.find(text) != std::string::npos;
}

std::string log_now() {
  ToolRun run = run_tool("vzctl log");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

class StationLogView : public ::testing::Test {
 protected:
  PrivateStation station_;
};

TEST_F(StationLogView, TellsOfTheStartClientsRefusalsAndDevices) {
  ASSERT_NE(client::ThreadQueue::current(), nullptr);  // this program, known by name
  ToolRun added = run_tool("vzctl hid add --vid 0x062a --pid 0x9123 --path '\\\\?\\hid#logged'");
  ASSERT_EQ(added.code, 0) << added.err;
  const std::string device = first_line(added.out);

  transport::Fd raw = raw_connect(station_.dir());
  ASSERT_TRUE(raw);
  proto::Hello hello;
  hello.pid = static_cast<uint32_t>(::getpid());
  ASSERT_EQ(transport::send_packet(raw.get(), transport::frame(hello)), transport::Result::kOk);
  std::vector<uint8_t> garbled = transport::frame(proto::HidRemove{});
  garbled.resize(garbled.size() - 2);
  ASSERT_EQ(transport::send_packet(raw.get(), garbled), transport::Result::kOk);
  transport::Packet answer;
  ASSERT_EQ(transport::recv_packet(raw.get(), answer, false), transport::Result::kOk);  // Hello
  ASSERT_EQ(transport::recv_packet(raw.get(), answer, false), transport::Result::kOk);
  EXPECT_EQ(answer.header().status, static_cast<uint32_t>(ERROR_INVALID_DATA));

  const std::string me = "pid " + std::to_string(::getpid()) + " (tools_tests)";
  std::string log;
  EXPECT_TRUE(eventually([&] {
    log = log_now();
    return has_line(log, " refused a garbled HidRemove request");
  })) << log;
  EXPECT_TRUE(has_line(
      log, " station started (pid " + std::to_string(station_.pid()) + ", runs until shut down)\n"))
      << log;
  EXPECT_FALSE(has_line(log, "(vzctl)")) << log;
  EXPECT_TRUE(has_line(log, " process " + me + " connected: ")) << log;
  EXPECT_TRUE(has_line(log, " HID device " + device + " added (062a:9123): \\\\?\\hid#logged\n"))
      << log;
  EXPECT_TRUE(has_line(log, " refused a garbled HidRemove request of " + me + "\n")) << log;
  // Every line starts with the date and time: "2026-12-13 07:23:30.123 ".
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    ASSERT_GT(end - start, 24u) << log.substr(start, end - start);
    EXPECT_EQ(log.substr(start + 10, 1) + log.substr(start + 19, 1), " .");
  }
}

TEST_F(StationLogView, FollowGoesOnWithWhatIsAdded) {
  auto follow = std::async(std::launch::async, [] {
    return run_tool("/usr/bin/timeout 3 " + bin_dir() + "/vzctl log --follow");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ToolRun added = run_tool("vzctl hid add --vid 0x062a --pid 0x9124");
  ASSERT_EQ(added.code, 0) << added.err;
  ToolRun run = follow.get();
  EXPECT_EQ(run.code, 124) << run.err;  // still following when timeout ended it
  EXPECT_TRUE(has_line(run.out, " HID device " + first_line(added.out) + " added (062a:9124)"))
      << run.out;
  run_tool("vzctl hid remove " + first_line(added.out));
}

}  // namespace
}  // namespace vz::test
