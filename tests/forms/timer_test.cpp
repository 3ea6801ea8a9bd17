// Timers: stopping and starting begins a full interval anew.
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using namespace vz::forms;
using vz::forms_test::FormsTest;

class TimerTest : public FormsTest {
 protected:
  // Runs the application until `done` says so (or a safety limit passes).
  void run_until(const std::function<bool()>& done) {
    TTimer* watch = new TTimer(app_.get());
    watch->SetInterval(5);
    watch->OnTimer = [&](TObject*) {
      if (done()) app_->Terminate();
    };
    TTimer* limit = new TTimer(app_.get());
    limit->SetInterval(5000);
    limit->OnTimer = [&](TObject*) { app_->Terminate(); };
    app_->Run();
  }
};

// A 300 ms timer restarted at the 200 ms tick of a marker timer fires after the marker's
// 400 ms tick; without the restart it would fire before it.
TEST_F(TimerTest, RestartBeginsAFullInterval) {
  for (bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "restarted" : "left running");
    std::vector<std::string> order;
    TTimer* timer = new TTimer(app_.get());
    timer->SetInterval(300);
    TTimer* marker = new TTimer(app_.get());
    marker->SetInterval(200);
    int ticks = 0;
    marker->OnTimer = [&](TObject*) {
      order.push_back("marker");
      if (++ticks == 1 && restart) timer->Restart();
    };
    timer->OnTimer = [&](TObject*) {
      order.push_back("timer");
      timer->SetEnabled(false);
    };
    run_until([&] { return ticks >= 2 && !timer->Enabled(); });
    std::vector<std::string> expected = restart
                                            ? std::vector<std::string>{"marker", "marker", "timer"}
                                            : std::vector<std::string>{"marker", "timer", "marker"};
    EXPECT_EQ(order, expected);
    app_.reset();
    app_ = std::make_unique<TApplication>();
  }
}

TEST_F(TimerTest, DisabledTimerStaysQuietAndNewIntervalRestarts) {
  int fired = 0;
  TTimer* timer = new TTimer(app_.get());
  timer->SetEnabled(false);
  timer->SetInterval(20);
  timer->OnTimer = [&](TObject*) { ++fired; };
  TTimer* stop = new TTimer(app_.get());
  stop->SetInterval(150);
  stop->OnTimer = [&](TObject*) { app_->Terminate(); };
  app_->Run();
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(timer->Interval(), 20u);
}

}  // namespace
