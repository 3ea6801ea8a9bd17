// Not a Windows header: what the stand-in adds for the programs that run on it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A person's pick of item wParam in a list box or a drop-down combo box, as a click in
// its list gives it: the control selects the item and tells its parent (CBN_SELCHANGE,
// LBN_SELCHANGE) when the selection changed. Displays send it for a choice made on screen.
#define VZ_LIST_CHOOSE 0x01EE

// Why the calling thread could not reach the station after a call failed with
// ERROR_NOT_READY, as one line of text ("" when it never failed). A program that cannot
// start without a station says this in its own error line.
const char* VzStationError(void);

#ifdef __cplusplus
}
#endif
