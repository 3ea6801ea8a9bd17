// CreateProcessA and GetCommandLineA. A child is started with posix_spawn (safe in
// threaded programs) straight into the program: no shell ever reads the command line.
// What Windows hands a child beside its command line travels in the environment:
// VZ_COMMAND_LINE (the line as given), VZ_DESKTOP (STARTUPINFOA.lpDesktop) and
// VZ_SHOW (wShowWindow with STARTF_USESHOWWINDOW).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/command_line.h"
#include "kernel/paths.h"
#include "kernel/process.h"
#include "winbase.h"
#include "winerror.h"

extern char** environ;

namespace {

using Environment = std::vector<std::string>;

Environment environment_from(LPVOID block) {
  Environment env;
  if (block == nullptr) {
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    return env;
  }
  // "NAME=value\0NAME=value\0\0"
  for (const char* p = static_cast<const char*>(block); *p != '\0'; p += std::strlen(p) + 1)
    env.emplace_back(p);
  return env;
}

void set_variable(Environment& env, const std::string& name, const std::string* value) {
  const std::string prefix = name + "=";
  std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
  if (value != nullptr) env.push_back(prefix + *value);
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

DWORD error_from_errno(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOEXEC:
      return ERROR_BAD_FORMAT;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

BOOL not_started(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The started program gets a clean signal state, as a new Windows process would.
int spawn(pid_t& pid, const std::string& path, std::vector<std::string>& argv, Environment& env,
          const std::string& directory) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  if (!directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &all);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto args = pointers_to(argv);
  auto vars = pointers_to(env);
  int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), vars.data());
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

extern "C" BOOL CreateProcessA(LPCSTR application_name, LPSTR command_line, LPSECURITY_ATTRIBUTES,
                               LPSECURITY_ATTRIBUTES, BOOL /*inherit_handles*/,
                               DWORD /*creation_flags*/, LPVOID environment,
                               LPCSTR current_directory, LPSTARTUPINFOA startup_info,
                               LPPROCESS_INFORMATION process_information) {
  // Handle inheritance and the creation flags (console, priority, suspended) have no
  // counterpart here and are accepted as given.
  using namespace vz::kernel;
  if (process_information == nullptr || startup_info == nullptr)
    return not_started(ERROR_INVALID_PARAMETER);
  const bool has_app = application_name != nullptr && *application_name != '\0';
  const bool has_line = command_line != nullptr && *command_line != '\0';
  if (!has_app && !has_line) return not_started(ERROR_INVALID_PARAMETER);

  const std::string line =
      has_line ? std::string(command_line) : join_command_line({application_name});
  std::vector<std::string> argv = split_command_line(line);
  if (argv.empty()) return not_started(ERROR_INVALID_PARAMETER);

  std::string program;
  if (has_app) {
    // Taken as given (from the current folder when relative): no search, no ".exe".
    program = resolve_ignoring_case(to_unix_path(application_name));
    if (program.empty() || !is_regular_file(program)) return not_started(ERROR_FILE_NOT_FOUND);
  } else {
    ProgramLookup found = find_program(argv[0]);
    if (found.path.empty()) return not_started(found.error);
    program = found.path;
  }
  if (!is_executable_file(program)) return not_started(ERROR_ACCESS_DENIED);
  program = absolute_path(program);  // the child changes folder before it starts the program

  std::string directory;
  if (current_directory != nullptr && *current_directory != '\0') {
    directory = to_unix_path(current_directory);
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return not_started(ERROR_PATH_NOT_FOUND);
  }

  Environment env = environment_from(environment);
  set_variable(env, "VZ_COMMAND_LINE", &line);
  if (startup_info->lpDesktop != nullptr && *startup_info->lpDesktop != '\0') {
    const std::string desktop = startup_info->lpDesktop;
    set_variable(env, "VZ_DESKTOP", &desktop);
  }  // otherwise the child stays on the desktop this process inherited
  if (startup_info->dwFlags & STARTF_USESHOWWINDOW) {
    const std::string show = std::to_string(startup_info->wShowWindow);
    set_variable(env, "VZ_SHOW", &show);
  } else {
    set_variable(env, "VZ_SHOW", nullptr);
  }

  reap_orphans();
  pid_t pid = 0;
  if (int rc = spawn(pid, program, argv, env, directory); rc != 0)
    return not_started(error_from_errno(rc));

  auto object = std::make_shared<ProcessObject>(pid);
  process_information->hProcess = register_object(object);
  process_information->hThread = register_object(object);  // the main thread ends with it
  process_information->dwProcessId = static_cast<DWORD>(pid);
  process_information->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the pid
  return TRUE;
}

// The line this process was started with. A parent that used CreateProcessA left it
// in VZ_COMMAND_LINE; it is believed only when it splits into this process's own
// arguments, since the variable also reaches grandchildren started some other way.
extern "C" LPSTR GetCommandLineA(void) {
  static std::once_flag once;
  static std::string line;
  std::call_once(once, [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> argv;
    for (size_t start = 0; start < raw.size();) {
      size_t end = raw.find('\0', start);
      if (end == std::string::npos) end = raw.size();
      argv.push_back(raw.substr(start, end - start));
      start = end + 1;
    }
    const char* given = std::getenv("VZ_COMMAND_LINE");
    if (given != nullptr && vz::kernel::split_command_line(given) == argv)
      line = given;
    else
      line = vz::kernel::join_command_line(argv);
  });
  return line.data();
}
