/*
 * Makes a unique /tmp/vz-test.XXXXXX folder with mkdtemp and leaves path empty on failure; the
 * destructor removes it recursively and ignores errors.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>

namespace vz::test {

TempDir::TempDir() {
  char tmpl[] = "/tmp/vz-test.XXXXXX";
  if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::sub(const std::string& name) const {
  std::string dir = path_ + "/" + name;
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace vz::test
