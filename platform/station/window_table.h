// The station's windows: handles, classes, titles, styles, properties, tree, desktops
// and registered message names. Pure bookkeeping; the server decides who may ask.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "protocol/protocol.h"
#include "protocol/tables.h"

namespace vz::station {

struct Window {
  proto::WindowRecord rec;
  int64_t wndproc = 0;
  int64_t userdata = 0;
  int64_t instance = 0;
  std::map<int32_t, int64_t> extra;                // positive window-long indexes
  std::map<std::string, proto::PropRecord> props;  // keyed by lower-case name
  std::vector<uint32_t> children;                  // in creation order
};

struct Desktop {
  uint32_t id = 0;
  std::string name;
  uint32_t foreground = 0;
  std::map<uint32_t, uint32_t> handles;  // open handles, by process id
};

// What one process's windows make the station hold.
struct Usage {
  size_t windows = 0;
  size_t bytes = 0;  // see WindowTable::held_bytes
};

class WindowTable {
 public:
  // What a window costs beyond its texts, a property beyond its name, and a window long
  // beyond the fixed ones: roughly what the station's maps spend on each.
  static constexpr size_t kWindowCost = 256;
  static constexpr size_t kPropCost = 64;
  static constexpr size_t kExtraCost = 48;

  // first_handle: where handle numbering starts (tests start near its end).
  explicit WindowTable(uint32_t first_handle = proto::kFirstWindowHandle);

  Window* find(uint32_t hwnd);
  // The new window's handle, or 0 once every handle has been given out.
  uint32_t create(proto::WindowRecord rec);
  // Removes the window with its descendants and owned windows; returns them deepest first.
  std::vector<uint32_t> destroy(uint32_t hwnd);
  // Every window a connection owns, for when its thread ends.
  std::vector<uint32_t> owned_by(uint32_t conn) const;
  // How many windows each connection owns.
  std::map<uint32_t, uint32_t> count_by_conn() const;
  // The first top-level window a connection made that still exists, or 0.
  uint32_t first_top_level(uint32_t conn) const;

  // Top-level windows (parent 0) or all descendants of parent, in creation order.
  std::vector<const Window*> list(uint32_t desktop, uint32_t parent, uint32_t tid) const;

  std::optional<int64_t> get_long(const Window& w, int32_t index) const;
  std::optional<int64_t> set_long(Window& w, int32_t index, int64_t value);

  uint32_t register_message(const std::string& name);
  // The name a registered message was first registered with; "" for other numbers.
  std::string registered_name(uint32_t msg) const;

  Desktop* desktop(uint32_t id);
  Desktop* desktop_by_name(const std::string& name);
  uint32_t add_desktop(const std::string& name);
  uint32_t default_desktop() const { return 1; }
  // Removes every desktop but the default that no handle, window or thread (a desktop in
  // `in_use`) keeps, as a desktop object goes with its last reference.
  void remove_unused_desktops(const std::set<uint32_t>& in_use);
  // A process's desktop handles close with it.
  void release_desktop_handles(uint32_t pid);

  size_t size() const { return windows_.size(); }

  // The bytes a window holds in the station: its texts, properties and window longs.
  static size_t held_bytes(const Window& w);
  Usage usage(uint32_t pid) const;
  // What every process's windows hold together.
  const Usage& total() const { return total_; }
  // Changes a window through change(w), keeping its process's usage up to date; every
  // change to what held_bytes counts goes through here.
  template <typename Change>
  void change(Window& w, Change change) {
    uncount(w);
    change(w);
    count(w);
  }

  // The shared table of live handles, kept up to date from now on.
  void publish_to(std::atomic<uint8_t>* live) { live_ = live; }

 private:
  // Adds the window, its descendants and the windows it owns to out, deepest first.
  // seen holds every window taken so far: windows that own each other in a ring are
  // taken once each instead of without end.
  void collect(uint32_t hwnd, std::vector<uint32_t>& out, std::set<uint32_t>& seen) const;

  void mark(uint32_t hwnd, uint8_t alive);
  void set_owner(Window& w, uint32_t owner);
  void count(const Window& w);
  void uncount(const Window& w);

  std::map<uint32_t, Window> windows_;  // handle order is creation order
  // (owner, owned) for every top-level window with an owner, so a destroy finds what a
  // window owns without looking at every window; an owner's windows in handle order.
  std::set<std::pair<uint32_t, uint32_t>> owned_;
  // (connection, window) for every top-level window, so a thread's first one is found
  // without looking at every window.
  std::set<std::pair<uint32_t, uint32_t>> top_levels_;
  std::atomic<uint8_t>* live_ = nullptr;
  uint64_t next_handle_;                   // past the last 32-bit handle once they are all used
  std::map<std::string, uint32_t> atoms_;  // lower-case name -> message number
  std::map<uint32_t, std::string> atom_names_;  // message number -> name as first given
  uint32_t next_atom_ = 0xC000;
  std::map<uint32_t, Desktop> desktops_;
  uint32_t next_desktop_ = 1;
  std::map<uint32_t, Usage> usage_;  // by process id
  Usage total_;
};

}  // namespace vz::station
