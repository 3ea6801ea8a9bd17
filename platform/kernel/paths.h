// Windows-style paths on Linux: `\` is a separator too, and file names are found
// ignoring letter case where Windows would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vz::kernel {

// `\` turned into `/`.
std::string to_unix_path(std::string_view path);

bool has_directory(std::string_view path);          // contains a separator
std::string directory_of(const std::string& path);  // "." when none
std::string file_name_of(const std::string& path);

// The entry of `dir` named `name` ignoring ASCII letter case (an exact match wins),
// as a full path; empty when there is none.
std::string find_ignoring_case(const std::string& dir, const std::string& name);

// `path` itself when it exists; otherwise its file name looked up ignoring case in
// its folder; empty when neither exists.
std::string resolve_ignoring_case(const std::string& path);

bool is_regular_file(const std::string& path);
bool is_executable_file(const std::string& path);

// `path` made absolute against the current folder.
std::string absolute_path(const std::string& path);

std::string executable_path();  // the running program
std::string executable_folder();
std::string current_folder();
std::vector<std::string> path_folders();  // $PATH, in order

// Copies `text` with its NUL into `buffer` of `size` characters as the Get...A
// functions do: returns the length when it fits, else the size needed with the NUL
// (and leaves the buffer alone).
unsigned copy_out(const std::string& text, char* buffer, size_t size);

}  // namespace vz::kernel
