// vzctl's way to the station: the connection, requests that fail with a readable line,
// and Windows error codes in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"
#include "client/thread_queue.h"
#include "windows.h"

namespace vzctl {

// The calling thread's connection; fails with "no station runs in DIR" or why it
// refused.
vz::client::ThreadQueue& station();

// "invalid parameter (error 87)"; the bare number for codes without words here.
std::string error_words(uint32_t code);

// Makes a request; a refusal fails with "WHAT: error words".
template <typename Req>
typename Req::Reply ask(const Req& req, const std::string& what) {
  typename Req::Reply rep;
  if (uint32_t err = station().call(req, rep)) throw Failure{what + ": " + error_words(err)};
  return rep;
}

// Every window: each top-level window followed by its descendants.
std::vector<vz::proto::WindowRecord> all_windows();

// A window handle given on the command line that must name a live window.
HWND live_window(uint32_t handle);

// How long a command waits for a window's answer unless told (busctl's default): long
// enough for any answer, short enough that a stopped receiver cannot hold a script.
inline constexpr uint32_t kDefaultSendTimeoutMs = 25000;
// Sends and waits for the answer, at most timeout_ms (0: as long as it takes), giving
// up at once on a hung receiver; fails saying why no answer came.
LRESULT send_and_wait(HWND hwnd, UINT msg, WPARAM w, LPARAM l, uint32_t timeout_ms);

}  // namespace vzctl
