// The station's log: one line per event, texts from clients escaped, and a bound on its
// size kept by turning the file over.
#include "station/station_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "protocol/station_dir.h"
#include "support/temp_dir.h"

namespace vz::station {
namespace {

// Reads the whole file into a string through its stream buffer. A file that cannot be opened gives
// an empty text.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns -1 when stat fails, so a missing file can never pass the EXPECT_GT on the older file
// below.
off_t size_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(StationLog, ALineAnEventWithItsTime) {
  test::TempDir dir;
  StationLog log;
  log.open(dir.path());
  log.write("process pid 7 (" + escape_controls("evil\nname\x1b") + ") connected");
  std::string text = read_file(station_log_path(dir.path()));
  // "2026-12-13 07:23:30.123 process ..."
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // The time stamp takes the first 23 characters: a 10-character date, a space and a 12-character
  // time with milliseconds. That puts a '-' at index 4 and the decimal point at index 19.
  EXPECT_EQ(text.substr(23), " process pid 7 (evil\\nname\\x1b) connected\n");
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[19], '.');
  struct stat st {};
  ASSERT_EQ(::stat(station_log_path(dir.path()).c_str(), &st), 0);
  // Only the owner may read or write the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(StationLog, TurnsOverAtItsBoundAndKeepsTheOlderHalf) {
  test::TempDir dir;
  const std::string line(999, 'x');
  {
    StationLog log;
    log.open(dir.path());
    log.write("first");
    // About three times the bound is written. That is enough to turn the file over at least twice,
    // so the turned-over file no longer holds "first".
    for (size_t written = 0; written < 3 * kLogLimitBytes; written += line.size()) log.write(line);
    log.write("last");
  }
  const std::string current = station_log_path(dir.path());
  const std::string older = station_old_log_path(dir.path());
  // Two lines of slack over the bound allow the size to be checked only after a line has gone in,
  // and allow for each line's time stamp.
  EXPECT_LE(size_of(current), static_cast<off_t>(kLogLimitBytes + 2 * line.size()));
  EXPECT_LE(size_of(older), static_cast<off_t>(kLogLimitBytes + 2 * line.size()));
  EXPECT_GT(size_of(older), static_cast<off_t>(kLogLimitBytes / 2));
  std::string text = read_file(current);
  EXPECT_NE(text.rfind(" last\n"), std::string::npos);
  EXPECT_EQ(read_file(older).find(" first\n"), std::string::npos) << "the oldest part is gone";

  // A station started again goes on with the same file.
  StationLog again;
  again.open(dir.path());
  again.write("again");
  // Reopening appends, so everything written before is still the start of the current file.
  EXPECT_EQ(read_file(current).substr(0, text.size()), text);
}

}  // namespace
}  // namespace vz::station
