// Alertable waits: work queued to a thread (APCs, I/O completion routines) runs only
// when that thread waits alertably.
#pragma once

#include <functional>

#include "wintypes.h"

namespace vz::client {

// Queues work for the thread with that id; false when no such thread waits here.
bool queue_apc(DWORD tid, std::function<void()> work);

// Runs the calling thread's queued work; returns how many items ran.
int run_apcs();

}  // namespace vz::client
