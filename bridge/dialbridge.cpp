// Dialbridge: one hidden window that links the handsets, the softphone client and the
// panel. One copy per session; a second start ends at once with exit code 1.
#include <cstdlib>

#include "main.h"

namespace {

// The semaphore stays open for the life of the process; it goes with the process.
void EnsureSingleInstance() {
  CreateSemaphoreA(nullptr, 1, 1, "QXN_PCSKYPE");
  if (GetLastError() == ERROR_ALREADY_EXISTS) std::exit(1);
}

}  // namespace

int main() {
  EnsureSingleInstance();
  vz::forms::TApplication application;
  application.Initialize();
  application.ShowMainForm = false;
  application.CreateForm(vz::bridge::DialbridgeForm);
  application.Run();
  return 0;
}
