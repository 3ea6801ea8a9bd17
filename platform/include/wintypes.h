// Basic Windows types in their 64-bit form.
#pragma once

#include <cstddef>
#include <cstdint>

// Any nonzero value is true, so tests compare against FALSE rather than TRUE.
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t DWORD64;
// LONG and ULONG stay 32 bits in 64-bit builds; a value that must hold a pointer uses a _PTR type,
// which follows intptr_t.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
// Two-byte UTF-16 code units, a type distinct from wchar_t.
typedef char16_t WCHAR;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef UINT_PTR WPARAM;
// WPARAM is unsigned and LPARAM signed; both are pointer-sized.
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef BOOL* LPBOOL;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef DWORD_PTR* PDWORD_PTR;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;

// Each handle kind becomes a pointer to its own incomplete struct, so an HMENU passed where an
// HWND is wanted fails to compile; HMODULE and HCURSOR below are plain aliases and mix freely.
#define VZ_DECLARE_HANDLE(name) \
  struct name##__;              \
  typedef struct name##__* name

VZ_DECLARE_HANDLE(HWND);
VZ_DECLARE_HANDLE(HINSTANCE);
VZ_DECLARE_HANDLE(HMENU);
VZ_DECLARE_HANDLE(HICON);
VZ_DECLARE_HANDLE(HDESK);
VZ_DECLARE_HANDLE(HKEY);
VZ_DECLARE_HANDLE(HBRUSH);
VZ_DECLARE_HANDLE(HDC);
VZ_DECLARE_HANDLE(HWINSTA);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HANDLE HDEVNOTIFY;
typedef HKEY* PHKEY;

#define TRUE 1
#define FALSE 0
#define CALLBACK
#define WINAPI
#define APIENTRY

// All bits set, not null; CreateFileA reports failure with this value, so a null check does not
// catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// LOWORD(0x12345678) is 0x5678 and HIWORD(0x12345678) is 0x1234; HIWORD masks after the shift, so
// bits above 31 of a 64-bit value never reach it.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
// MAKELONG(0x5678, 0x1234) is 0x12345678; the LONG cast makes a high word of 0x8000 or more
// negative.
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// The DWORD step zero-extends: MAKELPARAM(1, 0xFFFF) is 0xFFFF0001, a positive LPARAM in 64 bits,
// not -65535.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;

// 16 bytes: fields of 4, 2, 2 and 8.
typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID, *LPGUID;
typedef const GUID* LPCGUID;
typedef GUID IID;
typedef GUID CLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
#ifdef __cplusplus
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
// Compares field by field, with Data4 compared as raw bytes.
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         __builtin_memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}
// Lets GUIDs, IIDs and CLSIDs be compared with ==.
inline bool operator==(REFGUID a, REFGUID b) {
  return IsEqualGUID(a, b);
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
#endif

// COM results: negative values are failures.
typedef LONG HRESULT;

// nLength holds sizeof(SECURITY_ATTRIBUTES).
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
