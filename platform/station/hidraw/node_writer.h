// Writes output reports to hidraw nodes on a thread of its own: the kernel holds a
// write until the device has taken the report (up to seconds for a device that does
// not answer), and the station's loop must never wait on a device. Each result comes
// back through an eventfd that the loop watches.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/transport.h"

namespace vz::station::hidraw {

class NodeWriter {
 public:
  struct Result {
    uint64_t ticket;
    int error;  // 0, or the errno the write failed with
  };

  NodeWriter() = default;
  ~NodeWriter();
  NodeWriter(const NodeWriter&) = delete;
  NodeWriter& operator=(const NodeWriter&) = delete;

  // Makes the eventfd and starts the thread; returns an empty string or why not.
  std::string start();
  // Readable when results wait.
  int done_fd() const { return done_.get(); }
  // Queues one report for the node; the descriptor stays open while the write waits.
  void submit(std::shared_ptr<transport::Fd> node, std::vector<uint8_t> report, uint64_t ticket);
  // The results that came in since the last call, oldest first.
  std::vector<Result> take_results();

 private:
  struct Job {
    std::shared_ptr<transport::Fd> node;
    std::vector<uint8_t> report;
    uint64_t ticket;
  };
  void run();

  transport::Fd done_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Result> results_;
  bool stopping_ = false;
};

}  // namespace vz::station::hidraw
