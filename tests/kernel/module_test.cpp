// LoadLibraryA's search, GetProcAddress, the built-in modules and the profile's
// missing exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/builtin_modules.h"
#include "kernel/current_profile.h"
#include "support/temp_dir.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// The string is built from the returned count, so it holds exactly the characters the call
// reports, with no reliance on a terminator.
std::string module_path(HMODULE module) {
  char buf[4096];
  DWORD n = GetModuleFileNameA(module, buf, sizeof buf);
  return std::string(buf, n);
}

// Folders standing for the system folder, the current folder and two PATH entries,
// with the profile, the current folder and PATH switched to them for the test.
class ModuleSearch : public ::testing::Test {
 protected:
  // Saves the profile, PATH and current folder before changing them, so TearDown can put each one
  // back. path1 and path2 go in front of the existing PATH, so they are searched before any real
  // folder.
  void SetUp() override {
    saved_profile_ = *vz::machine::current();
    saved_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    saved_cwd_ = fs::current_path();
    sys_ = tmp_.sub("system32");
    cwd_ = tmp_.sub("cwd");
    path1_ = tmp_.sub("path1");
    path2_ = tmp_.sub("path2");
    vz::machine::Profile p = vz::machine::default_profile();
    p.system_folder = sys_;
    vz::machine::set_current(p);
    fs::current_path(cwd_);
    ::setenv("PATH", (path1_ + ":" + path2_ + ":" + saved_path_).c_str(), 1);
  }
  // Puts back the folder, PATH and profile that SetUp replaced, so later tests do not search these
  // temporary folders.
  void TearDown() override {
    fs::current_path(saved_cwd_);
    ::setenv("PATH", saved_path_.c_str(), 1);
    vz::machine::set_current(saved_profile_);
  }
  // Every placed module is a copy of the same probe file under a chosen name, so the only way to
  // tell which copy loaded is its path.
  void place(const std::string& dir, const std::string& name) {
    fs::copy_file(VZ_PROBE_MODULE, dir + "/" + name, fs::copy_options::overwrite_existing);
  }

  vz::test::TempDir tmp_;
  std::string sys_, cwd_, path1_, path2_;
  vz::machine::Profile saved_profile_;
  std::string saved_path_;
  fs::path saved_cwd_;
};

TEST_F(ModuleSearch, TakesTheFirstFolderInOrderIgnoringLetterCase) {
  struct Case {
    const char* asked;                 // the name given to LoadLibraryA
    std::vector<std::string> present;  // folders holding a copy, by role
    const char* file;                  // the copy's name on disk
    std::string expected;              // role of the folder it must come from
  };
  // The cases trace the search order: system folder, then current folder, then the PATH entries in
  // PATH order. order_c sits in both path2 and path1 but must come from path1. noext is found as
  // NoExt.DLL once .dll is added and letter case is ignored.
  const std::vector<Case> cases = {
      {"order_a.dll", {"sys", "cwd", "path1"}, "order_a.dll", "sys"},
      {"order_b.dll", {"cwd", "path1"}, "order_b.dll", "cwd"},
      {"order_c.dll", {"path2", "path1"}, "order_c.dll", "path1"},
      {"order_d.dll", {"path2"}, "order_d.dll", "path2"},
      {"SetupApi.dll", {"sys"}, "setupapi.dll", "sys"},
      {"HID.DLL", {"cwd"}, "hid.dll", "cwd"},
      {"noext", {"sys"}, "NoExt.DLL", "sys"},  // ".dll" is added to a name without one
  };
  const std::map<std::string, std::string> folder = {
      {"sys", sys_}, {"cwd", cwd_}, {"path1", path1_}, {"path2", path2_}};
  for (const Case& c : cases) {
    // Files from earlier cases stay on disk; each case uses its own name, so they do not get in
    // each other's way.
    for (const std::string& role : c.present) place(folder.at(role), c.file);
    HMODULE m = LoadLibraryA(c.asked);
    ASSERT_NE(m, nullptr) << c.asked;
    EXPECT_EQ(module_path(m), folder.at(c.expected) + "/" + c.file) << c.asked;
    EXPECT_NE(GetProcAddress(m, "vz_probe_answer"), nullptr) << c.asked;
    EXPECT_TRUE(FreeLibrary(m));
  }
}

// The copy is placed only in the system folder, yet the expected path is in the executable's
// folder. This passes only if a file of that name already sits beside the executable, and it shows
// that folder is searched before the system folder.
TEST_F(ModuleSearch, ExecutableFolderComesFirst) {
  place(sys_, "KernelProbeExeDir.Dll");
  HMODULE m = LoadLibraryA("kernelprobeexedir.dll");
  ASSERT_NE(m, nullptr);
  char exe[4096];
  DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  EXPECT_EQ(module_path(m),
            fs::path(std::string(exe, n)).parent_path().string() + "/KernelProbeExeDir.Dll");
  FreeLibrary(m);
}

