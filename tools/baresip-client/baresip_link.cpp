/*
 * Runs baresip's control connection on a thread of its own, started by start() and ended by stop()
 * or the destructor. run() connects; serve() polls the socket together with an eventfd; when a
 * connection fails or ends, the loop waits a pause that doubles from 250 ms up to 8 s. Incoming
 * bytes are cut into netstring payloads and pushed to inbox_, which the window thread empties with
 * take() after wake_ fires. mu_ guards inbox_, fd_, unwritten_ and write_error_, which both
 * threads touch: send() writes on the caller's thread while nothing waits, and serve() writes
 * whatever is left on POLLOUT.
 */
#include "baresip_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "netstring.h"

namespace vz::sip {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The pause after each failure doubles from this value up to kLongestPause.
constexpr milliseconds kFirstPause{250};
constexpr milliseconds kLongestPause{8000};
// A connection that lasted this long was a working one: the next pause starts short again.
constexpr milliseconds kSteadyConnection{5000};
// connect_once waits this long for a nonblocking connect to finish before it gives up with "no
// answer".
constexpr int kConnectTimeoutMs = 2000;
// Payloads waiting for the window thread; past this baresip is not read until it catches up.
constexpr size_t kMaxInbox = 1024;
// Commands waiting to be written; past this baresip is taken for one that does not read.
constexpr size_t kMaxUnwritten = 1024 * 1024;

std::string error_text(int error) {
  return std::strerror(error);
}

}  // namespace

