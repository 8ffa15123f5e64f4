// How the application that the benchmarks start tells the harness when it began to run: at its
// first instruction it reads QueryPerformanceCounter, writes that count into a shared record and
// sets an event. The harness names both through an environment variable, which the started
// process inherits, as Explorer's children inherit Explorer's environment.
#pragma once

#include <windows.h>

namespace bench {

// Holds the record's name; the event's name is that name followed by kAppStartEventSuffix.
inline constexpr wchar_t kAppStartVariable[] = L"ZPT_BENCH_APP_START";
inline constexpr wchar_t kAppStartEventSuffix[] = L"-started";
// The longest record name, without its terminating NUL.
inline constexpr DWORD kAppStartNameLength = 63;

struct AppStartRecord
{
    LONGLONG counter;        // QueryPerformanceCounter at the application's first instruction
    DWORD processId;         // so that the harness can wait for the application to end
    DWORD commandLineLength; // of GetCommandLineW, in code units
};

} // namespace bench