// A name with a backslash is used as a path: the search is skipped, so the system folder's
// given.dll is passed over. Backslashes become slashes, and the reported name keeps the file's own
// case, Given.dll, though GIVEN.DLL was asked for.
TEST_F(ModuleSearch, PathWithBackslashesIsUsedAsGiven) {
  std::string dir = tmp_.sub("lib dir");
  place(dir, "Given.dll");
  place(sys_, "given.dll");
  std::string windows_path = dir + "\\GIVEN.DLL";
  HMODULE m = LoadLibraryA(windows_path.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(module_path(m), dir + "/Given.dll");
  FreeLibrary(m);
  // Relative to the current folder.
  place(cwd_, "rel.dll");
  m = LoadLibraryA(".\\rel.dll");
  ASSERT_NE(m, nullptr);
  FreeLibrary(m);
}

// A name found nowhere and a file that is not a loadable module both fail with
// ERROR_MOD_NOT_FOUND. Clearing the error first proves that the call itself set the code.
TEST_F(ModuleSearch, MissingModuleSetsModNotFound) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("nowhere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandleA("nowhere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A file that is not a module.
  std::ofstream(sys_ + "/junk.dll") << "not an ELF file";
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("junk.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// Loads are counted. The second LoadLibraryA returns the loaded handle even though the current
// folder, which is searched before the system folder, now holds a copy. The module stays findable
// until the second FreeLibrary.
TEST_F(ModuleSearch, LoadedModuleIsFoundByNameAndNotLoadedAgain) {
  place(sys_, "once.dll");
  EXPECT_EQ(GetModuleHandleA("once.dll"), nullptr);
  HMODULE first = LoadLibraryA("once.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetModuleHandleA("ONCE.DLL"), first);
  EXPECT_EQ(GetModuleHandleA("once"), first);
  place(cwd_, "once.dll");  // an earlier folder now has one too: the loaded one still wins
  EXPECT_EQ(LoadLibraryA("once.dll"), first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleA("once.dll"), first);  // still loaded once
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleA("once.dll"), nullptr);
}

// The module calls GetTickCount through its dependency, but GetProcAddress must look only at the
// module's own exports. Names must match in case, and an ordinal passed as the pointer value 1 is
// not found.
TEST_F(ModuleSearch, GetProcAddressFindsOnlyTheModulesOwnExports) {
  place(sys_, "own.dll");
  HMODULE m = LoadLibraryA("own.dll");
  ASSERT_NE(m, nullptr);
  using Answer = int (*)();
  auto answer = reinterpret_cast<Answer>(GetProcAddress(m, "vz_probe_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // GetTickCount is the platform's, which the module only uses.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "GetTickCount"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "VZ_PROBE_ANSWER"), nullptr);  // export names count case
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(m, reinterpret_cast<LPCSTR>(uintptr_t{1})), nullptr);  // ordinals
  FreeLibrary(m);
}

// The profile key is spelled HID.dll while the file is hid.dll, so looking up missing exports must
// ignore case. Only the named export is withheld; vz_probe_ticks still resolves.
TEST_F(ModuleSearch, MissingExportsApplyToLoadedModules) {
  place(sys_, "hid.dll");
  vz::machine::Profile p = *vz::machine::current();
  p.missing_exports["HID.dll"] = {"vz_probe_answer"};
  vz::machine::set_current(p);
  HMODULE m = LoadLibraryA("hid.dll");
  ASSERT_NE(m, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "vz_probe_answer"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(GetProcAddress(m, "vz_probe_ticks"), nullptr);
  FreeLibrary(m);
}

class BuiltinModules : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = *vz::machine::current(); }
  void TearDown() override { vz::machine::set_current(saved_); }
  vz::machine::Profile saved_;
};

// A built-in module answers to any case, with or without .dll, always with the same handle.
// FreeLibrary on it succeeds, and its file name is reported under the profile's system folder.
TEST_F(BuiltinModules, AreNotFilesAndHaveFixedHandles) {
  HMODULE k = GetModuleHandleA("kernel32.dll");
  HMODULE u = GetModuleHandleA("user32.dll");
  ASSERT_NE(k, nullptr);
  ASSERT_NE(u, nullptr);
  EXPECT_NE(k, u);
  EXPECT_EQ(LoadLibraryA("KERNEL32.DLL"), k);
  EXPECT_EQ(LoadLibraryA("User32"), u);
  EXPECT_EQ(GetModuleHandleA("kernel32"), k);
  EXPECT_TRUE(FreeLibrary(u));
  EXPECT_EQ(GetModuleHandleA("user32.dll"), u);  // never unloaded
  EXPECT_EQ(module_path(k), vz::machine::current()->system_folder + "/kernel32.dll");
}

// Compared by address: kernel32's entries must be the very functions this program links.
// SendMessageA exists, but it must come only from user32.
TEST_F(BuiltinModules, Kernel32ResolvesToOurFunctions) {
  HMODULE k = GetModuleHandleA("kernel32.dll");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "GetTickCount")),
            reinterpret_cast<void*>(&GetTickCount));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "GetVersionExA")),
            reinterpret_cast<void*>(&GetVersionExA));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "GetLastError")),
            reinterpret_cast<void*>(&GetLastError));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "SleepEx")),
            reinterpret_cast<void*>(&SleepEx));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(k, "SendMessageA"), nullptr);  // user32's, not kernel32's
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(BuiltinModules, User32ExportsWhatWinuserDeclaresAndNoMore) {
  // Every function declared in winuser.h is a user32 export, and the table names
  // nothing else but the device-notification pair.
  std::ifstream header(VZ_WINUSER_H);
  std::stringstream text;
  text << header.rdbuf();
  std::set<std::string> declared;
  // Matches a line that does not start with typedef: one return-type word, optional stars and
  // whitespace, then a name beginning with a capital letter and followed by an open parenthesis. A
  // line with two words before the name does not match.
  const std::regex declaration(
      R"(^(?!typedef)[A-Za-z_][A-Za-z_0-9]*\*?\s+\*?([A-Z][A-Za-z0-9]+)\()", std::regex::multiline);
  const std::string s = text.str();
  for (auto it = std::sregex_iterator(s.begin(), s.end(), declaration);
       it != std::sregex_iterator(); ++it)
    declared.insert((*it)[1]);
  // Guards the regex: if it matched almost nothing, the loops below would check too little to mean
  // anything.
  ASSERT_GT(declared.size(), 50u);
  HMODULE u = GetModuleHandleA("user32.dll");
  auto names = vz::kernel::builtin_export_names(u);
  std::set<std::string> exported(names.begin(), names.end());
  for (const std::string& name : declared)
    EXPECT_TRUE(exported.count(name)) << name << " is not exported";
  for (const std::string& name : exported) {
    // These two are the only exports allowed without a declaration that the regex can find.
    if (name != "RegisterDeviceNotificationA" && name != "UnregisterDeviceNotification") {
      EXPECT_TRUE(declared.count(name)) << name << " is not declared in winuser.h";
    }
  }
  // Named on its own because it is a shell function and must not appear in user32's table.
  EXPECT_FALSE(exported.count("Shell_NotifyIconA"));
  // Each export's address must be the symbol the dynamic linker finds for that name in the running
  // program, so the table points at the functions that are linked in.
  for (const std::string& name : exported)
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(u, name.c_str())),
              ::dlsym(RTLD_DEFAULT, name.c_str()))
        << name;
}

