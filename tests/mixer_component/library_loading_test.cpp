// Where the panel's endpoint library is loaded from: beside the program, else a
// private copy of the image the program carries; never the current folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/command.h"
#include "support/station.h"
#include "support/temp_dir.h"

namespace vz::test {
namespace {

namespace fs = std::filesystem;

struct ProbeRun {
  std::string loadedFrom;  // empty when nothing was loaded
  bool bound = false;
};

// Runs a copy of the probe kept in `programFolder`, from `currentFolder`, with the
// private copies made under `privateBase`.
ProbeRun RunProbe(const std::string& programFolder, const std::string& currentFolder,
                  const std::string& privateBase, const std::string& marker = "") {
  const std::string probe = programFolder + "/probe.exe";
  fs::copy_file(VZ_LOAD_PROBE, probe, fs::copy_options::overwrite_existing);
  const CommandOutcome outcome =
      run_command("cd " + shell_quote(currentFolder) +
                  " && env -u XDG_RUNTIME_DIR TMPDIR=" + shell_quote(privateBase) +
                  " VZ_PLANTED_MARKER=" + shell_quote(marker) + " " + shell_quote(probe));
  ProbeRun run;
  const std::string loaded = "loaded ";
  const size_t at = outcome.out.find(loaded);
  if (at != std::string::npos)
    run.loadedFrom =
        outcome.out.substr(at + loaded.size(), outcome.out.find('\n', at) - at - loaded.size());
  run.bound = outcome.out.find("bound yes") != std::string::npos;
  return run;
}

bool IsEmptyFolder(const std::string& path) {
  return fs::is_directory(path) && fs::is_empty(path);
}

class LibraryLoading : public ::testing::Test {
 protected:
  PrivateStation station_;  // the library's load reaches the endpoint services
  TempDir dir_;
};

TEST_F(LibraryLoading, FromTheProgramsFolderWhenThere) {
  const std::string program = dir_.sub("program");
  const std::string privateBase = dir_.sub("private");
  fs::copy_file(VZ_ENDPOINT_LIBRARY, program + "/epvdevtopvolctrl.dll");
  const ProbeRun run = RunProbe(program, dir_.sub("cwd"), privateBase);
  EXPECT_EQ(run.loadedFrom, program + "/epvdevtopvolctrl.dll");
  EXPECT_TRUE(run.bound);
  EXPECT_TRUE(IsEmptyFolder(privateBase));
}

TEST_F(LibraryLoading, MissingLibraryIsWrittenToAPrivateFolderAndRemoved) {
  const std::string program = dir_.sub("program");
  const std::string privateBase = dir_.sub("private");
  const ProbeRun run = RunProbe(program, dir_.sub("cwd"), privateBase);
  ASSERT_EQ(run.loadedFrom.rfind(privateBase + "/vedazaze-library-", 0), 0u) << run.loadedFrom;
  EXPECT_EQ(fs::path(run.loadedFrom).filename(), "epvdevtopvolctrl.dll");
  EXPECT_TRUE(run.bound);
  // The copy served its load and is gone, folder and all.
  EXPECT_TRUE(IsEmptyFolder(privateBase));
  EXPECT_FALSE(fs::exists(program + "/epvdevtopvolctrl.dll"));
}

TEST_F(LibraryLoading, ALibraryPlantedInTheCurrentFolderIsNeverLoaded) {
  const std::string program = dir_.sub("program");
  const std::string current = dir_.sub("cwd");
  const std::string marker = dir_.path() + "/planted-was-loaded";
  fs::copy_file(VZ_PLANTED_LIBRARY, current + "/epvdevtopvolctrl.dll");
  // Beside the program and missing there: neither load looks at the current folder.
  for (bool beside : {true, false}) {
    fs::remove(program + "/epvdevtopvolctrl.dll");
    if (beside) fs::copy_file(VZ_ENDPOINT_LIBRARY, program + "/epvdevtopvolctrl.dll");
    const ProbeRun run = RunProbe(program, current, dir_.sub("private"), marker);
    EXPECT_FALSE(run.loadedFrom.empty()) << "beside " << beside;
    EXPECT_NE(run.loadedFrom.rfind(current, 0), 0u) << run.loadedFrom;
    EXPECT_FALSE(fs::exists(marker)) << "beside " << beside;
  }
}

// The private folder the copy is written into is the user's own.
TEST_F(LibraryLoading, PrivateFolderBaseMustExist) {
  const std::string program = dir_.sub("program");
  const ProbeRun run = RunProbe(program, dir_.sub("cwd"), dir_.path() + "/no-such-folder");
  // Falls back to the system's temporary folder, still a folder of its own.
  EXPECT_EQ(run.loadedFrom.rfind("/tmp/vedazaze-library-", 0), 0u) << run.loadedFrom;
  EXPECT_FALSE(fs::exists(fs::path(run.loadedFrom).parent_path()));
}

}  // namespace
}  // namespace vz::test
