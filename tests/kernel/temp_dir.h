// A private temporary folder for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace vz::test {

// Makes a unique /tmp folder on construction and deletes its whole tree on destruction; copying is
// disabled, so only one owner deletes it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vz-kernel-XXXXXX";  // mkdtemp makes it 0700
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Also creates missing parents, so a nested name works, and an existing folder is fine.
  std::string sub(const std::string& name) const {
    std::filesystem::create_directories(path_ + "/" + name);
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

}  // namespace vz::test
