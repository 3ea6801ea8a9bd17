// The client's texts into the client link and the call tracker. The input's first byte
// picks the sender (bits 0-1: the client, the panel, another window, none) and whether
// the client accepts the commands the texts make it send (bit 2); the rest, split at
// line breaks, is one WM_COPYDATA block per line, without a NUL.
#include <cstdint>
#include <string>

#include "bridge_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto& h = vz::fuzz::TBridgeHarness::Get();
  const HWND senders[] = {h.Client(), h.Panel(), h.Stranger(), nullptr};
  const HWND sender = senders[data[0] & 3];
  h.SetClientAccepts((data[0] & 4) == 0);
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t start = 0;
  for (;;) {
    const size_t end = rest.find('\n', start);
    const std::string block = rest.substr(start, end == std::string::npos ? end : end - start);
    if (h.SendBlock(sender, block) != 1) std::abort();  // always answered 1
    h.Pump();
    h.CheckState();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}
