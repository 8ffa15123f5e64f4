#include "application_override.h"

#include "dll/import_table.h"

#include <vector>

namespace {

decltype(&CreateProcessW) g_createProcess = nullptr;
std::wstring g_command;

BOOL WINAPI CreateOverriddenProcessW(LPCWSTR, LPWSTR commandLine,
                                     LPSECURITY_ATTRIBUTES processAttributes,
                                     LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                     DWORD flags, LPVOID environment, LPCWSTR directory,
                                     LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process)
{
    const std::wstring line =
        OverriddenCommandLine(g_command, commandLine != nullptr ? commandLine : L"");
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    // No application name: Windows takes the program from the command line, as a shell does.
    return g_createProcess(nullptr, buffer.data(), processAttributes, threadAttributes,
                           inheritHandles, flags, environment, directory, startup, process);
}

} // namespace

std::wstring OverriddenCommandLine(const std::wstring& command, const std::wstring& original)
{
    std::size_t end = 0;
    if (!original.empty() && original[0] == L'"') {
        const std::size_t closing = original.find(L'"', 1);
        end = closing == std::wstring::npos ? original.size() : closing + 1;
    } else {
        end = original.find_first_of(L" \t");
        end = end == std::wstring::npos ? original.size() : end;
    }
    return command + original.substr(end);
}

bool StartApplicationAs(HMODULE dll, const std::wstring& command)
{
    g_command = command;
    void* original = nullptr;
    if (!RedirectImport(dll, "CreateProcessW", reinterpret_cast<void*>(&CreateOverriddenProcessW),
                        &original)) {
        return false;
    }
    g_createProcess = reinterpret_cast<decltype(&CreateProcessW)>(original);
    return true;
}
