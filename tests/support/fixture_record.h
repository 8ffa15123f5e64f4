// What the fixture application received when a test started it for real (Windows build).
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

// The fixture writes its record to the file that this environment variable names.
inline constexpr wchar_t kFixtureOutputVariable[] = L"ZPT_FIXTURE_OUTPUT";

struct FixtureRecord
{
    DWORD processId = 0;
    DWORD threadId = 0;
    std::wstring currentDirectory;
    std::wstring commandLine;
    std::vector<std::wstring> arguments; // as Windows splits the command line
};

// Waits, within a bound, for the fixture's record to appear at `path` and reads it.
bool ReadFixtureRecord(const std::wstring& path, FixtureRecord& record);
