// The bridge's form in a fuzz target: a private station of its own (started on first use
// in a fresh folder), the form, and a client and a panel window on the same thread, both
// attached, so sends between them are direct calls and an input costs microseconds.
#pragma once

#include <cstdint>
#include <string>

#include "main.h"

namespace vz::fuzz {

class TBridgeHarness {
 public:
  // The one harness of the process, made on first use.
  static TBridgeHarness& Get();

  vz::bridge::TDialbridgeForm* Form() const { return vz::bridge::DialbridgeForm; }
  HWND Bridge() const { return Form()->Handle(); }
  HWND Client() const { return FClient; }
  HWND Panel() const { return FPanel; }
  HWND Stranger() const { return FStranger; }
  // Whether the client accepts the commands it gets (its WM_COPYDATA result).
  void SetClientAccepts(bool accepts);

  // A WM_COPYDATA block of these bytes from this sender (no NUL is added).
  LRESULT SendBlock(HWND sender, const std::string& bytes);
  // Handles what the form posted to itself (call queries, timers due).
  void Pump();
  // Aborts unless the form's state is one the bridge can be in.
  void CheckState() const;

 private:
  TBridgeHarness();
  HWND FClient = nullptr;
  HWND FPanel = nullptr;
  HWND FStranger = nullptr;
};

}  // namespace vz::fuzz
