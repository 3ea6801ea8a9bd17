// skypesim: a scriptable softphone client speaking the desktop API (see --help).
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "cli_exit.h"
#include "client_model.h"
#include "options.h"
#include "sim_client.h"
#include "station_devices.h"
#include "vedazaze.h"

namespace {

// The machine's devices as the client lists them: the outputs, then the inputs they do
// not already name.
std::vector<std::string> station_devices() {
  auto wave = vz::clientapi::station_wave_devices();
  return vz::skypesim::ClientModel::machine_devices(wave.outputs, wave.inputs);
}

// Reads standard input on its own thread and hands each line to the window thread.
void read_input(HWND window) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!vz::skypesim::SimClient::post_line(window, std::move(line))) return;  // window gone
  }
  vz::skypesim::SimClient::post_end_of_input(window);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vz::skypesim;
  Options options;
  auto parser = make_parser(options);
  try {
    parser->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return vz::cli::exit_for(*parser, e);
  }
  // Read by the platform when it first reaches for the station.
  if (!options.station.empty()) setenv("VEDAZAZE_STATION", options.station.c_str(), 1);

  // Without --device the client follows the machine's devices as they come and go.
  const bool machine_devices = options.devices.empty();
  ClientModel model(machine_devices ? station_devices() : options.devices);
  model.refuses_attach = options.refuse_attach;
  SimClient client(model, options.stay, machine_devices ? DeviceSource(station_devices) : nullptr);
  if (!client.create()) {
    const DWORD error = GetLastError();
    // Without a station there is no window to make.
    if (error == ERROR_NOT_READY)
      std::fprintf(stderr, "skypesim: cannot start: %s (see VEDAZAZE_STATION, or vzctl start)\n",
                   VzStationError());
    else
      std::fprintf(stderr, "skypesim: cannot create the API window (error %u)\n",
                   static_cast<unsigned>(error));
    return 1;
  }
  auto& window = client.window();
  std::printf("skypesim: window 0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(window.hwnd()));
  std::fflush(stdout);

  window.announce();
  std::thread(read_input, window.hwnd()).detach();
  int code = window.run();
  std::fflush(stdout);
  // The input thread may still be blocked reading; end without waiting for it.
  std::_Exit(code);
}
