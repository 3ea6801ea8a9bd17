// The machine profile: what the virtual Windows machine looks like (version, code
// page, system folder, exports a test wants missing, virtual devices). The station
// loads it at start and writes the accepted copy as profile.json in its directory;
// clients read that copy.
//
// JSON keys, all optional (a missing key keeps the built-in default):
//   "version": {"platform_id", "major", "minor", "build", "csd",
//               "service_pack_major", "service_pack_minor", "suite_mask", "product_type"}
//   "ansi_code_page", "oem_code_page": code page numbers (default 1252 and 437)
//   "system_folder": absolute path (default: "system32" next to the running executable)
//   "tick_offset_ms": added to the tick count, so a test can start it near the wrap
//   "missing_exports": {"user32.dll": ["RegisterDeviceNotificationA", ...]}
//   "hid_devices": [{"vendor_id", "product_id" (both required), "version", "usage_page",
//                    "usage", "link_collections": [{"usage_page", "usage", "parent",
//                    "collection_type"}], "input_report_length", "output_report_length",
//                    "path"}]
//   "hid_backend": {"kind": "virtual" or "hidraw", "sysfs_root", "dev_root", "uevents"}
//   "sound": {"devices": [...]}, the sound devices (machine/sound.h)
// Unknown keys, wrong types and out-of-range numbers are refused, and so are files
// larger than kMaxProfileBytes or nesting values deeper than kMaxNesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/sound.h"

namespace vz::machine {

// Room for tens of thousands of devices, yet no file that would take the station's
// memory; and nesting far beyond what any section uses, yet shallow for the stack.
inline constexpr size_t kMaxProfileBytes = 32u << 20;
inline constexpr size_t kMaxNesting = 64;

struct WindowsVersion {
  uint32_t platform_id = 2;  // VER_PLATFORM_WIN32_NT
  uint32_t major = 5;
  uint32_t minor = 1;
  uint32_t build = 2600;
  std::string csd = "Service Pack 3";  // at most 127 characters
  uint16_t service_pack_major = 3;
  uint16_t service_pack_minor = 0;
  uint16_t suite_mask = 0x100;  // VER_SUITE_SINGLEUSERTS, as a workstation reports
  uint8_t product_type = 1;     // VER_NT_WORKSTATION

  bool operator==(const WindowsVersion&) const = default;
};

struct LinkCollection {
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  uint16_t parent = 0;          // index of the parent collection
  uint8_t collection_type = 1;  // 1 application, 0 physical, 2 logical

  bool operator==(const LinkCollection&) const = default;
};

struct HidDevice {
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t version = 0;
  uint16_t usage_page = 0;
  uint16_t usage = 0;
  std::vector<LinkCollection> link_collections;
  uint16_t input_report_length = 0;  // bytes, report id included
  uint16_t output_report_length = 0;
  std::string path;  // Windows-style interface path; empty: the station makes one

  bool operator==(const HidDevice&) const = default;
};

// Where the station's HID devices come from besides those tools add: nowhere else
// ("virtual"), or also the kernel's hidraw nodes ("hidraw"), found through these roots.
struct HidBackendSettings {
  std::string kind = "virtual";
  std::string sysfs_root = "/sys";
  std::string dev_root = "/dev";
  std::string uevents = "netlink";  // or the path of a datagram socket the station makes

  bool operator==(const HidBackendSettings&) const = default;
};

// Checks settings (from a profile or a command line); returns an empty string, or what
// is wrong with the field it names in `field` ("kind", "dev_root", ...).
std::string check_hid_backend(const HidBackendSettings& settings, std::string& field);

struct Profile {
  WindowsVersion version;
  uint32_t ansi_code_page = 1252;
  uint32_t oem_code_page = 437;
  std::string system_folder;
  uint32_t tick_offset_ms = 0;
  std::map<std::string, std::vector<std::string>> missing_exports;  // module -> names
  std::vector<HidDevice> hid_devices;
  HidBackendSettings hid_backend;
  Sound sound = default_sound();

  bool operator==(const Profile&) const = default;
};

// A refused profile; what() names the file and the field.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The built-in profile.
Profile default_profile();

// Parses profile text; `file_name` only labels error messages.
Profile parse(std::string_view text, std::string_view file_name = "profile.json");

// Reads and parses a profile file.
Profile load(const std::string& path);

// The profile as JSON text (every key written), which parse() reads back unchanged.
std::string serialize(const Profile& profile);

// Writes the profile to `path` atomically (a temporary file renamed over it).
void save(const Profile& profile, const std::string& path);

// The name iconv knows a Windows code page by ("CP1252", "UTF-8", ...).
std::string iconv_name(uint32_t code_page);

// Whether `module` lists `export_name` as missing (module names ignore letter case).
bool export_missing(const Profile& profile, std::string_view module, std::string_view export_name);

}  // namespace vz::machine
