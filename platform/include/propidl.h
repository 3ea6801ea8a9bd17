// Property values (PROPVARIANT) as property stores hand them out.
#pragma once

#include <string.h>

#include "objbase.h"
#include "wintypes.h"

typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef LONG SCODE;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;

// True is all bits set, not 1, so test against VARIANT_FALSE.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BOOL = 11,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_BLOB = 65,
  VT_CLSID = 72,
};

typedef struct tagBLOB {
  ULONG cbSize;
  BYTE* pBlobData;
} BLOB, *LPBLOB;

// vt says which union member is valid; the 8-byte header plus a 16-byte union, sized by BLOB's
// ULONG and pointer on 64 bits, make 24.
typedef struct tagPROPVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    CHAR cVal;
    UCHAR bVal;
    SHORT iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    LONGLONG hVal;
    ULONGLONG uhVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CLSID* puuid;
    LPSTR pszVal;
    LPWSTR pwszVal;
    BLOB blob;
  };
} PROPVARIANT, *LPPROPVARIANT;

#ifdef __cplusplus
static_assert(sizeof(PROPVARIANT) == 24);
typedef const PROPVARIANT& REFPROPVARIANT;

// Zeroing makes vt VT_EMPTY and frees nothing, so a value that owns memory needs PropVariantClear
// first.
inline void PropVariantInit(PROPVARIANT* value) {
  memset(value, 0, sizeof *value);
}

extern "C" {
// Frees what the value owns (strings, blobs, CLSIDs: task memory) and empties it.
HRESULT PropVariantClear(PROPVARIANT* value);
}
#endif
