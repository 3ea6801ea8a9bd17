// A thread of a made-up program that speaks the protocol by hand: it owns a window and
// a queue, reads what is sent to it and answers whatever it likes, and puts packets of
// its own making into other threads' queues.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/sealed_memory.h"
#include "protocol/transport.h"
#include "windows.h"

namespace vz::test {

class ForgedPeer {
 public:
  explicit ForgedPeer(const std::string& dir);
  bool ready() const { return hwnd_ != 0; }
  HWND window() const;

  // The next message sent to its window; false when none comes within 5 s.
  bool next_sent(proto::SentMessage& m);
  // The next reply to a message it sent; false when none comes within 5 s.
  bool next_reply(proto::SentReply& r);
  // Answers m with any result and data, as its window would.
  void answer(const proto::SentMessage& m, int64_t result, std::vector<uint8_t> data);
  // Puts a packet into the queue of the thread that owns hwnd.
  bool deliver(HWND hwnd, const std::vector<uint8_t>& packet);
  uint32_t conn() const { return conn_id_; }

 private:
  template <typename Req>
  bool call(const Req& req, typename Req::Reply& rep, transport::Fd* fd = nullptr);
  int end_of(uint32_t conn);
  bool next(uint16_t kind, transport::Packet& p);
  // Keeps the read side of a queue the station hands over for another process.
  void keep_queue(transport::Packet& p);

  transport::Fd conn_;
  std::vector<transport::Fd> inboxes_;
  uint32_t conn_id_ = 0;
  uint32_t hwnd_ = 0;
  std::map<uint32_t, transport::Fd> ends_;
  SharedMapping pump_;
};

}  // namespace vz::test
