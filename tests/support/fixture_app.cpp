// Stands in for the desktop application in the tests that start it for real. It writes what it
// received into the file that ZPT_FIXTURE_OUTPUT names, as UTF-16 fields each ended by a NUL:
// its process id, its thread id, its current directory, its command line, then each argument of
// that command line as Windows splits it. The file appears whole: it is written under another
// name and then renamed.
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

bool WriteAll(const std::wstring& path, const std::wstring& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const auto size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

} // namespace

int main()
{
    wchar_t output[MAX_PATH * 4] = {};
    const DWORD length = GetEnvironmentVariableW(L"ZPT_FIXTURE_OUTPUT", output, MAX_PATH * 4);
    if (length == 0 || length >= MAX_PATH * 4) {
        return 2;
    }
    wchar_t directory[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, directory);

    const wchar_t* commandLine = GetCommandLineW();
    std::wstring record;
    record += std::to_wstring(GetCurrentProcessId()) + L'\0';
    record += std::to_wstring(GetCurrentThreadId()) + L'\0';
    record += std::wstring(directory) + L'\0';
    record += std::wstring(commandLine) + L'\0';
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr) {
        return 3;
    }
    for (int i = 0; i < count; ++i) {
        record += std::wstring(arguments[i]) + L'\0';
    }
    LocalFree(arguments);

    const std::wstring finalPath = output;
    const std::wstring partPath = finalPath + L".part";
    if (!WriteAll(partPath, record) ||
        !MoveFileExW(partPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return 4;
    }
    return 0;
}
