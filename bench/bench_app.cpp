// Stands in for the desktop application when the benchmarks start it. Its entry point is the
// first code of the process (no C runtime start-up runs before it): it takes the time there,
// reports it to the harness when the harness asked for it (app_start.h), and exits.
#include "app_start.h"

extern "C" void WINAPI BenchAppStart()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);

    using namespace bench;
    wchar_t name[kAppStartNameLength + 1 + sizeof kAppStartEventSuffix / sizeof(wchar_t)];
    const DWORD length = GetEnvironmentVariableW(kAppStartVariable, name, kAppStartNameLength + 1);
    if (length > 0 && length <= kAppStartNameLength) {
        if (HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name)) {
            if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(AppStartRecord))) {
                auto* record = static_cast<AppStartRecord*>(view);
                record->counter = now.QuadPart;
                record->processId = GetCurrentProcessId();
                record->commandLineLength = static_cast<DWORD>(lstrlenW(GetCommandLineW()));
                UnmapViewOfFile(view);
            }
            CloseHandle(mapping);
        }
        lstrcatW(name, kAppStartEventSuffix);
        if (HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
            SetEvent(event);
            CloseHandle(event);
        }
    }
    ExitProcess(0);
}
