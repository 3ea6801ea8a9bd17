// Dialpanel: the tray program that starts the bridge and keeps the handset's sound
// devices in step. One copy per session; a second start hands a request to the running
// one and exits with exit code 0. Only a start without a station fails: one line on
// standard error and exit code 1.
#include <exception>
#include <stdexcept>

#include "Unit1.h"

int main(int argc, char** argv) {
  using namespace vz::panel;
  ParamStr.assign(argv + 1, argv + argc);
  if (!CheckSingleInstance()) return 0;
  vz::forms::TApplication application;
  try {
    application.Initialize();
    application.SetTitle(kAppTitle);
    application.ShowMainForm = false;
    application.CreateForm(Form1);
    application.Run();
  } catch (const std::exception& e) {
    application.ShowException(e);
  } catch (...) {
    application.ShowException(std::runtime_error(""));
  }
  return 0;
}
