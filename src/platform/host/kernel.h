/*
 * Declares the attribute bits, comparison results, entry reasons and C-linkage functions of the
 * host build.
 */
#pragma once

#include "platform/host/win_types.h"

/* This has every bit set, so compare for equality before testing single bits: a
   FILE_ATTRIBUTE_DIRECTORY test on it would succeed. */
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400

/* Subtracting 2 gives the usual negative, zero or positive order; 0 means the comparison failed. */
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

extern "C" {
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
DWORD GetFileAttributesW(LPCWSTR lpFileName);
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);
int CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2, int cchCount2,
                         BOOL bIgnoreCase);
}
