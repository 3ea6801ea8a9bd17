/*
 * Reads what sysfs shows of the hidraw nodes: their names under class/hidraw, the bus and ids from
 * the HID_ID line of each device's uevent, the bcdDevice of the USB device two levels above a USB
 * node, and the sysfs copy of the report descriptor. Every file goes through read_small_file,
 * which refuses a file past its cap whole instead of cutting it short. list_nodes returns only
 * names that pass is_node_name.
 */
#include "station/hidraw/sysfs_nodes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

#include "station/hidraw/report_descriptor.h"

namespace vz::station::hidraw {

namespace {

constexpr size_t kMaxUevent = 16 * 1024;

// The whole of a small file, or nothing when it cannot be read or is longer than max.
std::optional<std::string> read_small_file(const std::string& path, size_t max) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The size check runs before append, so text never grows past max, and a file that is too long
    // yields nothing instead of a prefix.
    if (n < 0 || text.size() + static_cast<size_t>(n) > max) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

std::optional<uint32_t> parse_hex(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // The whole text must be hex digits: an empty string, a 0x prefix or a trailing newline all
  // yield nothing.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string device_dir(const std::string& sysfs_root, const std::string& name) {
  return sysfs_root + "/class/hidraw/" + name + "/device";
}

}  // namespace

bool is_node_name(std::string_view name) {
  constexpr std::string_view kPrefix = "hidraw";
  // "hidraw" followed by 1 to 6 digits: "hidraw" alone and "hidraw1234567" are refused.
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 6) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  for (char c : name.substr(kPrefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<std::string> list_nodes(const std::string& sysfs_root) {
  std::vector<std::string> names;
  DIR* dir = ::opendir((sysfs_root + "/class/hidraw").c_str());
  if (!dir) return names;
  // The "." and ".." entries fail is_node_name and are left out.
  while (const dirent* e = ::readdir(dir))
    if (is_node_name(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

bool parse_hid_id(std::string_view uevent, NodeIds& out) {
  constexpr std::string_view kKey = "HID_ID=";
  size_t start = 0;
  while (start < uevent.size()) {
    size_t end = uevent.find('\n', start);
    std::string_view line =
        uevent.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A last line without a newline is still read, and start then ends the loop.
    start = end == std::string_view::npos ? uevent.size() : end + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    // bus:vendor:product, in hexadecimal; the ids are written 32 bits wide.
    size_t a = line.find(':');
    if (a == std::string_view::npos) return false;
    size_t b = line.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    auto bus = parse_hex(line.substr(0, a));
    auto vendor = parse_hex(line.substr(a + 1, b - a - 1));
    auto product = parse_hex(line.substr(b + 1));
    // Each part must fit 16 bits: "HID_ID=0003:0000062A:00009001" gives bus 0x3, vendor 0x62A and
    // product 0x9001. The first HID_ID line decides; a malformed one fails without looking
    // further.
    if (!bus || !vendor || !product || *bus > 0xFFFF || *vendor > 0xFFFF || *product > 0xFFFF)
      return false;
    out.bus = static_cast<uint16_t>(*bus);
    out.vendor_id = static_cast<uint16_t>(*vendor);
    out.product_id = static_cast<uint16_t>(*product);
    return true;
  }
  return false;
}

std::string read_node_ids(const std::string& sysfs_root, const std::string& name, NodeIds& out) {
  // out is cleared first, so version stays 0 for a bus other than USB or when bcdDevice cannot be
  // read, and the call still succeeds.
  out = {};
  const std::string dir = device_dir(sysfs_root, name);
  auto uevent = read_small_file(dir + "/uevent", kMaxUevent);
  if (!uevent) return "its HID device's uevent cannot be read";
  if (!parse_hid_id(*uevent, out)) return "its HID device's uevent holds no usable HID_ID";
  // A USB HID device sits on an interface of the USB device that has the version.
  constexpr uint16_t kBusUsb = 3;
  if (out.bus == kBusUsb) {
    auto bcd = read_small_file(dir + "/../../bcdDevice", 16);
    if (bcd) {
      while (!bcd->empty() && (bcd->back() == '\n' || bcd->back() == ' ')) bcd->pop_back();
      if (auto v = parse_hex(*bcd); v && *v <= 0xFFFF) out.version = static_cast<uint16_t>(*v);
    }
  }
  return {};
}

std::vector<uint8_t> read_sysfs_descriptor(const std::string& sysfs_root, const std::string& name) {
  auto bytes =
      read_small_file(device_dir(sysfs_root, name) + "/report_descriptor", kMaxDescriptorBytes);
  // A descriptor that cannot be read or is longer than kMaxDescriptorBytes gives an empty vector,
  // the same cap the parser applies.
  if (!bytes) return {};
  return {bytes->begin(), bytes->end()};
}

}  // namespace vz::station::hidraw
