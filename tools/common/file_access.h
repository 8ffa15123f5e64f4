// The files that the tools write and read: the stand-in application's reports, the self-test's
// and the Shell menu test's fixtures, and the receiver's report as it grows.
#pragma once

#include "platform/platform.h"

#include <string>

// Writes all of `bytes` to the file at `path`, opened with `access`, `share` and `creation`.
bool WriteToFile(const std::wstring& path, const std::string& bytes, DWORD access, DWORD share,
                 DWORD creation);

// Makes or replaces the file with `bytes`.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);

// Makes the folder and those above it; true also when it exists.
bool MakeFolder(const std::wstring& path);

bool Exists(const std::wstring& path);

// 0 for a file that does not exist.
LONGLONG FileSize(const std::wstring& path);

// What was appended to the file from `offset` on; empty while it does not exist.
std::string ReadFrom(const std::wstring& path, LONGLONG offset);

// The full path in its long form, or only the full path where the long form cannot be had.
std::wstring FullLongPath(const std::wstring& path);

// The user's temporary folder, with its closing backslash; empty when unknown.
std::wstring TempFolder();

// This program's own executable.
std::wstring ProgramPath();
