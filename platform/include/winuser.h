// Windows, messages, timers and properties.
#pragma once

#include "wintypes.h"

// Every message for a window of the class passes through this procedure; what it returns is the
// result SendMessageA gives the sender.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Enumeration goes on while the callback returns TRUE and stops at the first FALSE; lParam passes
// through to each call.
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
// Called for WM_TIMER when SetTimer was given a procedure; the last argument is a tick count like
// GetTickCount's.
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// A message sent or posted to this value goes to every top-level window.
#define HWND_BROADCAST ((HWND)(UINT_PTR)0xffff)
// As the parent in CreateWindowExA, makes a message-only window that is never shown and that
// enumeration of top-level windows skips.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
#define HWND_DESKTOP ((HWND)0)

// time and pt record when and where the message was queued; GetMessageTime reads the former.
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA, *LPWNDCLASSA;

// cbSize holds sizeof(WNDCLASSEXA); hIconSm is its only field beyond WNDCLASSA.
typedef struct tagWNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXA, *LPWNDCLASSEXA;

// Reaches WM_NCCREATE and WM_CREATE through lParam; lpCreateParams carries the param given to
// CreateWindowExA.
typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  // The order is cy, cx, y, x, the reverse of CreateWindowExA's arguments, so copying fields by
  // position swaps them.
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;

// cbData bytes at lpData, with dwData a number of the sender's choosing; WM_COPYDATA passes it in
// lParam, valid only while the send lasts.
typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

// Window messages
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// GetMessageA returns zero when it takes this message; PostQuitMessage posts it.
#define WM_QUIT 0x0012
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
// Sent before WM_CREATE, as WM_NCDESTROY comes after WM_DESTROY, so the pair brackets a window's
// life.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
// Reaches a dialog procedure once the dialog's controls exist and before it is shown.
#define WM_INITDIALOG 0x0110
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
// Mouse messages' wParam: the buttons and keys held.
#define MK_LBUTTON 0x0001
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONUP 0x0208
#define WM_POWERBROADCAST 0x0218
#define WM_DEVICECHANGE 0x0219
#define WM_WTSSESSION_CHANGE 0x02B1
// Numbers from WM_USER up to 0x7FFF belong to a window class and from WM_APP up to 0xBFFF to the
// program; RegisterWindowMessageA hands out numbers from 0xC000.
#define WM_USER 0x0400
#define WM_APP 0x8000

// SendMessageTimeout flags
#define SMTO_NORMAL 0x0000
// The SMTO_ bits are ORed into SendMessageTimeoutA's flags; SMTO_NORMAL is zero.
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008

// PeekMessage flags
#define PM_NOREMOVE 0x0000
// Without PM_REMOVE (PM_NOREMOVE is zero), PeekMessageA leaves the message in the queue.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// InSendMessageEx results
#define ISMEX_NOSEND 0x00000000
// InSendMessageEx gives ISMEX_NOSEND, zero, when the message being handled was not sent from
// another thread.
#define ISMEX_SEND 0x00000001

// Window styles
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// These share bits with WS_GROUP and WS_TABSTOP: 0x00020000 and 0x00010000 mean the minimize and
// maximize boxes on a captioned top-level window, and group and tab stop on a control.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
// Works out to 0x00CF0000: caption 0x00C00000, system menu 0x00080000, thick frame 0x00040000 and
// the two boxes 0x00030000.
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_CONTROLPARENT 0x00010000L

// INT_MIN as an int; given as x or width, it lets the system choose the position or size.
#define CW_USEDEFAULT ((int)0x80000000)

// Get/SetWindowLong indexes
#define GWL_WNDPROC (-4)
// Negative indexes leave zero and up to the window's cbWndExtra bytes.
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC GWL_WNDPROC
#define GWLP_USERDATA GWL_USERDATA
#define GWLP_ID GWL_ID
#define GWLP_HWNDPARENT GWL_HWNDPARENT

// ShowWindow commands
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
// Shows the window as STARTUPINFOA's wShowWindow asked when the process was started.
#define SW_SHOWDEFAULT 10

// GetWindow relations
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

// GA_PARENT gives the parent, GA_ROOT the top-level window reached by following parents, and
// GA_ROOTOWNER follows owners as well.
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// WM_ENDSESSION / WM_QUERYENDSESSION lParam
#define ENDSESSION_LOGOFF 0x80000000

// Desktop access
#define DESKTOP_READOBJECTS 0x0001L
// Access bits ORed into CreateDesktopA and OpenDesktopA; DESKTOP_READOBJECTS through
// DESKTOP_SWITCHDESKTOP together make 0x01FF.
#define DESKTOP_CREATEWINDOW 0x0002L
#define DESKTOP_CREATEMENU 0x0004L
#define DESKTOP_HOOKCONTROL 0x0008L
#define DESKTOP_JOURNALRECORD 0x0010L
#define DESKTOP_JOURNALPLAYBACK 0x0020L
#define DESKTOP_ENUMERATE 0x0040L
#define DESKTOP_WRITEOBJECTS 0x0080L
#define DESKTOP_SWITCHDESKTOP 0x0100L
#define GENERIC_ALL 0x10000000L

// Popup menu items and how TrackPopupMenu tracks them.
#define MF_STRING 0x00000000
// MF_STRING, MF_ENABLED, MF_UNCHECKED and MF_BYCOMMAND are zero, so ORing them changes nothing and
// a test such as (state & MF_ENABLED) is always false; states are told apart by testing MF_GRAYED
// or MF_CHECKED.
#define MF_ENABLED 0x00000000
#define MF_UNCHECKED 0x00000000
#define MF_BYCOMMAND 0x00000000
#define MF_GRAYED 0x00000001
#define MF_DISABLED 0x00000002
#define MF_CHECKED 0x00000008
#define MF_POPUP 0x00000010
#define MF_BYPOSITION 0x00000400
#define MF_SEPARATOR 0x00000800

// TPM_LEFTBUTTON and TPM_LEFTALIGN are zero, the defaults.
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100

#ifndef ERROR_INVALID_MENU_HANDLE
// Guarded so that an earlier definition of the same name, as from winerror.h, stays in force
// without a redefinition.
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#ifndef ERROR_POPUP_ALREADY_ACTIVE
#define ERROR_POPUP_ALREADY_ACTIVE 1446L
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Classes and windows
ATOM RegisterClassA(const WNDCLASSA* wc);
// Returns zero on failure, otherwise the atom that names the class.
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc);
// param reaches the new window as lpCreateParams; with WS_CHILD, menu carries the control's id
// instead of a menu handle.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Passes an exStyle of 0.
#define CreateWindowA(c, n, s, x, y, w, h, p, m, i, a) \
  CreateWindowExA(0, c, n, s, x, y, w, h, p, m, i, a)
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetDesktopWindow(void);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL EnumDesktopWindows(HDESK desktop, WNDENUMPROC proc, LPARAM lParam);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
int GetClassNameA(HWND hwnd, LPSTR className, int maxCount);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
// Returns the id of the thread that created the window and, when processId is not null, stores the
// process id there.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
// Copies at most maxCount - 1 characters and a null, and returns the number copied.
int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount);
int GetWindowTextLengthA(HWND hwnd);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// Window longs are pointer-sized here, so GWL_WNDPROC holds a whole procedure address.
LONG_PTR GetWindowLongA(HWND hwnd, int index);
// Returns the previous value; for GWL_WNDPROC that is the old procedure, which a replacement hands
// the messages it leaves to through CallWindowProcA.
LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HWND GetForegroundWindow(void);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow(void);
HWND SetActiveWindow(HWND hwnd);
HWND GetFocus(void);
HWND SetFocus(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL AttachThreadInput(DWORD attachFrom, DWORD attachTo, BOOL attach);
// The station has no pointer device: the cursor is where SetCursorPos last put it in
// this process, (0, 0) at first.
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);

// Properties
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
// Null when no property of that name is set; RemovePropA also returns the stored data, whose
// freeing is left to the caller.
HANDLE GetPropA(HWND hwnd, LPCSTR name);
HANDLE RemovePropA(HWND hwnd, LPCSTR name);

