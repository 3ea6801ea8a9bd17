// vzctl's way to the station: the connection, requests that fail with a readable line,
// and Windows error codes in words.
#pragma once

#include <cstdint>
#include <string>

#include "cli.h"
#include "client/thread_queue.h"
#include "windows.h"

namespace vzctl {

// The calling thread's connection; fails with "no station runs in DIR".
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

// A window handle given on the command line that must name a live window.
HWND live_window(uint32_t handle);

}  // namespace vzctl
