#pragma once

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

// Package identity queries (appmodel.h). kernel32 exports them since Windows 8; the mingw-w64
// headers do not declare them.
extern "C" {
WINBASEAPI LONG WINAPI GetCurrentPackageFamilyName(UINT32* packageFamilyNameLength,
                                                   PWSTR packageFamilyName);
WINBASEAPI LONG WINAPI GetCurrentPackagePath(UINT32* pathLength, PWSTR path);
}
