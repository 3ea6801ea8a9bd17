#include "station_link.h"

#include <map>

#include "protocol/station_dir.h"
#include "text_out.h"

namespace vzctl {

vz::client::ThreadQueue& station() {
  auto* q = vz::client::ThreadQueue::current();
  if (!q) throw Failure{"no station runs in " + vz::station_dir()};
  return *q;
}

std::string error_words(uint32_t code) {
  static const std::map<uint32_t, const char*> kWords = {
      {ERROR_INVALID_FUNCTION, "not supported"},
      {ERROR_FILE_NOT_FOUND, "not found"},
      {ERROR_ACCESS_DENIED, "access denied"},
      {ERROR_INVALID_HANDLE, "invalid handle"},
      {ERROR_NOT_ENOUGH_MEMORY, "out of room"},
      {ERROR_INVALID_DATA, "invalid data"},
      {ERROR_INVALID_PARAMETER, "invalid parameter"},
      {ERROR_INVALID_NAME, "invalid name"},
      {ERROR_BUSY, "busy"},
      {ERROR_TOO_MANY_POSTS, "too many posts"},
      {ERROR_OPERATION_ABORTED, "aborted"},
      {ERROR_DEVICE_NOT_CONNECTED, "device not connected"},
      {ERROR_NOT_FOUND, "not found"},
      {ERROR_INVALID_WINDOW_HANDLE, "no such window"},
      {ERROR_INVALID_INDEX, "invalid index"},
      {ERROR_TIMEOUT, "timed out"},
      {ERROR_NOT_ENOUGH_QUOTA, "the receiver's queue is full"},
  };
  auto it = kWords.find(code);
  std::string number = "error " + std::to_string(code);
  return it == kWords.end() ? number : std::string(it->second) + " (" + number + ")";
}

HWND live_window(uint32_t handle) {
  station();
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(handle));
  if (!IsWindow(hwnd)) throw Failure{"no window " + hex_number(handle)};
  return hwnd;
}

}  // namespace vzctl
