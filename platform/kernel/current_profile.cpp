#include "kernel/current_profile.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "protocol/station_dir.h"

namespace vz::machine {
namespace {

std::mutex g_mutex;
std::shared_ptr<const Profile> g_profile;  // guarded by g_mutex

Profile read_station_profile() {
  const std::string path = vz::station_dir() + "/profile.json";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return default_profile();
  try {
    return load(path);
  } catch (const ProfileError& e) {
    // The station checked this file before writing it, so this is damage after the
    // fact; run on the default rather than refuse every call.
    std::fprintf(stderr, "vedazaze: %s; using the built-in profile\n", e.what());
    return default_profile();
  }
}

}  // namespace

std::shared_ptr<const Profile> current() {
  std::lock_guard lock(g_mutex);
  if (!g_profile) g_profile = std::make_shared<const Profile>(read_station_profile());
  return g_profile;
}

void set_current(Profile profile) {
  auto next = std::make_shared<const Profile>(std::move(profile));
  std::lock_guard lock(g_mutex);
  g_profile = std::move(next);
}

}  // namespace vz::machine
