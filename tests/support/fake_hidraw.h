// A machine's hidraw nodes without the hardware, for a station started with --hid hidraw:
// a sysfs tree in a temporary folder laid out as the kernel lays it out, nodes served
// through FUSE that answer as the kernel's do (one report per read, blocking or not,
// poll, writes, the hidraw ioctls, a pulled node failing with EIO), and uevents sent to
// the socket the station listens on.
//
// Where FUSE cannot mount (no /dev/fuse, no rights), usable() is false and why() says
// why; tests then skip.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

struct fuse;

namespace vz::test {

class FuseLoop;

struct FakeHidDevice {
  uint16_t bus = 3;  // USB
  uint16_t vendor_id = 0;
  uint16_t product_id = 0;
  uint16_t version = 0x0100;  // the USB device's bcdDevice
  std::vector<uint8_t> descriptor;
  mode_t mode = 0600;  // a node without read and write rights refuses to open
};

// The handset the bridge drives, as a node: 062a:product with kHandsetDescriptor.
FakeHidDevice fake_handset(uint16_t product = 0x9001);

class FakeHidraw {
 public:
  // Takes the mounts of this process private first when it may (root, one thread), so
  // the nodes vanish with it whatever way it ends. Call before any thread starts.
  FakeHidraw();
  ~FakeHidraw();
  FakeHidraw(const FakeHidraw&) = delete;
  FakeHidraw& operator=(const FakeHidraw&) = delete;

  bool usable() const { return fuse_ != nullptr; }
  const std::string& why() const { return why_; }

  std::string sysfs_root() const { return dir_.path() + "/sys"; }
  std::string dev_root() const { return dir_.path() + "/dev"; }
  std::string uevent_socket() const { return dir_.path() + "/uevents"; }
  // The arguments that start a station on these nodes.
  std::vector<std::string> station_args() const;

  // Plugs a device in under the lowest free node number, as the kernel does: sysfs,
  // the node, then (announce) the "add" uevent. Returns the node's name ("hidraw0").
  std::string plug(const FakeHidDevice& device, bool announce = true);
  // Pulls it: its open files fail from now on, it leaves sysfs and the folder, then
  // (announce) the "remove" uevent goes out.
  void pull(const std::string& name, bool announce = true);
  // One input report as the kernel hands it out (its id first when the device numbers
  // its reports) to every open file of the node.
  void send(const std::string& name, const std::vector<uint8_t>& report);
  // Output reports written to the node, oldest first.
  std::vector<std::vector<uint8_t>> written(const std::string& name);
  // How many files are open on the node now.
  size_t open_files(const std::string& name);
  // Sends a uevent message as it stands.
  void send_uevent(const std::string& message);

  struct Node;

 private:
  void mount_nodes();
  std::string device_dir(const std::string& name, const FakeHidDevice& d) const;
  std::string uevent_message(const std::string& action, const std::string& name);

  TempDir dir_;
  std::string why_;
  ::fuse* fuse_ = nullptr;
  std::unique_ptr<FuseLoop> loop_;
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<Node>> nodes_;  // plugged in, by name
  std::map<std::string, std::string> device_dirs_;      // name -> sysfs device folder
  uint64_t seqnum_ = 1;
};

}  // namespace vz::test