// The keys are spelled user32.dll and KERNEL32.DLL, so matching them must ignore case.
// GetTickCount64 still resolving shows that only the exact name is withheld, not every name that
// starts with it.
TEST_F(BuiltinModules, ProfileLeavesNamedExportsOut) {
  HMODULE u = GetModuleHandleA("user32.dll");
  HMODULE k = GetModuleHandleA("kernel32.dll");
  vz::machine::Profile p = *vz::machine::current();
  p.missing_exports["user32.dll"] = {"RegisterDeviceNotificationA"};
  p.missing_exports["KERNEL32.DLL"] = {"GetTickCount"};
  vz::machine::set_current(p);
  for (int attempt = 0; attempt < 2; ++attempt) {  // and again: nothing is remembered
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(u, "RegisterDeviceNotificationA"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  EXPECT_EQ(GetProcAddress(k, "GetTickCount"), nullptr);
  EXPECT_NE(GetProcAddress(k, "GetTickCount64"), nullptr);
}

// A null name stands for the running executable, whose path must match /proc/self/exe.
TEST(ExecutableModule, NullNamesTheProgram) {
  HMODULE exe = GetModuleHandleA(nullptr);
  ASSERT_NE(exe, nullptr);
  char path[4096];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(path, n), fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(module_path(exe), std::string(path, n));
  // Cut to the buffer: size - 1 characters and a NUL, result the size.
  char small[5];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  // The error is set even though the call returns a count and not zero.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), std::string(path, 4));
}

}  // namespace
