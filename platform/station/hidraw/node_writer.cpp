#include "station/hidraw/node_writer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vz::station::hidraw {

NodeWriter::~NodeWriter() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string NodeWriter::start() {
  done_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!done_) return std::string("eventfd: ") + std::strerror(errno);
  thread_ = std::thread([this] { run(); });
  return {};
}

void NodeWriter::submit(std::shared_ptr<transport::Fd> node, std::vector<uint8_t> report,
                        uint64_t ticket) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back({std::move(node), std::move(report), ticket});
  }
  wake_.notify_one();
}

std::vector<NodeWriter::Result> NodeWriter::take_results() {
  uint64_t count;
  while (::read(done_.get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(mu_);
  return std::move(results_);
}

void NodeWriter::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    // One write is one report; the node takes it whole or not at all.
    ssize_t n;
    do {
      n = ::write(job.node->get(), job.report.data(), job.report.size());
    } while (n < 0 && errno == EINTR);
    int error = n < 0 ? errno : (static_cast<size_t>(n) == job.report.size() ? 0 : EIO);
    job.node.reset();  // the last holder of a pulled node's descriptor closes it here
    lock.lock();
    results_.push_back({job.ticket, error});
    const uint64_t one = 1;
    ssize_t w = ::write(done_.get(), &one, sizeof one);
    (void)w;  // a full counter still wakes the loop
  }
}

}  // namespace vz::station::hidraw
