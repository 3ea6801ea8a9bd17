/*
 * Tests the registry API end to end. SetUp points VEDAZAZE_STATION at a fresh temporary folder, so
 * each test opens its own registry.db, and TearDown puts the variable back. The single-process
 * tests cover keys, values, buffer sizes, handles, access rights and deletion. The multi-process
 * tests start the helper named by VZ_REGISTRY_WRITER through CreateProcessA and give it the write
 * end of a pipe. Acks then collects the indexes it acknowledges, and finish reaps the child. The
 * last test holds a sqlite write transaction open and checks that a reader in a child process
 * still gets the committed data.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/station.h"
#include "support/temp_dir.h"
#include "windows.h"

namespace {

// Each test gets its own station folder (0700), so its own registry database.
class Registry : public ::testing::Test {
 protected:
  // Asserts that the temporary folder exists and remembers any earlier value of VEDAZAZE_STATION.
  // It then points the variable at this test's folder before any registry call is made.
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    if (const char* s = std::getenv("VEDAZAZE_STATION")) saved_ = s;
    ::setenv("VEDAZAZE_STATION", dir_.c_str(), 1);
  }
  // An empty saved_ is taken to mean the variable was unset, so a variable that was set but empty
  // comes back unset.
  void TearDown() override {
    if (saved_.empty())
      ::unsetenv("VEDAZAZE_STATION");
    else
      ::setenv("VEDAZAZE_STATION", saved_.c_str(), 1);
  }

  // Creates the key, or opens it if it exists, with full access. A failure is only a non-fatal
  // expectation and returns a null key, so the test keeps running. When disposition is given, it
  // receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
  static HKEY create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY key{};
    EXPECT_EQ(
        RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, disposition),
        ERROR_SUCCESS)
        << path;
    return key;
  }
  static void set_dword(HKEY key, const char* name, DWORD v) {
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v),
              ERROR_SUCCESS);
  }
  // The size passed includes the terminating NUL. For "Speakers" (8 characters) that is 9 bytes,
  // which QueryFollowsWindowsSizeRules expects to read back.
  static void set_text(HKEY key, const char* name, const std::string& text) {
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }
  // Returns the query's code, so callers can expect ERROR_FILE_NOT_FOUND. The type is checked only
  // on success, and the buffer size starts at 4 bytes, the size of a DWORD.
  static LONG get_dword(HKEY key, const char* name, DWORD& out) {
    DWORD type = 0, size = sizeof out;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size);
    if (rc == ERROR_SUCCESS) {
      EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    }
    return rc;
  }

  vz::test::TempDir tmp_;
  // Refers into tmp_, which is declared first and so is built before this reference is bound.
  const std::string& dir_ = tmp_.path();
  std::string saved_;
};

// The path and value names match case-insensitively. The disposition tells creation apart from
// reopening, and the database file appears in the station folder.
TEST_F(Registry, RingToneSettingAsTheBridgeKeepsIt) {
  DWORD disposition = 0;
  HKEY key = create(HKEY_CURRENT_USER, "\\Software\\VEDEVI\\VID_IDORA_R58", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  DWORD tone = 0;
  EXPECT_EQ(get_dword(key, "RingTone", tone), ERROR_FILE_NOT_FOUND);
  set_dword(key, "RingTone", 128);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // Another spelling of the same path and names.
  key = create(HKEY_CURRENT_USER, "software\\vedevi\\vid_idora_r58", &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(get_dword(key, "RINGTONE", tone), ERROR_SUCCESS);
  EXPECT_EQ(tone, 128u);
  RegCloseKey(key);
  ASSERT_TRUE(std::filesystem::exists(dir_ + "/registry.db"));
}

// The same path made under HKCU is absent under HKLM, and a key made under HKLM is not visible
// from HKCU.
TEST_F(Registry, RootsAreSeparate) {
  HKEY user = create(HKEY_CURRENT_USER, "SoftWare\\Microsoft\\Multimedia\\Sound Mapper");
  set_text(user, "Playback", "USB Audio Device");
  HKEY machine{};
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SoftWare\\Microsoft\\Multimedia\\Sound Mapper", 0,
                          KEY_READ, &machine),
            ERROR_FILE_NOT_FOUND);
  machine =
      create(HKEY_LOCAL_MACHINE,
             "SYSTEM\\CurrentControlSet\\Control\\MediaResources\\SetupPreferredAudioDevices");
  set_dword(machine, "SetupPreferredAudioDevicesCount", 3);
  HKEY again{};
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SYSTEM", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
  RegCloseKey(user);
  RegCloseKey(machine);
}

// A query with null data reports the size needed. A 4-byte buffer gets ERROR_MORE_DATA and still
// learns that 9 bytes are needed, and a 32-byte buffer gets the text with size 9.
TEST_F(Registry, QueryFollowsWindowsSizeRules) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Sizes");
  set_text(key, "Playback", "Speakers");  // 9 bytes with the NUL
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Playback", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 9u);
  char small[4];
  size = sizeof small;
  EXPECT_EQ(
      RegQueryValueExA(key, "Playback", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
      ERROR_MORE_DATA);
  EXPECT_EQ(size, 9u);
  char buf[32];
  size = sizeof buf;
  EXPECT_EQ(
      RegQueryValueExA(key, "Playback", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(size, 9u);
  EXPECT_STREQ(buf, "Speakers");
  // Stored without its NUL: given one when the buffer has room.
  EXPECT_EQ(RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3),
            ERROR_SUCCESS);
  // The buffer is filled with 'x' first, so EXPECT_STREQ shows that a NUL was written after "abc".
  // The size returned stays 3, the stored length.
  std::memset(buf, 'x', sizeof buf);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(key, "bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_STREQ(buf, "abc");
  // A data buffer with no size pointer is refused rather than read into.
  EXPECT_EQ(
      RegQueryValueExA(key, "Playback", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
      ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

// Writing "count" replaces the value named "Count" and changes its type, but enumeration keeps the
// first spelling. Both nullptr and "" name the unnamed value.
TEST_F(Registry, ValuesChangeAndGo) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Values");
  set_dword(key, "Count", 1);
  set_text(key, "count", "now text");  // the same value, new type
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "COUNT", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  const BYTE blob[] = {0, 1, 2, 0xFF};
  EXPECT_EQ(RegSetValueExA(key, nullptr, 0, REG_BINARY, blob, sizeof blob),
            ERROR_SUCCESS);  // the unnamed value
  BYTE back[8];
  DWORD size = sizeof back;
  EXPECT_EQ(RegQueryValueExA(key, "", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(std::vector<BYTE>(back, back + size), std::vector<BYTE>(blob, blob + sizeof blob));

  char name[64];
  DWORD name_size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "Count");  // first spelling kept
  name_size = sizeof name;
  // Only two values exist, Count and the unnamed one, so index 2 is past the end.
  EXPECT_EQ(RegEnumValueA(key, 2, name, &name_size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  EXPECT_EQ(RegDeleteValueA(key, "count"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "count"), ERROR_FILE_NOT_FOUND);
  DWORD v = 0;
  EXPECT_EQ(get_dword(key, "Count", v), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// A closed handle is refused both for writes and for a second close. A KEY_READ handle cannot
// write, and HKEY_USERS is refused as a root.
TEST_F(Registry, BadHandlesAndAccess) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Access");
  RegCloseKey(key);
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  HKEY read_only{};
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Access", 0, KEY_READ, &read_only),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(read_only, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
            ERROR_ACCESS_DENIED);
  RegCloseKey(read_only);
  HKEY other_root{};
  EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "x", 0, KEY_READ, &other_root), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, DeletingKeys) {
  HKEY parent = create(HKEY_CURRENT_USER, "Software\\Del");
  HKEY child = create(parent, "Child");
  set_dword(child, "v", 1);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software"), ERROR_ACCESS_DENIED);  // has subkeys
  EXPECT_EQ(RegDeleteKeyA(parent, "CHILD"), ERROR_SUCCESS);
  DWORD v = 0;
  EXPECT_NE(get_dword(child, "v", v), ERROR_SUCCESS);  // the open handle names a deleted key
  EXPECT_NE(RegSetValueExA(child, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
            ERROR_SUCCESS);
  HKEY gone{};
  EXPECT_EQ(RegOpenKeyExA(parent, "Child", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
  RegCloseKey(child);
  RegCloseKey(parent);
}

// --- several processes ---

struct Writer {
  // Filled in by CreateProcessA; finish closes both of its handles.
  PROCESS_INFORMATION pi{};
  // The read end of the acknowledgement pipe, which stays -1 until start_writer sets it.
  int ack_read = -1;
};

// Passes the name, the count and the number of the pipe's write descriptor on the command line,
// and inherits handles (TRUE). The parent then closes its own copy of the write end. Once the
// child exits no writer remains, so reads reach end-of-file.
Writer start_writer(const std::string& name, long count) {
  Writer w;
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);  // the write end is inherited by the child
  std::string line = std::string("\"") + VZ_REGISTRY_WRITER + "\" " + name + " " +
                     std::to_string(count) + " " + std::to_string(fds[1]);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                             &w.pi));
  ::close(fds[1]);
  w.ack_read = fds[0];
  return w;
}

// The acknowledged indexes of one writer, read from its pipe. A line cut between two
// reads is kept for the next one, so no acknowledgement is lost between calls.
struct Acks {
  int fd;
  std::vector<long> seen;
  std::string pending;

  // Reads until at least `count` indexes are in (any number: until the pipe closes).
  void read_until(long count = -1) {
    char buf[4096];
    ssize_t n;
    // Stops when enough indexes are in, or when read returns 0 (end-of-file) or an error. For
    // example, chunks "3\n4" and then "\n5" push 3, then 4, and leave "5" pending.
    while ((count < 0 || static_cast<long>(seen.size()) < count) &&
           (n = ::read(fd, buf, sizeof buf)) > 0) {
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        seen.push_back(std::stol(pending.substr(0, nl)));
        pending.erase(0, nl + 1);
      }
    }
  }
};

// Reads until end-of-file, which comes only when the child has exited.
std::vector<long> read_acks(int fd) {
  Acks acks{fd, {}, {}};
  acks.read_until();
  return acks.seen;
}

// Waits up to 60 s, then takes the exit code and closes both handles and the pipe. Call it only
// after the acknowledgements are read, because it closes their pipe.
DWORD finish(Writer& w) {
  EXPECT_EQ(WaitForSingleObject(w.pi.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeProcess(w.pi.hProcess, &code);
  CloseHandle(w.pi.hProcess);
  CloseHandle(w.pi.hThread);
  ::close(w.ack_read);
  return code;
}

// The two writers run at the same time with 150 values each. b's acknowledgements wait in its pipe
// while a's are read. Afterwards every a.i and b.i must read back as i.
TEST_F(Registry, TwoWritersAtOnceLoseNothing) {
  constexpr long kCount = 150;
  Writer a = start_writer("a", kCount);
  Writer b = start_writer("b", kCount);
  EXPECT_EQ(read_acks(a.ack_read).size(), static_cast<size_t>(kCount));
  EXPECT_EQ(read_acks(b.ack_read).size(), static_cast<size_t>(kCount));
  EXPECT_EQ(finish(a), 0u);
  EXPECT_EQ(finish(b), 0u);
  HKEY key{};
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VzRegistryTest", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  for (const char* name : {"a", "b"}) {
    for (long i = 0; i < kCount; ++i) {
      DWORD v = 0xFFFFFFFF;
      const std::string value = std::string(name) + "." + std::to_string(i);
      ASSERT_EQ(get_dword(key, value.c_str(), v), ERROR_SUCCESS) << value;
      EXPECT_EQ(v, static_cast<DWORD>(i));
    }
  }
  RegCloseKey(key);
}

// A count of 0 keeps the writer looping until killed. TerminateProcess's code 9 becomes the exit
// code that finish checks, and the second read_until drains the pipe to end-of-file.
TEST_F(Registry, KilledWriterLeavesEveryAcknowledgedValue) {
  // A few synced writes are enough to kill it in the middle of one; on a loaded
  // machine each can take long, so the test asks for no more.
  Writer w = start_writer("k", 0);
  Acks acks{w.ack_read, {}, {}};
  acks.read_until(8);
  ASSERT_GE(acks.seen.size(), 8u);
  ASSERT_TRUE(TerminateProcess(w.pi.hProcess, 9));
  // Whatever it acknowledged before the kill is still in the pipe.
  acks.read_until();
  EXPECT_EQ(finish(w), 9u);
  HKEY key{};
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VzRegistryTest", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  // The writer acknowledges an index only after RegSetValueExA succeeded, so every index seen must
  // be stored.
  for (long i : acks.seen) {
    DWORD v = 0xFFFFFFFF;
    const std::string value = "k." + std::to_string(i);
    ASSERT_EQ(get_dword(key, value.c_str(), v), ERROR_SUCCESS) << value;
    EXPECT_EQ(v, static_cast<DWORD>(i));
  }
  // And the database still takes writes.
  set_dword(key, "after", 1);
  RegCloseKey(key);
}

// BEGIN IMMEDIATE takes the write lock and holds an uncommitted DELETE. The child must still read
// 7 within 4000 ms, and its codes 10 and 11 separate an open failure from a wrong or missing
// value.
TEST_F(Registry, AReaderDoesNotWaitForAnotherProcesssWrite) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\VzRegistryTest");
  set_dword(key, "before", 7);
  RegCloseKey(key);
  // Another process's write transaction, left open.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/registry.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM vals;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // A fresh process (its first call sets up its own connection) reads what was
  // committed, at once.
  vz::test::Child reader([] {
    HKEY k{};
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VzRegistryTest", 0, KEY_READ, &k) !=
        ERROR_SUCCESS)
      return 10;
    DWORD v = 0;
    return get_dword(k, "before", v) == ERROR_SUCCESS && v == 7 ? 0 : 11;
  });
  EXPECT_EQ(reader.wait(4000), 0);
  // Rolling back discards the DELETE and releases the write lock before the database is closed.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace
