// Not a Windows header: what the stand-in adds for the programs that run on it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Why the calling thread could not reach the station after a call failed with
// ERROR_NOT_READY, as one line of text ("" when it never failed). A program that cannot
// start without a station says this in its own error line.
const char* VzStationError(void);

#ifdef __cplusplus
}
#endif
