// Fakes Linux hidraw devices for tests. A FUSE file system mounted at dev_root serves one file per
// plugged device, a sysfs-like tree is written under sysfs_root, and add and remove uevents go as
// datagrams to a Unix socket. plug() picks the lowest free hidrawN, writes the tree, registers a
// Node and may announce it. send() queues a report on every open file, op_read hands reports out
// and op_write records writes for written(). pull() marks the node gone, wakes readers and
// pollers, and removes its tree. The FUSE callbacks reach the nodes only through the static
// table(), which the constructor points at this object.
#define FUSE_USE_VERSION 312
#include "support/fake_hidraw.h"

#include <fcntl.h>
#include <fuse.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "support/hid_descriptors.h"

namespace vz::test {

namespace fs = std::filesystem;

namespace {

// send() skips a file whose queue already holds this many reports, so the newest reports are the
// ones lost.
constexpr size_t kReportsPerFile = 64;  // the kernel's ring per open file; it drops new ones
// Used as MAJOR in the uevents and in the sysfs uevent file.
constexpr unsigned kHidrawMajor = 243;

}  // namespace

struct OpenFile;

// One plugged device. mu guards every field. gone is set by pull and stopping by the destructor.
// arrived wakes blocked readers, and files is the set that send() fans out to.
struct FakeHidraw::Node {
  std::string name;
  FakeHidDevice device;
  std::mutex mu;
  std::condition_variable arrived;
  bool gone = false;
  bool stopping = false;
  mode_t mode = 0600;
  std::vector<std::vector<uint8_t>> written;
  std::set<OpenFile*> files;
};

// Made per open and kept in fi->fh until release. Its shared_ptr keeps the Node alive after pull
// has taken it out of the map, so reads can still drain. poll is the latest poll handle the kernel
// gave.
struct OpenFile {
  std::shared_ptr<FakeHidraw::Node> node;
  std::deque<std::vector<uint8_t>> reports;
  fuse_pollhandle* poll = nullptr;
};

// The FUSE loop on a thread of its own; ended by FakeHidraw's destructor.
class FuseLoop {
 public:
  explicit FuseLoop(fuse* f) {
    // A multithreaded loop with up to 8 threads, so a read blocked in op_read does not stop other
    // operations.
    thread_ = std::thread([this, f] {
      fuse_loop_config* config = fuse_loop_cfg_create();
      fuse_loop_cfg_set_max_threads(config, 8);
      fuse_loop_mt(f, config);
      fuse_loop_cfg_destroy(config);
      std::lock_guard lock(mu_);
      ended_ = true;
      done_.notify_all();
    });
  }
  // Waits up to timeout for the loop to end; false when it did not (it is then left).
  bool join(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    if (!done_.wait_for(lock, timeout, [this] { return ended_; })) {
      // Detaching keeps the std::thread destructor from ending the process. The caller must then
      // leave the fuse object alone.
      thread_.detach();
      return false;
    }
    lock.unlock();
    thread_.join();
    return true;
  }

 private:
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable done_;
  bool ended_ = false;
};

namespace {

OpenFile& file_of(fuse_file_info* fi) {
  // fh holds the OpenFile pointer that op_open stored.
  return *reinterpret_cast<OpenFile*>(fi->fh);
}

// Where the loop keeps the nodes the operations look up by path.
struct NodeTable {
  std::mutex* mu;
  std::map<std::string, std::shared_ptr<FakeHidraw::Node>>* nodes;
};
NodeTable& table() {
  static NodeTable t{};
  return t;
}

std::shared_ptr<FakeHidraw::Node> node_at(const char* path) {
  // Paths look like "/hidraw0". The map key is the name after the slash.
  if (path[0] != '/') return nullptr;
  std::lock_guard lock(*table().mu);
  auto it = table().nodes->find(path + 1);
  return it == table().nodes->end() ? nullptr : it->second;
}

void* op_init(fuse_conn_info*, fuse_config* cfg) {
  // Nothing cached: a node pulled or changed shows at once, and reads go straight here.
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  // Direct I/O bypasses the page cache, so every read reaches op_read and takes exactly one
  // report.
  cfg->direct_io = 1;
  // private_data is the FakeHidraw given to fuse_new.
  return fuse_get_context()->private_data;
}

int op_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  // An open file uses its own node, so fstat works even after the device was pulled.
  auto node = fi && fi->fh ? file_of(fi).node : node_at(path);
  if (!node) return -ENOENT;
  std::lock_guard lock(node->mu);
  st->st_mode = S_IFREG | node->mode;
  st->st_nlink = 1;
  return 0;
}

int op_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOTDIR;
  const auto none = static_cast<fuse_fill_dir_flags>(0);
  fill(buf, ".", nullptr, 0, none);
  fill(buf, "..", nullptr, 0, none);
  std::lock_guard lock(*table().mu);
  for (const auto& [name, node] : *table().nodes) fill(buf, name.c_str(), nullptr, 0, none);
  return 0;
}

