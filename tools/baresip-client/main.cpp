// baresip-client: the client's desktop API carried to and from baresip (see --help).
#include <pthread.h>
#include <signal.h>
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "baresip_link.h"
#include "baresip_process.h"
#include "cli_exit.h"
#include "options.h"
#include "phone.h"
#include "sip_client.h"
#include "vedazaze.h"

namespace {

using namespace vz::sip;

int fail(const char* what, const std::string& why) {
  std::fprintf(stderr, "baresip-client: %s: %s\n", what, why.c_str());
  return vz::cli::kExitFailed;
}

// The devices baresip should open, for the configuration of a baresip of our own.
AudioDevices audio_of(const Phone& phone, const PhoneSettings& settings) {
  AudioDevices a{phone.route(Device::kAudioOut),
                 phone.route(Device::kAudioIn),
                 phone.route(Device::kRinger),
                 {}};
  for (const DeviceRoutes* routes : {&settings.players, &settings.sources})
    for (const DeviceRoute& r : routes->all()) a.drivers.emplace_back(driver_of(r.device));
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  auto parser = make_parser(options);
  try {
    parser->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return vz::cli::exit_for(*parser, e);
  }
  std::string error;
  auto settings = phone_settings(options, error);
  auto address = settings ? parse_loopback_address(options.connect, error) : std::nullopt;
  if (!settings || !address) {
    std::fprintf(stderr, "baresip-client: %s\n", error.c_str());
    return vz::cli::kExitUsage;
  }
  // Read by the platform when it first reaches for the station.
  if (!options.station.empty()) setenv("VEDAZAZE_STATION", options.station.c_str(), 1);

  // SIGTERM and SIGINT end the message loop; every thread started from here on blocks them.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  std::unique_ptr<BaresipProcess> baresip;
  if (options.start_baresip) {
    BaresipSetup setup;
    setup.program = options.baresip_program;
    setup.home = options.baresip_home.empty() ? default_baresip_home() : options.baresip_home;
    setup.module_dir = options.baresip_modules;
    setup.control = *address;
    setup.extra = options.baresip_config;
    baresip = std::make_unique<BaresipProcess>(setup);
    std::string why, warning;
    if (!baresip->prepare(why, warning)) return fail("cannot start baresip", why);
    if (!warning.empty()) std::fprintf(stderr, "baresip-client: %s\n", warning.c_str());
  }

  Phone phone(*settings);
  auto audio_changed = [&] {
    if (baresip) baresip->set_audio(audio_of(phone, *settings));
  };
  SipClient client(phone, audio_changed);
  if (!client.create()) {
    const DWORD code = GetLastError();
    // Without a station there is no window to make.
    if (code == ERROR_NOT_READY)
      return fail("cannot start",
                  std::string(VzStationError()) + " (see VEDAZAZE_STATION, or vzctl start)");
    return fail("cannot create the API window", "error " + std::to_string(code));
  }
  audio_changed();
  auto& window = client.window();
  std::printf("baresip-client: window 0x%" PRIxPTR "\n",
              reinterpret_cast<uintptr_t>(window.hwnd()));
  std::fflush(stdout);

  BaresipLink::BeforeConnect before;
  if (baresip) {
    before = [&](const std::function<bool()>& stopping) {
      baresip->ensure_running(stopping, [&](const std::string& line) {
        std::fprintf(stderr, "baresip-client: %s\n", line.c_str());
      });
    };
  }
  BaresipLink link(
      *address, [&] { client.wake(); }, before);
  client.set_link(&link);
  link.start();
  std::thread([&client, ending] {
    int signal = 0;
    sigwait(&ending, &signal);
    client.post_quit();
  }).detach();

  window.announce();
  const int code = window.run();
  link.stop();
  if (baresip) baresip->stop();
  std::fflush(stdout);
  // The signal thread may still be waiting; end without waiting for it.
  std::_Exit(code);
}
