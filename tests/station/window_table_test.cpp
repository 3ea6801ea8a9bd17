// The station's window table on its own: handle numbering, the live-window table it
// keeps, what a destroy takes with it, and registered message numbers.
#include "station/window_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace vz::station {
namespace {

// A top-level record on desktop 1 for the given connection, with no parent or owner set.
proto::WindowRecord top_level(uint32_t conn = 1) {
  proto::WindowRecord r;
  r.conn = conn;
  r.desktop = 1;
  r.class_name = "Test";
  return r;
}

// The same record with only the parent, or for owned_by only the owner, filled in.
proto::WindowRecord child_of(uint32_t parent) {
  proto::WindowRecord r = top_level();
  r.parent = parent;
  return r;
}

proto::WindowRecord owned_by(uint32_t owner) {
  proto::WindowRecord r = top_level();
  r.owner = owner;
  return r;
}

class WindowTableTest : public ::testing::Test {
 protected:
  // live_ is declared before table_, so it is built first. publish_to then gets a pointer into a
  // vector of atomics that is never resized, and the table marks slots in it as windows come and
  // go.
  WindowTableTest() : live_(proto::kLiveWindowSlots) { table_.publish_to(live_.data()); }

  // True only when the handle maps to a slot and that slot's byte is 1. A handle with no slot
  // counts as not live.
  bool live(uint32_t hwnd) {
    uint32_t slot;
    return proto::live_window_slot(hwnd, slot) && live_[slot].load() == 1;
  }