int op_chmod(const char* path, mode_t mode, fuse_file_info*) {
  auto node = node_at(path);
  if (!node) return -ENOENT;
  std::lock_guard lock(node->mu);
  // Only the permission bits are kept, and op_getattr adds the file type back.
  node->mode = mode & 07777;
  return 0;
}

int op_open(const char* path, fuse_file_info* fi) {
  auto node = node_at(path);
  if (!node) return -ENOENT;
  const int access = fi->flags & O_ACCMODE;
  // Only owner bits are checked. For example, mode 0200 refuses O_RDONLY with EACCES, while O_RDWR
  // needs both 0400 and 0200.
  const mode_t needed = access == O_RDONLY ? 0400 : access == O_WRONLY ? 0200 : 0600;
  std::lock_guard lock(node->mu);
  if ((node->mode & needed) != needed) return -EACCES;
  auto* file = new OpenFile{node, {}, nullptr};
  node->files.insert(file);
  fi->fh = reinterpret_cast<uint64_t>(file);
  fi->direct_io = 1;
  // Non-seekable: the offsets that read and write receive are ignored.
  fi->nonseekable = 1;
  return 0;
}

int op_release(const char*, fuse_file_info* fi) {
  OpenFile* file = &file_of(fi);
  {
    std::lock_guard lock(file->node->mu);
    // Taken out of files under the lock, so send and pull can no longer reach it before it is
    // deleted.
    file->node->files.erase(file);
    if (file->poll) fuse_pollhandle_destroy(file->poll);
  }
  delete file;
  return 0;
}

int op_read(const char*, char* buf, size_t size, off_t, fuse_file_info* fi) {
  OpenFile& file = file_of(fi);
  FakeHidraw::Node& node = *file.node;
  std::unique_lock lock(node.mu);
  // Waits until a report arrives, the device is pulled or the fake is stopping. With O_NONBLOCK it
  // returns EAGAIN instead.
  while (file.reports.empty() && !node.gone && !node.stopping) {
    if (fi->flags & O_NONBLOCK) return -EAGAIN;
    node.arrived.wait(lock);
  }
  // What was queued before the device went is still handed out; then EIO, as hidraw does.
  if (file.reports.empty()) return -EIO;
  std::vector<uint8_t> report = std::move(file.reports.front());
  file.reports.pop_front();
  // A report longer than the buffer is cut short and the rest is lost. A 64-byte report read into
  // 8 bytes returns 8.
  const size_t n = std::min(size, report.size());
  std::memcpy(buf, report.data(), n);
  return static_cast<int>(n);
}

int op_write(const char*, const char* buf, size_t size, off_t, fuse_file_info* fi) {
  FakeHidraw::Node& node = *file_of(fi).node;
  std::lock_guard lock(node.mu);
  // Once pulled, writes fail with ENODEV. Before that each write is recorded whole.
  if (node.gone) return -ENODEV;
  node.written.emplace_back(buf, buf + size);
  return static_cast<int>(size);
}

int op_poll(const char*, fuse_file_info* fi, fuse_pollhandle* ph, unsigned* revents) {
  OpenFile& file = file_of(fi);
  std::lock_guard lock(file.node->mu);
  if (ph) {
    // Only the newest poll handle is kept, and the older one is freed.
    if (file.poll) fuse_pollhandle_destroy(file.poll);
    file.poll = ph;
  }
  *revents = POLLOUT | POLLWRNORM;
  if (!file.reports.empty()) *revents |= POLLIN | POLLRDNORM;
  if (file.node->gone) *revents |= POLLERR | POLLHUP;
  return 0;
}

