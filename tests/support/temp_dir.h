// A private temporary folder (mode 0700), removed with everything in it when the
// object goes.
#pragma once

#include <string>

namespace vz::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when no folder could be made.
  const std::string& path() const { return path_; }
  // A folder inside it, made when missing.
  std::string sub(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace vz::test
