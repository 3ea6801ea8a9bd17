#include "library_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "winbase.h"

namespace vz::panel {

namespace {

// Folders a private folder is made in, the user's runtime folder first.
std::vector<std::string> PrivateFolderBases() {
  std::vector<std::string> bases;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* value = std::getenv(variable); value && *value == '/') bases.push_back(value);
  bases.push_back("/tmp");
  return bases;
}

bool WriteAll(int fd, const LibraryImage& image) {
  size_t done = 0;
  while (done < image.size) {
    ssize_t n = ::write(fd, image.data + done, image.size - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the image into a new private folder under `base` and loads it from there.
HMODULE LoadPrivateCopy(const std::string& base, const std::string& fileName,
                        const LibraryImage& image) {
  std::string folder = base + "/vedazaze-library-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return nullptr;  // made 0700, exclusively
  const std::string path = folder + "/" + fileName;
  HMODULE module = nullptr;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd >= 0) {
    const bool written = WriteAll(fd, image);
    if (::close(fd) == 0 && written) module = LoadLibraryA(path.c_str());
    ::unlink(path.c_str());
  }
  ::rmdir(folder.c_str());
  return module;
}

}  // namespace

std::string ProgramFolder() {
  char path[4096];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return {};
  std::string folder(path, length);
  const size_t slash = folder.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

HMODULE LoadLibrarySafely(const std::string& programFolder, const std::string& fileName,
                          const LibraryImage& image) {
  if (!programFolder.empty()) {
    const std::string beside = programFolder + "/" + fileName;
    if (HMODULE module = LoadLibraryA(beside.c_str())) return module;
  }
  if (image.data == nullptr || image.size == 0) return nullptr;
  // A folder that refuses to run code (mounted noexec) is passed over for the next.
  for (const std::string& base : PrivateFolderBases())
    if (HMODULE module = LoadPrivateCopy(base, fileName, image)) return module;
  return nullptr;
}

}  // namespace vz::panel