BaresipLink::BaresipLink(LoopbackAddress address, std::function<void()> wake, BeforeConnect before)
    : address_(std::move(address)), wake_(std::move(wake)), before_(std::move(before)) {
  // EFD_NONBLOCK makes drain_signal's read fail with EAGAIN instead of blocking when nothing was
  // signalled. If eventfd fails, signal_fd_ stays -1 and signal() does nothing.
  signal_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BaresipLink::~BaresipLink() {
  // Stopping before close(signal_fd_) keeps the thread from polling a descriptor that is already
  // closed.
  stop();
  if (signal_fd_ >= 0) close(signal_fd_);
}

void BaresipLink::start() {
  thread_ = std::thread([this] { run(); });
}

void BaresipLink::stop() {
  // Set before signal() so that the thread, once woken, sees it in its loop condition.
  stopping_ = true;
  signal();
  if (thread_.joinable()) thread_.join();
}

// The caller writes: a command reaches baresip without waking another thread first.
void BaresipLink::send(const std::vector<std::string>& jsons) {
  bool left_over;
  {
    std::lock_guard lock(mu_);
    // With no connection the commands are dropped, not kept for the next connection.
    if (fd_ < 0) return;
    // The caller writes only when nothing was already waiting. Otherwise serve() is already
    // polling for POLLOUT on the earlier bytes, and the new ones queue behind them.
    const bool idle = unwritten_.empty();
    for (const std::string& json : jsons) unwritten_ += netstring(json);
    if (idle) {
      std::string why;
      // A failure is left in write_error_ for serve(), which ends the connection with that reason;
      // the caller is not told.
      if (!write_waiting(why)) write_error_ = why;
    }
    left_over = !unwritten_.empty() || !write_error_.empty();
  }
  // Signalled outside the lock, so that serve() asks for POLLOUT on what is left or picks up the
  // error.
  if (left_over) signal();
}

std::vector<LinkNews> BaresipLink::take() {
  std::vector<LinkNews> news;
  {
    std::lock_guard lock(mu_);
    // Swapping leaves the inbox empty, so the next push() sees it empty and calls wake_ again.
    news.swap(inbox_);
  }
  signal();  // a thread waiting for room may read again
  return news;
}

void BaresipLink::signal() {
  const uint64_t one = 1;
  // Each write adds one to the eventfd counter, so several signals before the thread reads it wake
  // the thread only once.
  if (signal_fd_ >= 0 && write(signal_fd_, &one, sizeof one) < 0) {
    // The counter is full only when nobody has read it for a very long time: it wakes anyway.
  }
}

void BaresipLink::drain_signal() {
  uint64_t count = 0;
  // One read returns the whole count and resets it to zero, so the next poll blocks again.
  if (read(signal_fd_, &count, sizeof count) < 0) {
    // EAGAIN: nothing was signalled.
  }
}

void BaresipLink::push(LinkNews news) {
  bool first;
  {
    std::lock_guard lock(mu_);
    first = inbox_.empty();
    inbox_.push_back(std::move(news));
  }
  // wake_ runs only when the inbox goes from empty to not empty, and only after mu_ is released,
  // so a handler that calls take() does not lock mu_ twice.
  if (first && wake_) wake_();
}

bool BaresipLink::inbox_full() {
  std::lock_guard lock(mu_);
  return inbox_.size() >= kMaxInbox;
}

// poll also returns when take() or send() signals, so the time left is recomputed each round; only
// stop() ends the pause early.
bool BaresipLink::pause(milliseconds pause) {
  const auto until = Clock::now() + pause;
  while (!stopping_) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    if (left.count() <= 0) return true;
    pollfd p{signal_fd_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
    drain_signal();
  }
  return false;
}

// One line per change of state: a baresip that stays away is not reported every pause.
void BaresipLink::run() {
  milliseconds next_pause = kFirstPause;
  std::string last_note;
  auto note = [&](const std::string& line) {
    // A line equal to the last one is dropped, so the same failure on every retry is reported
    // once.
    if (line == last_note) return;
    last_note = line;
    push({LinkNews::kNote, line});
  };
  while (!stopping_) {
    // before_ is handed a test of stopping_, and stopping_ is checked again once it returns.
    if (before_) before_([this] { return stopping_.load(); });
    if (stopping_) break;
    int fd = -1;
    std::string why;
    if (!connect_once(fd, why)) {
      note("cannot reach baresip at " + address_.text + ": " + why + "; trying again");
      if (!pause(next_pause)) break;
      // Successive failures wait 250, 500, 1000, 2000 and 4000 ms, then 8000 ms each time after
      // that.
      next_pause = std::min(next_pause * 2, kLongestPause);
      continue;
    }
    {
      // Publishing fd_ under mu_ lets send() write to it from here on; state left from the last
      // connection is reset.
      std::lock_guard lock(mu_);
      fd_ = fd;
      unwritten_.clear();
      write_error_.clear();
    }
    note("connected to baresip at " + address_.text);
    push({LinkNews::kUp, {}});
    const auto since = Clock::now();
    why = serve(fd);
    {
      std::lock_guard lock(mu_);
      // fd_ is cleared under mu_ before close(), so send() cannot write to a descriptor number the
      // system may hand out again.
      fd_ = -1;
      unwritten_.clear();
    }
    close(fd);
    push({LinkNews::kDown, {}});
    if (stopping_) break;
    note(why + "; connecting again");
    // For example, a connection that lasted 6 s after the pause had reached 4000 ms resets the
    // pause to 250 ms, and the doubling below then makes it 500. A connection that drops within 5
    // s keeps the pause growing.
    if (Clock::now() - since >= kSteadyConnection) next_pause = kFirstPause;
    if (!pause(next_pause)) break;
    next_pause = std::min(next_pause * 2, kLongestPause);
  }
}

bool BaresipLink::connect_once(int& fd, std::string& why) {
  // The socket is nonblocking, so connect returns at once with EINPROGRESS and the wait is bounded
  // by poll.
  fd = socket(address_.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    why = error_text(errno);
    return false;
  }
  int r = connect(fd, reinterpret_cast<const sockaddr*>(&address_.storage), address_.length);
  if (r != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    r = poll(&p, 1, kConnectTimeoutMs);
    // A poll result of 0 means the timeout passed with no answer.
    if (r == 0) {
      why = "no answer";
      close(fd);
      return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Once the socket is writable, SO_ERROR holds the connect's outcome. It is copied into errno
    // so the shared failure path below reports it.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    r = error == 0 ? 0 : -1;
    errno = error;
  }
  if (r != 0) {
    why = error_text(errno);
    close(fd);
    return false;
  }
  return true;
}

std::string BaresipLink::serve(int fd) {
  // reader keeps partial netstrings across reads and fails on any payload larger than kMaxPayload.
  NetstringReader reader(kMaxPayload);
  char buffer[16 * 1024];
  while (!stopping_) {
    bool writing;
    {
      std::lock_guard lock(mu_);
      // A write error that send() recorded on another thread ends the connection here.
      if (!write_error_.empty()) return write_error_;
      if (unwritten_.size() > kMaxUnwritten) return "baresip does not read its commands";
      writing = !unwritten_.empty();
    }
    // While the inbox is full POLLIN is not requested, so baresip's bytes stay in the socket and
    // do not pile up here. take() signals so that this check runs again.
    const bool reading = !inbox_full();
    pollfd p[2] = {{signal_fd_, POLLIN, 0},
                   {fd, static_cast<short>((reading ? POLLIN : 0) | (writing ? POLLOUT : 0)), 0}};
    // The wait has no timeout; the eventfd wakes it. An interrupted poll simply goes round the
    // loop again.
    if (poll(p, 2, -1) < 0 && errno != EINTR)
      return "cannot wait for baresip: " + error_text(errno);
    // Draining the eventfd keeps the next poll from returning at once.
    if (p[0].revents) drain_signal();
    if (p[1].revents & POLLOUT) {
      std::lock_guard lock(mu_);
      std::string why;
      if (!write_waiting(why)) return why;
    }
    // POLLHUP and POLLERR also lead to a read, whose 0 or error supplies the reason the connection
    // ended.
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n == 0) return "baresip closed the connection";
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return "lost baresip: " + error_text(errno);
      }
      reader.feed(std::string_view(buffer, static_cast<size_t>(n)));
      while (auto payload = reader.next()) push({LinkNews::kPayload, std::move(*payload)});
      if (reader.failed()) return "baresip sent " + reader.error();
    }
  }
  return "stopped";
}

// Both callers hold mu_. MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a
// SIGPIPE, and MSG_DONTWAIT keeps the caller's thread from blocking.
bool BaresipLink::write_waiting(std::string& why) {
  while (!unwritten_.empty()) {
    const ssize_t n =
        ::send(fd_, unwritten_.data(), unwritten_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      // The socket is full: this is not a failure, and what remains waits for POLLOUT in serve().
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      why = "lost baresip: " + error_text(errno);
      return false;
    }
    // After a partial send only the bytes taken are erased; for example, 10 sent out of 30 leaves
    // 20 for the next pass.
    unwritten_.erase(0, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace vz::sip