// Messages
UINT RegisterWindowMessageA(LPCSTR name);
// Returns only after the target window's procedure has handled the message, even when that window
// belongs to another thread.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A nonzero return means the send completed, with the procedure's result in *result; zero means a
// time-out or a failure.
LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, PDWORD_PTR result);
// Queues the message and returns at once, so lParam must not point to memory that ends before the
// receiver reads it.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The same post: a message that carries no text is the same in both character sets.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Lets the procedure handling a message sent from another thread release the sender with result
// before it finishes.
BOOL ReplyMessage(LRESULT result);
BOOL InSendMessage(void);
DWORD InSendMessageEx(LPVOID reserved);
// Returns zero on WM_QUIT and -1 on failure, so a loop written as while (GetMessageA(...)) keeps
// going after a failure; a loop that stops on both tests for a result above zero.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL WaitMessage(void);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Posts WM_QUIT to the calling thread's queue with exitCode as its wParam.
void PostQuitMessage(int exitCode);
DWORD GetQueueStatus(UINT flags);
LONG GetMessageTime(void);

// Timers
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// A timer is named by the pair (hwnd, id); SetTimer with a pair already in use resets that timer,
// and with a null hwnd it chooses the id it returns.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Desktops
HDESK CreateDesktopA(LPCSTR name, LPCSTR device, void* devmode, DWORD flags, DWORD access,
                     LPSECURITY_ATTRIBUTES sa);
HDESK OpenDesktopA(LPCSTR name, DWORD flags, BOOL inherit, DWORD access);
BOOL SetThreadDesktop(HDESK desktop);
HDESK GetThreadDesktop(DWORD threadId);
BOOL CloseDesktop(HDESK desktop);

// Popup menus: TrackPopupMenu shows one until an item is picked or it is dismissed.
// While open, a menu is a window of class "#32768" whose items any process can list
// and pick through the station (vzctl menu).
HMENU CreatePopupMenu(void);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// With MF_POPUP, id carries the submenu's HMENU; with MF_SEPARATOR, text is not used.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
int GetMenuItemCount(HMENU menu);
// Returns (UINT)-1 for a submenu or a position past the end.
UINT GetMenuItemID(HMENU menu, int position);
// The previous state (MF_CHECKED or MF_UNCHECKED, MF_ENABLED or MF_GRAYED), -1 when the
// item does not exist.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// item is a command id unless MF_BYPOSITION is ORed into the flags, and then a zero-based
// position; CheckMenuItem reads item the same way.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// Waits until an item is picked or the menu is dismissed. Without TPM_RETURNCMD a pick
// posts WM_COMMAND (the item's id, lParam 0) to owner and the result is TRUE; with it,
// the result is the id picked, 0 for none. TPM_NONOTIFY posts nothing.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* rect);
// Dismisses the calling thread's open menu.
BOOL EndMenu(void);

#ifdef __cplusplus
}
#endif

// Device-change registrations: WM_DEVICECHANGE notices for a device interface class
// or for one open device handle (records in dbt.h).
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_SERVICE_HANDLE 0x00000001
// ORed with a recipient kind, registers for every device interface class at once, so the class
// named in the filter does not matter.
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

// WM_POWERBROADCAST events.
#define PBT_APMQUERYSUSPEND 0x0000
// The query events ask before a suspend, PBT_APMSUSPEND reports that it is happening, and the
// resume events follow wake-up, PBT_APMRESUMEAUTOMATIC on each one.
#define PBT_APMQUERYSTANDBY 0x0001
#define PBT_APMSUSPEND 0x0004
#define PBT_APMSTANDBY 0x0005
#define PBT_APMRESUMECRITICAL 0x0006
#define PBT_APMRESUMESUSPEND 0x0007
#define PBT_APMRESUMESTANDBY 0x0008
#define PBT_APMPOWERSTATUSCHANGE 0x000A
#define PBT_APMRESUMEAUTOMATIC 0x0012

#ifdef __cplusplus
extern "C" {
#endif

// recipient is a window when flags hold DEVICE_NOTIFY_WINDOW_HANDLE, which is zero; the handle
// returned is passed to UnregisterDeviceNotification once the notices are no longer wanted.
HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

#ifdef __cplusplus
}
#endif
