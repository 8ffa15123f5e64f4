// Process starts: what CreateProcessW was given, and the handles it handed out.
#include "platform/sim/sim_state.h"

namespace sim {
namespace {

std::vector<ProcessStart> g_processStarts;
// Not touched by ResetProcesses, so IDs are not reused from one test to the next. Each start uses
// two: 1000 for the first process and 1004 for its thread, then 1008 and 1012.
DWORD g_nextProcessId = 1000;

// Looks at each field except cb, which CreateProcessW records separately as the size.
bool StartupInfoOtherwiseZero(const STARTUPINFOW& info)
{
    return info.lpReserved == nullptr && info.lpDesktop == nullptr && info.lpTitle == nullptr &&
           info.dwX == 0 && info.dwY == 0 && info.dwXSize == 0 && info.dwYSize == 0 &&
           info.dwXCountChars == 0 && info.dwYCountChars == 0 && info.dwFillAttribute == 0 &&
           info.dwFlags == 0 && info.wShowWindow == 0 && info.cbReserved2 == 0 &&
           info.lpReserved2 == nullptr && info.hStdInput == nullptr && info.hStdOutput == nullptr &&
           info.hStdError == nullptr;
}

// Keeps a null pointer apart from an empty string, and copies the text so that the record outlives
// the caller's buffer.
std::optional<std::wstring> OptionalText(const wchar_t* text)
{
    return text != nullptr ? std::optional<std::wstring>(text) : std::nullopt;
}

// ERROR_SUCCESS when the application can be started.
DWORD CheckApplication(const ProcessStart& start)
{
    std::wstring application;
    // A given application name wins, and the command line is then not consulted, even if the name
    // is empty or missing on disk.
    if (start.applicationName) {
        application = *start.applicationName;
    } else if (start.commandLine && !start.commandLine->empty()) {
        application = SplitCommandLine(start.commandLine->c_str()).front();
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (!PathExists(application)) {
        return MissingPathError(PathKey(application));
    }
    // A directory exists but cannot be run, so it gets a different error from a missing path.
    return IsDirectory(application) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

} // namespace

void ResetProcesses()
{
    g_processStarts.clear();
}

std::vector<ProcessStart> ProcessStarts()
{
    std::lock_guard lock(StateMutex());
    return g_processStarts;
}

} // namespace sim

extern "C" BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                               LPSECURITY_ATTRIBUTES lpProcessAttributes,
                               LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                               DWORD dwCreationFlags, LPVOID lpEnvironment,
                               LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                               LPPROCESS_INFORMATION lpProcessInformation)
{
    const sim::SimulatedCallScope simulatedCall;
    // Kept rather than acted on at once, so that a call chosen to fail still has its arguments
    // recorded.
    const auto failure = sim::EnterCall("CreateProcessW");
    std::lock_guard lock(sim::StateMutex());
    sim::ProcessStart start;
    start.applicationName = sim::OptionalText(lpApplicationName);
    start.commandLine = sim::OptionalText(lpCommandLine);
    start.hasProcessAttributes = lpProcessAttributes != nullptr;
    start.hasThreadAttributes = lpThreadAttributes != nullptr;
    start.inheritHandles = bInheritHandles;
    start.creationFlags = dwCreationFlags;
    start.hasEnvironment = lpEnvironment != nullptr;
    start.currentDirectory = sim::OptionalText(lpCurrentDirectory);
    if (lpStartupInfo != nullptr) {
        start.startupInfoSize = lpStartupInfo->cb;
        start.startupInfoOtherwiseZero = sim::StartupInfoOtherwiseZero(*lpStartupInfo);
    }
    if (lpProcessInformation != nullptr) {
        const PROCESS_INFORMATION& info = *lpProcessInformation;
        start.processInformationZero = info.hProcess == nullptr && info.hThread == nullptr &&
                                       info.dwProcessId == 0 && info.dwThreadId == 0;
    }
    if (lpCommandLine != nullptr) {
        // Windows may write into the command line, so a read-only one faults here too.
        volatile wchar_t* writable = lpCommandLine;
        // Writes the same value back, so the text stays as it was; volatile stops the compiler
        // from dropping the store.
        writable[0] = writable[0];
    }

    DWORD error = ERROR_SUCCESS;
    // The chosen failure comes first, then the null checks, and only then the application lookup,
    // so one call reports one error in a fixed order.
    if (failure) {
        error = failure->lastError;
    } else if (lpStartupInfo == nullptr || lpProcessInformation == nullptr) {
        error = ERROR_INVALID_PARAMETER;
    } else {
        error = sim::CheckApplication(start);
    }
    // The failure is tested on its own because its error could be ERROR_SUCCESS, and the call must
    // fail even then.
    if (failure || error != ERROR_SUCCESS) {
        sim::g_processStarts.push_back(std::move(start));
        SetLastError(error);
        return FALSE;
    }

    start.started = true;
    // OpenHandle locks StateMutex again while this function holds it, so that mutex has to be
    // recursive. The caller now owns both handles and closes each with CloseHandle.
    start.process = sim::OpenHandle(sim::HandleKind::Process);
    start.thread = sim::OpenHandle(sim::HandleKind::Thread);
    lpProcessInformation->hProcess = start.process;
    lpProcessInformation->hThread = start.thread;
    lpProcessInformation->dwProcessId = sim::g_nextProcessId;
    lpProcessInformation->dwThreadId = sim::g_nextProcessId + 4;
    sim::g_nextProcessId += 8;
    // Moved from only now, after the handles have been copied out to the caller.
    sim::g_processStarts.push_back(std::move(start));
    return TRUE;
}
