/*
 * Keeps every window in a map by handle, with indexes for the tree: each window's children vector,
 * owned_ pairs of (owner, owned) and top_levels_ pairs of (connection, window). create(),
 * destroy() and set_owner() keep these indexes in step. count() and uncount() track per-process
 * and total bytes, so anything held_bytes measures must change through change(). Handles are
 * marked live or dead in the published shared table as windows come and go. Desktops, registered
 * message names and window longs are kept here too.
 */
#include "station/window_table.h"

#include <algorithm>
#include <cstdint>

#include "protocol/text.h"

namespace vz::station {

namespace {
// Negative indexes name the fixed window longs; indexes from 0 up to kMaxExtraIndex are extra
// longs held in the window's extra map.
constexpr int32_t kWndProc = -4, kInstance = -6, kParent = -8, kId = -12, kStyle = -16,
                  kExStyle = -20, kUserData = -21;
constexpr int32_t kMaxExtraIndex = 256;
}  // namespace

// The default desktop is added first, so it gets id 1, which default_desktop() returns.
WindowTable::WindowTable(uint32_t first_handle) : next_handle_(first_handle) {
  add_desktop("Default");
}

Window* WindowTable::find(uint32_t hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

uint32_t WindowTable::create(proto::WindowRecord rec) {
  // Handles only grow and none is given twice while the station runs, so a stale
  // handle never names a newer window. Past the last one no window can be made.
  if (next_handle_ > UINT32_MAX) return 0;
  auto h = static_cast<uint32_t>(next_handle_);
  next_handle_ += proto::kWindowHandleStep;
  mark(h, 1);
  rec.hwnd = h;
  Window w;
  w.rec = std::move(rec);
  if (w.rec.parent) {
    // A parent that no longer exists leaves the child out of every children list.
    if (Window* p = find(w.rec.parent)) p->children.push_back(h);
  } else {
    // Only top-level windows enter top_levels_ and owned_.
    top_levels_.emplace(w.rec.conn, h);
    if (w.rec.owner) owned_.emplace(w.rec.owner, h);
  }
  // Counted before the move, while w still holds its texts.
  count(w);
  windows_.emplace(h, std::move(w));
  return h;
}

size_t WindowTable::held_bytes(const Window& w) {
  size_t bytes =
      kWindowCost + w.rec.title.size() + w.rec.class_name.size() + w.extra.size() * kExtraCost;
  for (const auto& [key, prop] : w.props) bytes += kPropCost + key.size() + prop.name.size();
  return bytes;
}

Usage WindowTable::usage(uint32_t pid) const {
  auto it = usage_.find(pid);
  return it == usage_.end() ? Usage{} : it->second;
}

void WindowTable::count(const Window& w) {
  Usage& u = usage_[w.rec.pid];
  const size_t bytes = held_bytes(w);
  ++u.windows;
  u.bytes += bytes;
  ++total_.windows;
  total_.bytes += bytes;
}

void WindowTable::uncount(const Window& w) {
  auto it = usage_.find(w.rec.pid);
  // A process with no usage entry has nothing to take away.
  if (it == usage_.end()) return;
  const size_t bytes = held_bytes(w);
  --it->second.windows;
  it->second.bytes -= bytes;
  --total_.windows;
  total_.bytes -= bytes;
  // The entry goes with the process's last window, and usage() then reports zeros.
  if (it->second.windows == 0) usage_.erase(it);
}

void WindowTable::collect(uint32_t hwnd, std::vector<uint32_t>& out,
                          std::set<uint32_t>& seen) const {
  auto it = windows_.find(hwnd);
  // A handle that is not in the table adds nothing.
  if (it == windows_.end() || !seen.insert(hwnd).second) return;
  for (uint32_t c : it->second.children) collect(c, out, seen);
  // owned_ is ordered by (owner, owned), so starting at (hwnd, 0) walks exactly the windows hwnd
  // owns.
  for (auto o = owned_.lower_bound({hwnd, 0}); o != owned_.end() && o->first == hwnd; ++o)
    collect(o->second, out, seen);
  // Pushed after everything it holds, so each window is removed after its descendants and owned
  // windows.
  out.push_back(hwnd);
}

std::vector<uint32_t> WindowTable::destroy(uint32_t hwnd) {
  std::vector<uint32_t> gone;
  std::set<uint32_t> seen;
  collect(hwnd, gone, seen);
  for (uint32_t h : gone) {
    auto it = windows_.find(h);
    if (it == windows_.end()) continue;
    // Unlinking from the parent's children or from top_levels_ keeps the indexes pointing only at
    // live windows.
    if (uint32_t p = it->second.rec.parent) {
      if (Window* pw = find(p)) std::erase(pw->children, h);
    } else {
      top_levels_.erase({it->second.rec.conn, h});
    }
    // Clearing the owner drops the window's pair from owned_.
    set_owner(it->second, 0);
    for (auto& [id, d] : desktops_)
      if (d.foreground == h) d.foreground = 0;
    uncount(it->second);
    windows_.erase(it);
    mark(h, 0);
  }
  return gone;
}

void WindowTable::mark(uint32_t hwnd, uint8_t alive) {
  uint32_t slot;
  // Nothing is marked before publish_to(), or for a handle the protocol gives no slot.
  if (live_ && proto::live_window_slot(hwnd, slot))
    live_[slot].store(alive, std::memory_order_release);
}

void WindowTable::set_owner(Window& w, uint32_t owner) {
  if (w.rec.owner) owned_.erase({w.rec.owner, w.rec.hwnd});
  w.rec.owner = owner;
  if (owner) owned_.emplace(owner, w.rec.hwnd);
}

std::map<uint32_t, uint32_t> WindowTable::count_by_conn() const {
  std::map<uint32_t, uint32_t> count;
  for (const auto& [h, w] : windows_) ++count[w.rec.conn];
  return count;
}

uint32_t WindowTable::first_top_level(uint32_t conn) const {
  // Pairs sort by connection, then handle, so the first pair at or after (conn, 0) is that
  // connection's oldest surviving top-level window.
  auto it = top_levels_.lower_bound({conn, 0});
  return it != top_levels_.end() && it->first == conn ? it->second : 0;
}

std::vector<uint32_t> WindowTable::owned_by(uint32_t conn) const {
  std::vector<uint32_t> out;
  // Scans every window and takes children as well as top-level windows.
  for (const auto& [h, w] : windows_)
    if (w.rec.conn == conn) out.push_back(h);
  return out;
}

std::vector<const Window*> WindowTable::list(uint32_t desktop, uint32_t parent,
                                             uint32_t tid) const {
  std::vector<const Window*> out;
  if (parent) {
    std::vector<uint32_t> below;
    std::set<uint32_t> seen;
    auto it = windows_.find(parent);
    if (it == windows_.end()) return out;
    // Starting from the children leaves parent itself out. collect also takes windows owned by any
    // descendant, and the sort puts them back in creation order.
    for (uint32_t c : it->second.children) collect(c, below, seen);
    std::sort(below.begin(), below.end());
    for (uint32_t h : below) {
      const Window& w = windows_.at(h);
      // Under a parent the desktop is not checked.
      if (tid == 0 || w.rec.tid == tid) out.push_back(&w);
    }
    return out;
  }
  for (const auto& [h, w] : windows_) {
    if (w.rec.parent != 0) continue;
    // kAllDesktops takes top-level windows from every desktop.
    if (desktop != proto::kAllDesktops && w.rec.desktop != desktop) continue;
    if (tid != 0 && w.rec.tid != tid) continue;
    out.push_back(&w);
  }
  return out;
}

std::optional<int64_t> WindowTable::get_long(const Window& w, int32_t index) const {
  switch (index) {
    case kWndProc:
      return w.wndproc;
    case kInstance:
      return w.instance;
    case kParent:
      // For a child this reads the parent; for a top-level window, its owner.
      return w.rec.parent ? w.rec.parent : w.rec.owner;
    case kId:
      return w.rec.id;
    case kStyle:
      // Styles come back as signed 32-bit values, so 0x80000000 reads as -2147483648.
      return static_cast<int32_t>(w.rec.style);
    case kExStyle:
      return static_cast<int32_t>(w.rec.exstyle);
    case kUserData:
      return w.userdata;
  }
  if (index >= 0 && index < kMaxExtraIndex) {
    auto it = w.extra.find(index);
    // An extra long that was never set reads 0.
    return it == w.extra.end() ? 0 : it->second;
  }
  return std::nullopt;
}

std::optional<int64_t> WindowTable::set_long(Window& w, int32_t index, int64_t value) {
  // get_long both checks the index and supplies the old value that is returned.
  auto old = get_long(w, index);
  if (!old) return std::nullopt;
  switch (index) {
    case kWndProc:
      w.wndproc = value;
      break;
    case kInstance:
      w.instance = value;
      break;
    case kParent:
      // A child's parent cannot change this way; for a top-level window the value becomes its
      // owner.
      if (w.rec.parent == 0) set_owner(w, static_cast<uint32_t>(value));
      break;
    case kId:
      w.rec.id = static_cast<int32_t>(value);
      break;
    case kStyle:
      w.rec.style = static_cast<uint32_t>(value);
      break;
    case kExStyle:
      w.rec.exstyle = static_cast<uint32_t>(value);
      break;
    case kUserData:
      w.userdata = value;
      break;
    default:
      // Extra longs go through change(), since a new one adds kExtraCost to held_bytes.
      change(w, [&](Window& changed) { changed.extra[index] = value; });
  }
  return old;
}

uint32_t WindowTable::register_message(const std::string& name) {
  auto key = ascii_lower(name);
  // Names match without regard to case; registered_name keeps the first spelling.
  if (auto it = atoms_.find(key); it != atoms_.end()) return it->second;
  // Numbers run from 0xC000 through 0xFFFF, and after that registration returns 0.
  if (next_atom_ > 0xFFFF) return 0;
  uint32_t n = next_atom_++;
  atoms_.emplace(std::move(key), n);
  atom_names_.emplace(n, name);
  return n;
}

std::string WindowTable::registered_name(uint32_t msg) const {
  auto it = atom_names_.find(msg);
  return it == atom_names_.end() ? std::string() : it->second;
}

Desktop* WindowTable::desktop(uint32_t id) {
  auto it = desktops_.find(id);
  return it == desktops_.end() ? nullptr : &it->second;
}

Desktop* WindowTable::desktop_by_name(const std::string& name) {
  auto key = ascii_lower(name);
  // A linear scan comparing names without regard to case.
  for (auto& [id, d] : desktops_)
    if (ascii_lower(d.name) == key) return &d;
  return nullptr;
}

uint32_t WindowTable::add_desktop(const std::string& name) {
  uint32_t id = next_desktop_++;
  desktops_.emplace(id, Desktop{id, name, 0, {}});
  return id;
}

void WindowTable::release_desktop_handles(uint32_t pid) {
  // The process's handle counts leave every desktop at once.
  for (auto& [id, d] : desktops_) d.handles.erase(pid);
}

void WindowTable::remove_unused_desktops(const std::set<uint32_t>& in_use) {
  std::set<uint32_t> used = in_use;
  // Every window's desktop counts as in use, too.
  for (const auto& [hwnd, w] : windows_) used.insert(w.rec.desktop);
  std::erase_if(desktops_, [&](const auto& entry) {
    const Desktop& d = entry.second;
    // The default desktop is never removed.
    return d.id != default_desktop() && d.handles.empty() && !used.count(d.id);
  });
}

}  // namespace vz::station
