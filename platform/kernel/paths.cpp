/*
 * Lets Windows-style names be used on a Linux file system. Backslashes become slashes, and a path
 * is split at its last '/' into a folder and a file name. A file name that is not found as written
 * is matched against its folder's entries ignoring ASCII letter case. resolve_ignoring_case tries
 * the exact path first and only then scans the folder through find_ignoring_case. Callers should
 * run to_unix_path before splitting, because directory_of and file_name_of look only for '/'. The
 * other functions report the running program's location, the current folder, the PATH folders and
 * file types, and copy_out hands a string to a caller's buffer.
 */
#include "kernel/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vz::kernel {
namespace {

// Each byte is cast to unsigned char before tolower, since a byte above 127 passed as a negative
// char would be undefined behaviour.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::string to_unix_path(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool has_directory(std::string_view path) {
  return path.find_first_of("/\\") != std::string_view::npos;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A slash at index 0 yields "/" rather than an empty folder: "/bin" gives "/", while "a/b" gives
  // "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  size_t slash = path.rfind('/');
  // "C:/dir/x.exe" gives "x.exe"; a path without a slash is returned whole.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string find_ignoring_case(const std::string& dir, const std::string& name) {
  // Empty, "." and ".." are refused so that the scan can never return the folder itself or its
  // parent.
  if (name.empty() || name == "." || name == "..") return {};
  const std::string exact = dir + "/" + name;
  struct stat st {};
  // The exact spelling is tried before the scan, so when both "A" and "a" exist, asking for "a"
  // returns "a" whatever order readdir lists them in.
  if (::stat(exact.c_str(), &st) == 0) return exact;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return {};
  while (dirent* e = ::readdir(d.get()))
    if (iequal(e->d_name, name)) return dir + "/" + e->d_name;
  return {};
}

std::string resolve_ignoring_case(const std::string& path) {
  struct stat st {};
  // Only the last component is matched ignoring case; a folder in the path spelled with different
  // case makes the lookup come back empty.
  if (::stat(path.c_str(), &st) == 0) return path;
  return find_ignoring_case(directory_of(path), file_name_of(path));
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable_file(const std::string& path) {
  return is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
}

std::string executable_path() {
  char buf[4096];
  // readlink adds no NUL, so the string is built from the returned length n; on failure n is -1
  // and the result is empty, which executable_folder turns into ".".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string executable_folder() {
  return directory_of(executable_path());
}

std::string current_folder() {
  // getcwd with a null buffer and size 0 allocates the string, which std::free releases; if getcwd
  // fails, "." is used.
  std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), std::free);
  return cwd ? std::string(cwd.get()) : std::string(".");
}

std::string absolute_path(const std::string& path) {
  // The join is not normalised: "a/../b" in "/home" gives "/home/a/../b".
  return path.starts_with("/") ? path : current_folder() + "/" + path;
}

std::vector<std::string> path_folders() {
  std::vector<std::string> out;
  const char* path = std::getenv("PATH");
  if (!path) return out;
  std::string_view rest(path);
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view part = rest.substr(0, colon);
    // Empty entries, as in "a::b" or a trailing ':', are skipped rather than read as the current
    // folder.
    if (!part.empty()) out.emplace_back(part);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

unsigned copy_out(const std::string& text, char* buffer, size_t size) {
  // The NUL needs one extra character: "abc" needs size 4, so size 3 returns 4 and writes nothing;
  // a null buffer is a way to ask for the size.
  if (buffer == nullptr || size <= text.size()) return static_cast<unsigned>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<unsigned>(text.size());
}

}  // namespace vz::kernel
