// vzctl reg against a station of its own: reading creates nothing, writing makes a
// database only its user can read, texts cross the machine's code page both ways.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/command.h"

namespace vz::test {
namespace {

class RegistryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's and creates a unique folder; the station folder inside it is only
    // named, not created, so tests can check who creates it.
    char tmpl[] = "/tmp/vz-reg-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dir_ = root_ + "/station";
  }
  void TearDown() override {
    // Stops any station the test started before the tree is removed; the result is ignored because
    // a test may never have started one.
    vzctl("stop");
    std::filesystem::remove_all(root_);
  }
  ToolRun vzctl(const std::string& args) {
    // Every command is aimed at the station in dir_.
    return run_tool("vzctl --station " + dir_ + " " + args);
  }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ + "/" + name); }

  std::string root_, dir_;
};

TEST_F(RegistryCommands, ReadingCreatesNothing) {
  ToolRun none = vzctl("reg get 'HKCU\\Software'");
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "vzctl: no station runs in " + dir_ + "\n");
  // With no station running, a read fails with code 1 and does not create the station folder.
  EXPECT_FALSE(std::filesystem::exists(dir_));

  ASSERT_EQ(vzctl("start").code, 0);
  // Reads of missing keys and the delete of a missing key all fail with error 2, and none of them
  // writes the database.
  for (const char* read : {"reg get 'HKCU\\Software'", "reg get 'HKCU\\Software' Value",
                           "reg keys HKLM", "reg delete 'HKCU\\Software\\X'"}) {
    ToolRun run = vzctl(read);
    EXPECT_EQ(run.code, 1) << read;
    EXPECT_NE(run.err.find(": not found (error 2)"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(exists("registry.db"));

  // The first write is what creates registry.db.
  ASSERT_EQ(vzctl("reg set 'HKCU\\Software\\VEDEVI\\VID_IDORA_R58' RingTone --dword 0x80").code, 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/registry.db").c_str(), &st), 0);
  // Only the owner may read or write the database.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The DWORD written as hex 0x80 reads back in decimal, 128.
  EXPECT_EQ(vzctl("reg get 'HKCU\\Software\\VEDEVI\\VID_IDORA_R58' RingTone").out, "128\n");
}

TEST_F(RegistryCommands, SetGetListAndDelete) {
  ASSERT_EQ(vzctl("start").code, 0);
  const std::string mapper = "'HKCU\\Software\\Microsoft\\Multimedia\\Sound Mapper'";
  struct Step {
    std::string args;
    int code;
    std::string out;  // standard output, or the error line
  };
  // Code 2 marks usage errors such as text outside code page 1252 or deleting a root key, and the
  // refused Record value is later absent; key paths match regardless of case, and a get without a
  // value name lists every value as name, type and data separated by tabs.
  const Step steps[] = {
      {"reg set " + mapper + " Playback --sz 'Lautsprecher (USB-Gerät)'", 0, ""},
      {"reg set " + mapper + " Record --sz '麦克风'", 2,
       "vzctl: --sz: the text has characters that code page 1252 cannot hold\n"},
      {"reg set " + mapper + " SetupPreferredAudioDevicesCount --dword 2", 0, ""},
      {"reg get 'hkcu\\software\\microsoft\\multimedia\\sound mapper'", 0,
       "Playback\tREG_SZ\tLautsprecher (USB-Gerät)\n"
       "SetupPreferredAudioDevicesCount\tREG_DWORD\t2\n"},
      {"reg get " + mapper + " Playback --json", 0,
       "{\n  \"key\": \"HKCU\\\\Software\\\\Microsoft\\\\Multimedia\\\\Sound Mapper\",\n"
       "  \"name\": \"Playback\",\n  \"type\": \"REG_SZ\",\n"
       "  \"data\": \"Lautsprecher (USB-Gerät)\"\n}\n"},
      {"reg keys 'HKCU\\Software\\Microsoft'", 0, "Multimedia\n"},
      {"reg delete " + mapper + " Playback", 0, ""},
      {"reg get " + mapper + " Playback", 1,
       "vzctl: HKCU\\Software\\Microsoft\\Multimedia\\Sound Mapper\\Playback: not found (error "
       "2)\n"},
      {"reg delete 'HKCU\\Software\\Microsoft'", 1,
       "vzctl: HKCU\\Software\\Microsoft has subkeys (delete them too with --recursive)\n"},
      {"reg delete 'HKCU\\Software\\Microsoft' --recursive", 0, ""},
      {"reg keys 'HKCU\\Software'", 0, ""},
      {"reg delete HKCU", 2, "vzctl: KEY: a root key cannot be deleted\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args);
    ToolRun run = vzctl(s.args);
    EXPECT_EQ(run.code, s.code);
    // A successful step is checked on standard output, a failing one on its error line.
    EXPECT_EQ(s.code == 0 ? run.out : run.err, s.out);
  }
}

}  // namespace
}  // namespace vz::test