int op_ioctl(const char*, unsigned int cmd, void*, fuse_file_info* fi, unsigned int, void* data) {
  FakeHidraw::Node& node = *file_of(fi).node;
  std::lock_guard lock(node.mu);
  if (node.gone) return -EIO;
  const std::vector<uint8_t>& descriptor = node.device.descriptor;
  if (cmd == HIDIOCGRDESCSIZE) {
    *static_cast<int*>(data) = static_cast<int>(descriptor.size());
    return 0;
  }
  if (cmd == HIDIOCGRDESC) {
    auto* d = static_cast<hidraw_report_descriptor*>(data);
    d->size = static_cast<uint32_t>(descriptor.size());
    std::memcpy(d->value, descriptor.data(), descriptor.size());
    return 0;
  }
  if (cmd == HIDIOCGRAWINFO) {
    auto* info = static_cast<hidraw_devinfo*>(data);
    info->bustype = node.device.bus;
    info->vendor = static_cast<int16_t>(node.device.vendor_id);
    info->product = static_cast<int16_t>(node.device.product_id);
    return 0;
  }
  // HIDIOCGRAWNAME carries the buffer length in the command, so it is matched by type and number.
  // At most that length is copied, NUL included, and the count is returned.
  if (_IOC_TYPE(cmd) == 'H' && _IOC_NR(cmd) == _IOC_NR(HIDIOCGRAWNAME(0))) {
    const std::string name = "Fake HID device " + node.name;
    const size_t n = std::min<size_t>(_IOC_SIZE(cmd), name.size() + 1);
    std::memcpy(data, name.c_str(), n);
    return static_cast<int>(n);
  }
  // Any other ioctl gets ENOTTY.
  return -ENOTTY;
}

const fuse_operations& operations() {
  // The table is built once, on first use.
  static const fuse_operations ops = [] {
    fuse_operations o{};
    o.init = op_init;
    o.getattr = op_getattr;
    o.readdir = op_readdir;
    o.chmod = op_chmod;
    o.open = op_open;
    o.release = op_release;
    o.read = op_read;
    o.write = op_write;
    o.poll = op_poll;
    o.ioctl = op_ioctl;
    return o;
  }();
  return ops;
}

// Reads the Threads: line of /proc/self/status. If the line is missing, the process is not taken
// as single-threaded.
bool single_threaded() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8)) == 1;
  return false;
}

// A mount namespace of this process's own, so the FUSE mount goes with the process
// however it ends and no other process of the machine sees it.
void take_mounts_private() {
  static bool done = false;
  // Runs at most once, and only as root in a single-threaded process. Otherwise the mounts are
  // left as they are.
  if (done || ::geteuid() != 0 || !single_threaded()) return;
  done = true;
  if (::unshare(CLONE_NEWNS) != 0) return;
  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string hex4(uint32_t v, int width) {
  char buf[16];
  // Uppercase hex padded with zeros to width, so hex4(0x1a, 4) is "001A".
  std::snprintf(buf, sizeof buf, "%0*X", width, v);
  return buf;
}

}  // namespace

FakeHidDevice fake_handset(uint16_t product) {
  FakeHidDevice d;
  // Apart from the ids and the handset descriptor, every field keeps its default.
  d.vendor_id = 0x062a;
  d.product_id = product;
  d.descriptor = kHandsetDescriptor;
  return d;
}

FakeHidraw::FakeHidraw() {
  // The private namespace comes before the mount, and table() must point at this object before the
  // loop can call into the operations.
  take_mounts_private();
  fs::create_directories(sysfs_root() + "/class/hidraw");
  fs::create_directories(dev_root());
  table() = {&mu_, &nodes_};
  mount_nodes();
}

