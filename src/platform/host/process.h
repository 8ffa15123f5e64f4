/*
 * Declares what is needed to find the running module and its package, to start a process and to
 * split a command line.
 */
#pragma once

#include "platform/host/win_types.h"

// Modules, package identity, processes and handles.
using HLOCAL = HANDLE;
using LPBYTE = BYTE*;
using PDWORD = DWORD*;

// Laid out as on 64-bit Windows, where it is 104 bytes.
struct STARTUPINFOW
{
    // Set to sizeof(STARTUPINFOW) before the call. With padding, the pointers start at 8, the
    // DWORDs at 32 and the last four pointers at 72, which gives 104.
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

// After a successful CreateProcessW the caller owns both handles and closes each with CloseHandle.
struct PROCESS_INFORMATION
{
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

#define ERROR_MOD_NOT_FOUND 126L

extern "C" {
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// Returns the error code itself instead of setting the last error; the length goes in and out and
// counts the NUL.
LONG GetCurrentPackageFamilyName(UINT32* packageFamilyNameLength, PWSTR packageFamilyName);
LONG GetCurrentPackagePath(UINT32* pathLength, PWSTR path);
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                    LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                    DWORD dwCreationFlags, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                    LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation);
BOOL CloseHandle(HANDLE hObject);
LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);
HLOCAL LocalFree(HLOCAL hMem);
}