  std::vector<std::atomic<uint8_t>> live_;
  WindowTable table_;
};

TEST_F(WindowTableTest, HandlesGrowInStepsAndAreNotReusedAfterADestroy) {
  uint32_t first = table_.create(top_level());
  uint32_t second = table_.create(top_level());
  // Handles start at kFirstWindowHandle and each new one is kWindowHandleStep above the last.
  EXPECT_EQ(first, proto::kFirstWindowHandle);
  EXPECT_EQ(second, first + proto::kWindowHandleStep);
  EXPECT_TRUE(live(first));
  EXPECT_TRUE(live(second));

  table_.destroy(first);
  EXPECT_FALSE(live(first));
  EXPECT_EQ(table_.find(first), nullptr);
  uint32_t third = table_.create(top_level());
  // The third handle follows the second, not the destroyed first, so a freed handle is never
  // handed out again.
  EXPECT_EQ(third, second + proto::kWindowHandleStep);
  EXPECT_EQ(table_.find(third)->rec.hwnd, third);
}

TEST(WindowTableEnd, PastTheLastHandleNoWindowIsMadeAndNoHandleComesBack) {
  WindowTable table(0xFFFFFFF4);
  std::vector<uint32_t> made;
  for (int i = 0; i < 3; ++i) made.push_back(table.create(top_level()));
  EXPECT_EQ(made, (std::vector<uint32_t>{0xFFFFFFF4, 0xFFFFFFF8, 0xFFFFFFFC}));
  // 0 is what create returns when it makes no window.
  EXPECT_EQ(table.create(top_level()), 0u);
  // Freed handles stay retired: a window made now could be mistaken for the old one.
  table.destroy(made[0]);
  EXPECT_EQ(table.create(top_level()), 0u);
  // Only two windows remain: the failed creates added nothing.
  EXPECT_EQ(table.size(), 2u);
}

TEST_F(WindowTableTest, ADestroyTakesChildrenAndOwnedWindowsDeepestFirst) {
  uint32_t root = table_.create(top_level());
  uint32_t child = table_.create(child_of(root));
  uint32_t grandchild = table_.create(child_of(child));
  uint32_t owned = table_.create(owned_by(root));
  uint32_t other = table_.create(top_level());

  // destroy returns what it removed in order: descendants deepest first, then owned windows, then
  // the window itself. other, with no link to root, stays.
  EXPECT_EQ(table_.destroy(root), (std::vector<uint32_t>{grandchild, child, owned, root}));
  for (uint32_t gone : {root, child, grandchild, owned}) {
    EXPECT_EQ(table_.find(gone), nullptr);
    EXPECT_FALSE(live(gone));
  }
  EXPECT_NE(table_.find(other), nullptr);
  EXPECT_EQ(table_.size(), 1u);
}

TEST_F(WindowTableTest, AnOwnerSetLaterIsTheOneADestroyFollows) {
  constexpr int32_t kOwnerIndex = -8;  // GWLP_HWNDPARENT on a top-level window
  uint32_t first = table_.create(top_level());
  uint32_t second = table_.create(top_level());
  uint32_t owned = table_.create(owned_by(first));
  uint32_t later = table_.create(top_level());
  // set_long returns the previous value: first for owned, and 0 for later, which had no owner.
  ASSERT_EQ(table_.set_long(*table_.find(owned), kOwnerIndex, second), first);
  ASSERT_EQ(table_.set_long(*table_.find(later), kOwnerIndex, second), 0);

  // After the reassignment first owns nothing, so it goes alone. second takes both windows it now
  // owns, in creation order, before itself.
  EXPECT_EQ(table_.destroy(first), (std::vector<uint32_t>{first}));
  EXPECT_EQ(table_.destroy(second), (std::vector<uint32_t>{owned, later, second}));
  EXPECT_EQ(table_.size(), 0u);

  // Windows that own each other in a ring go together, each once.
  uint32_t a = table_.create(top_level());
  uint32_t b = table_.create(owned_by(a));
  // a now owns b while b owns a. destroy still lists each window once, b before a.
  table_.set_long(*table_.find(a), kOwnerIndex, b);
  EXPECT_EQ(table_.destroy(a), (std::vector<uint32_t>{b, a}));
  EXPECT_EQ(table_.size(), 0u);
}

TEST_F(WindowTableTest, ListingSeesTopLevelWindowsOrAParentsDescendants) {
  uint32_t a = table_.create(top_level(1));
  uint32_t b = table_.create(top_level(2));
  uint32_t a_child = table_.create(child_of(a));
  uint32_t a_grandchild = table_.create(child_of(a_child));
  proto::WindowRecord elsewhere = top_level();
  // add_desktop returns the number of the new desktop, which is put straight into the record.
  elsewhere.desktop = table_.add_desktop("Other");
  uint32_t c = table_.create(elsewhere);

  auto handles = [](const std::vector<const Window*>& ws) {
    std::vector<uint32_t> out;
    for (const Window* w : ws) out.push_back(w->rec.hwnd);
    return out;
  };
  // With parent 0, list gives the top-level windows of desktop 1: a and b, not their descendants
  // and not c.
  EXPECT_EQ(handles(table_.list(1, 0, 0)), (std::vector<uint32_t>{a, b}));
  EXPECT_EQ(handles(table_.list(proto::kAllDesktops, 0, 0)), (std::vector<uint32_t>{a, b, c}));
  // Given a parent, list gives all its descendants in depth order, the grandchild included.
  EXPECT_EQ(handles(table_.list(1, a, 0)), (std::vector<uint32_t>{a_child, a_grandchild}));
  // table_.owned_by lists the windows made for connection 2, here only b. The test helper of the
  // same name is different: it sets an owner.
  EXPECT_EQ(table_.owned_by(2), (std::vector<uint32_t>{b}));
}

TEST_F(WindowTableTest, RegisteredMessagesIgnoreCaseAndRunOutAfter0xFFFF) {
  uint32_t first = table_.register_message("SkypeControlAPIDiscover");
  // Registered message numbers start at 0xC000, and a name registered again in other letter case
  // gets the same number.
  EXPECT_EQ(first, 0xC000u);
  EXPECT_EQ(table_.register_message("skypecontrolapidiscover"), first);
  // Each new name takes the next number, up to 0xFFFF inclusive.
  for (uint32_t n = 0xC001; n <= 0xFFFF; ++n)
    ASSERT_EQ(table_.register_message("m" + std::to_string(n)), n);
  // Once the range is used up a new name gets 0, while names already registered still resolve.
  EXPECT_EQ(table_.register_message("one too many"), 0u);
  EXPECT_EQ(table_.register_message("SKYPECONTROLAPIDISCOVER"), first);
}

}  // namespace
}  // namespace vz::station