void FakeHidraw::mount_nodes() {
  // When FUSE cannot be used, why_ holds the reason and fuse_ stays null, so the destructor does
  // nothing.
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    why_ = std::string("/dev/fuse cannot be used: ") + std::strerror(errno);
    return;
  }
  fuse_args args = FUSE_ARGS_INIT(0, nullptr);
  fuse_opt_add_arg(&args, "vz-fake-hidraw");
  // this becomes the private_data that op_init returns.
  fuse* f = fuse_new(&args, &operations(), sizeof(fuse_operations), this);
  fuse_opt_free_args(&args);
  if (!f) {
    why_ = "the FUSE file system could not be made";
    return;
  }
  if (fuse_mount(f, dev_root().c_str()) != 0) {
    fuse_destroy(f);
    why_ = "FUSE cannot mount on " + dev_root() + " here";
    return;
  }
  fuse_ = f;
  loop_ = std::make_unique<FuseLoop>(f);
}

FakeHidraw::~FakeHidraw() {
  if (!fuse_) return;
  {
    std::lock_guard lock(mu_);
    for (auto& [name, node] : nodes_) {
      std::lock_guard node_lock(node->mu);
      // Setting stopping wakes blocked readers, which then return EIO so the loop's threads can
      // finish.
      node->stopping = true;
      node->arrived.notify_all();
    }
  }
  // Unmounting ends the connection once no file is open on it any more, which wakes
  // the loop's threads; a file still open (a station still running) keeps it, and the
  // loop is then left to end with the process.
  fuse_exit(fuse_);
  fuse_unmount(fuse_);
  // The fuse object is destroyed only when its loop has ended.
  if (loop_->join(std::chrono::seconds(5))) fuse_destroy(fuse_);
}

std::vector<std::string> FakeHidraw::station_args() const {
  return {"--hid",     "hidraw",   "--hid-sysfs",   sysfs_root(),
          "--hid-dev", dev_root(), "--hid-uevents", uevent_socket()};
}

std::string FakeHidraw::device_dir(const std::string& name, const FakeHidDevice& d) const {
  // N is read from "hidrawN", and the USB port is N+1. hidraw0 gives
  // usb1/1-1/1-1:1.0/BUS:VENDOR:PRODUCT.0001, each part four hex digits.
  const unsigned n = static_cast<unsigned>(std::stoul(name.substr(6)));
  const std::string usb =
      sysfs_root() + "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(n + 1);
  return usb + "/1-" + std::to_string(n + 1) + ":1.0/" + hex4(d.bus, 4) + ":" +
         hex4(d.vendor_id, 4) + ":" + hex4(d.product_id, 4) + "." + hex4(n + 1, 4);
}

std::string FakeHidraw::uevent_message(const std::string& action, const std::string& name) {
  std::string devpath;
  {
    std::lock_guard lock(mu_);
    // DEVPATH is the device directory relative to the sysfs root, followed by hidraw/name.
    devpath = device_dirs_[name].substr(sysfs_root().size()) + "/hidraw/" + name;
  }
  // A header "action@devpath" is followed by KEY=VALUE fields, each ending in a NUL. SEQNUM rises
  // with every message.
  std::string m = action + "@" + devpath;
  m.push_back('\0');
  for (const std::string& field :
       {"ACTION=" + action, "DEVPATH=" + devpath, std::string("SUBSYSTEM=hidraw"),
        "MAJOR=" + std::to_string(kHidrawMajor), "MINOR=" + name.substr(6), "DEVNAME=" + name,
        "SEQNUM=" + std::to_string(seqnum_++)}) {
    m += field;
    m.push_back('\0');
  }
  return m;
}

