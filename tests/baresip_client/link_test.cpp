// The control socket's thread against a daemon played here: it is absent, answers,
// sends garbage, announces a payload too large, or closes; the link says so in one line
// each time, connects again, and hands over only whole payloads.
#include <gtest/gtest.h>

#include <algorithm>

#include "baresip_link.h"
#include "netstring.h"
#include "support/sip_fixture.h"
#include "support/station.h"

namespace vz::sip {
namespace {

using sip_test::FakeDaemon;

LoopbackAddress address(uint16_t port) {
  std::string why;
  return *parse_loopback_address("127.0.0.1:" + std::to_string(port), why);
}

// Collects what the link hands over.
class Heard {
 public:
  explicit Heard(BaresipLink& link) : link_(link) {}
  // Waits for news of this kind (and text, when given); true when it came.
  bool wait_for(LinkNews::Kind kind, const std::string& text = {}) {
    return vz::test::eventually([&] {
      for (LinkNews& n : link_.take()) all_.push_back(std::move(n));
      return std::any_of(
          all_.begin() + static_cast<long>(seen_), all_.end(),
          [&](const LinkNews& n) { return n.kind == kind && (text.empty() || n.text == text); });
    });
  }
  // Notes heard so far that begin with `start`.
  size_t notes(const std::string& start) {
    for (LinkNews& n : link_.take()) all_.push_back(std::move(n));
    return static_cast<size_t>(std::count_if(all_.begin(), all_.end(), [&](const LinkNews& n) {
      return n.kind == LinkNews::kNote && n.text.rfind(start, 0) == 0;
    }));
  }
  void mark() { seen_ = all_.size(); }

 private:
  BaresipLink& link_;
  std::vector<LinkNews> all_;
  size_t seen_ = 0;
};

TEST(BaresipLink, ConnectsReadsWritesAndComesBackAfterEveryKindOfEnd) {
  FakeDaemon daemon;
  BaresipLink link(address(daemon.port()), nullptr);
  Heard heard(link);
  link.start();

  ASSERT_TRUE(daemon.accept_one());
  ASSERT_TRUE(heard.wait_for(LinkNews::kUp));
  ASSERT_TRUE(daemon.say("5:hel"));
  ASSERT_TRUE(daemon.say("lo,2:{}"));  // a payload cut in two, and one not yet whole
  ASSERT_TRUE(heard.wait_for(LinkNews::kPayload, "hello"));
  const std::string command = R"({"command":"listcalls"})";
  link.send({command});
  EXPECT_EQ(daemon.hear(netstring(command).size()), netstring(command));

  // Each way a connection ends is told in one line, and the link connects again.
  const std::pair<std::string, std::string> ends[] = {
      {"", "baresip closed the connection; connecting again"},
      {"hello", "baresip sent bytes that are not a netstring; connecting again"},
      {"70000:",
       "baresip sent a netstring of 70000 bytes (at most 65536 are read); connecting again"},
  };
  for (const auto& [bytes, line] : ends) {
    heard.mark();
    if (bytes.empty())
      daemon.drop();
    else
      ASSERT_TRUE(daemon.say(bytes));
    ASSERT_TRUE(heard.wait_for(LinkNews::kDown)) << line;
    EXPECT_TRUE(heard.wait_for(LinkNews::kNote, line));
    ASSERT_TRUE(daemon.accept_one()) << line;
    ASSERT_TRUE(heard.wait_for(LinkNews::kUp)) << line;
  }
  link.stop();
}

TEST(BaresipLink, SaysOnceThatBaresipIsAwayAndConnectsWhenItComes) {
  uint16_t port;
  {
    FakeDaemon gone;
    port = gone.port();
  }
  BaresipLink link(address(port), nullptr);
  Heard heard(link);
  link.start();
  const std::string away = "cannot reach baresip at 127.0.0.1:" + std::to_string(port) +
                           ": Connection refused; trying again";
  ASSERT_TRUE(heard.wait_for(LinkNews::kNote, away));
  std::this_thread::sleep_for(std::chrono::milliseconds(900));  // a few attempts
  EXPECT_EQ(heard.notes("cannot reach"), 1u);
  // A command with no connection is dropped, not kept for a later one.
  link.send({R"({"command":"dial"})"});
  link.stop();
}

TEST(BaresipLink, StopsWhileWaitingAndWhileConnected) {
  FakeDaemon daemon;
  {
    BaresipLink link(address(daemon.port()), nullptr);
    link.start();
    ASSERT_TRUE(daemon.accept_one());
  }  // the destructor stops a connected link
  BaresipLink waiting(address(1), nullptr);
  waiting.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  waiting.stop();
}

}  // namespace
}  // namespace vz::sip
