// The terminal-services session this machine's programs run in.
#include "protocol/protocol.h"
#include "winbase.h"

// Every process of a station runs in one session, the one at the console.
extern "C" DWORD WTSGetActiveConsoleSessionId(void) {
  return vz::proto::kConsoleSession;
}