std::string FakeHidraw::plug(const FakeHidDevice& d, bool announce) {
  std::string name;
  {
    std::lock_guard lock(mu_);
    // Takes the lowest free number, so a pulled hidraw0 is reused by the next plug.
    for (unsigned n = 0; name.empty(); ++n)
      if (!nodes_.contains("hidraw" + std::to_string(n))) name = "hidraw" + std::to_string(n);
  }
  const std::string hid = device_dir(name, d);
  // Two levels above the interface directory is the USB device directory, which holds bcdDevice.
  const std::string usb = fs::path(hid).parent_path().parent_path();
  fs::create_directories(hid + "/hidraw/" + name);
  write_file(usb + "/bcdDevice", hex4(d.version, 4) + "\n");
  write_file(hid + "/uevent", "DRIVER=hid-generic\nHID_ID=" + hex4(d.bus, 4) + ":" +
                                  hex4(d.vendor_id, 8) + ":" + hex4(d.product_id, 8) +
                                  "\nHID_NAME=Fake HID device\nHID_PHYS=usb-0000:00:14.0-1/"
                                  "input0\nHID_UNIQ=\n");
  write_file(hid + "/report_descriptor", std::string(d.descriptor.begin(), d.descriptor.end()));
  write_file(hid + "/hidraw/" + name + "/uevent", "MAJOR=" + std::to_string(kHidrawMajor) +
                                                      "\nMINOR=" + name.substr(6) +
                                                      "\nDEVNAME=" + name + "\n");
  // The hidraw entry's device link points three levels up, at the HID device directory.
  fs::create_directory_symlink("../../../" + fs::path(hid).filename().string(),
                               hid + "/hidraw/" + name + "/device");
  fs::create_directory_symlink(
      fs::relative(hid + "/hidraw/" + name, sysfs_root() + "/class/hidraw"),
      sysfs_root() + "/class/hidraw/" + name);
  auto node = std::make_shared<Node>();
  node->name = name;
  node->device = d;
  node->mode = d.mode;
  {
    // The node is registered only after its tree is complete and before the add is announced.
    std::lock_guard lock(mu_);
    nodes_[name] = node;
    device_dirs_[name] = hid;
  }
  if (announce) send_uevent(uevent_message("add", name));
  return name;
}

void FakeHidraw::pull(const std::string& name, bool announce) {
  std::shared_ptr<Node> node;
  {
    // Taking the node out of the map first makes new opens fail with ENOENT, while open files keep
    // it.
    std::lock_guard lock(mu_);
    auto it = nodes_.find(name);
    if (it == nodes_.end()) return;
    node = it->second;
    nodes_.erase(it);
  }
  {
    std::lock_guard lock(node->mu);
    node->gone = true;
    // Pollers are told, and readers wake to drain what is queued before getting EIO.
    for (OpenFile* f : node->files)
      if (f->poll) fuse_notify_poll(f->poll);
    node->arrived.notify_all();
  }
  // The message must be built while device_dirs_ still holds the entry, since uevent_message reads
  // it.
  const std::string message = uevent_message("remove", name);
  std::string hid;
  {
    std::lock_guard lock(mu_);
    hid = device_dirs_[name];
    device_dirs_.erase(name);
  }
  fs::remove(sysfs_root() + "/class/hidraw/" + name);
  // The whole USB device directory goes, one level above the interface.
  fs::remove_all(fs::path(hid).parent_path().parent_path());  // the whole USB device
  // The remove is announced last, when the tree is already gone.
  if (announce) send_uevent(message);
}

void FakeHidraw::send(const std::string& name, const std::vector<uint8_t>& report) {
  std::shared_ptr<Node> node;
  {
    std::lock_guard lock(mu_);
    auto it = nodes_.find(name);
    if (it == nodes_.end()) return;
    node = it->second;
  }
  std::lock_guard lock(node->mu);
  for (OpenFile* f : node->files) {
    // A file whose queue is full is skipped for this report.
    if (f->reports.size() >= kReportsPerFile) continue;
    f->reports.push_back(report);
    if (f->poll) fuse_notify_poll(f->poll);
  }
  // Wakes every reader blocked on this node.
  node->arrived.notify_all();
}

std::vector<std::vector<uint8_t>> FakeHidraw::written(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = nodes_.find(name);
  if (it == nodes_.end()) return {};
  // The map lock is taken before the node lock, the same order as in the destructor.
  std::lock_guard node_lock(it->second->mu);
  return it->second->written;
}

size_t FakeHidraw::open_files(const std::string& name) {
  std::lock_guard lock(mu_);
  auto it = nodes_.find(name);
  if (it == nodes_.end()) return 0;
  std::lock_guard node_lock(it->second->mu);
  return it->second->files.size();
}

void FakeHidraw::send_uevent(const std::string& message) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = uevent_socket();
  // The path is copied with its NUL, capped one byte short of sun_path, so the zeroed last byte
  // always ends it.
  std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path - 1));
  ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::close(fd);
}

}  // namespace vz::test
