// Faults a hostile process of the same user plays against others through the station:
// rows of the station's fault table (faults_test.cpp).
#pragma once

#include <string>
#include <vector>

#include "support/station.h"
#include "windows.h"

namespace vz::test {

// Six plain windows of this thread with this title: with 8,000-byte titles their list is a
// reply of about 48 KiB.
std::vector<HWND> six_windows_titled(const std::string& title);

// A process shuts down its end of another thread's queue; everyone else still reaches
// that thread, and its answers still come back.
void a_holder_shuts_down_its_queue_end(PrivateStation& station);
// Station packets and replies forged into a thread's queue by another process change
// nothing: the send it waits on still ends with the real answer.
void forged_station_packets_and_replies(PrivateStation& station);
// Many connections of several processes ask and never read: what waits for them in the
// station stays within the bounds per process and in all, and each drop is logged.
void connections_of_processes_that_never_read(PrivateStation& station);
// Sound devices of the largest accepted shape, as many as are taken: every client can
// still list the whole model.
void a_sound_model_at_its_largest(PrivateStation& station);

}  // namespace vz::test
