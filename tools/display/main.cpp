// vz-display: shows the station's visible windows, tray icons and popup menus on the
// desktop it runs on, and gives the programs a person's input. It attaches to the
// station of $VEDAZAZE_STATION like any client and may come and go at any time.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>

#include "display/station_link.h"
#include "display/tray_mirror.h"
#include "display/window_mirror.h"

namespace {

constexpr char kUsage[] =
    "Usage: vz-display [--trace] [--screenshot FILE]\n"
    "Shows the windows, tray icons and popup menus of the station in $VEDAZAZE_STATION\n"
    "on this desktop, and gives the programs what a person does with them.\n"
    "\n"
    "  --trace            print each change shown, one line each\n"
    "  --screenshot FILE  once a window is shown and nothing has changed for half a\n"
    "                     second, write a picture of the window shown last to FILE (PNG)\n"
    "  --help, --version  this text, the version\n";

// An empty screenshot name means none is wanted; it is cleared again once the picture is written.
struct Options {
  bool trace = false;
  std::string screenshot;
};

// 0 to go on, else the exit code.
int parse(int argc, char** argv, Options& o) {
  // --screenshot with no file after it falls through to the unknown-argument error.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trace") {
      o.trace = true;
    } else if (arg == "--screenshot" && i + 1 < argc) {
      o.screenshot = argv[++i];
    } else if (arg == "--help") {
      std::fputs(kUsage, stdout);
      // -1 stands for help or version shown, which main turns into exit code 0.
      return -1;
    } else if (arg == "--version") {
      std::printf("vz-display %s\n", VZ_VERSION);
      return -1;
    } else {
      std::fprintf(stderr, "vz-display: unknown argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Parsed before QApplication exists, so --help and --version need no desktop.
  if (int code = parse(argc, argv, options)) return code < 0 ? 0 : code;

  QApplication app(argc, argv);
  // The process lasts as long as the station, not its windows: with no window shown it must keep
  // waiting for events.
  app.setQuitOnLastWindowClosed(false);
  vz::display::StationLink link;
  vz::display::WindowMirror windows(link, options.trace);
  vz::display::TrayMirror tray(link, options.trace);

  QTimer quiet;  // for the screenshot: restarted by every change
  quiet.setSingleShot(true);
  quiet.setInterval(500);
  QObject::connect(&quiet, &QTimer::timeout, [&] {
    QWidget* shown = windows.last_shown();
    if (!shown) return;
    bool saved = shown->grab().save(QString::fromStdString(options.screenshot), "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n",
                 saved ? "screenshot" : "vz-display: cannot write", options.screenshot.c_str());
    std::fflush(stdout);
    // Written once only: with the name cleared, neither process nor the start below arms the timer
    // again.
    options.screenshot.clear();
  });

  // Runs once per batch: every event goes to the windows, while tray icons and menus are read
  // again from the station once per batch, and only when an event touched them.
  auto process = [&] {
    bool icons = false, menus = false;
    for (const vz::proto::DisplayEvent& e : link.take_events()) {
      windows.on_event(e);
      icons |= e.change == vz::proto::kDisplayTray || e.change == vz::proto::kDisplayDestroyed ||
               e.change == vz::proto::kDisplayResync;
      menus |= e.change == vz::proto::kDisplayMenu || e.change == vz::proto::kDisplayResync;
    }
    if (icons) tray.sync_icons();
    if (menus) tray.sync_menus();
    if (!options.screenshot.empty()) quiet.start();
  };
  std::string err =
      link.attach([&] { QMetaObject::invokeMethod(&app, process, Qt::QueuedConnection); });
  if (!err.empty()) {
    std::fprintf(stderr, "vz-display: %s\n", err.c_str());
    return 1;
  }
  // Made only after attach has succeeded, as fd() gives -1 when there is no queue.
  QSocketNotifier readable(link.fd(), QSocketNotifier::Read);
  QObject::connect(&readable, &QSocketNotifier::activated, [&] {
    if (!link.poll()) {
      std::fprintf(stderr, "vz-display: the station went away\n");
      app.exit(1);
    }
  });
  // Shows what was already open before the display attached, since events tell only of changes
  // after that.
  windows.resync();
  tray.sync_icons();
  tray.sync_menus();
  if (!options.screenshot.empty()) quiet.start();
  std::fprintf(stderr, "vz-display: showing the station\n");
  return app.exec();
}
