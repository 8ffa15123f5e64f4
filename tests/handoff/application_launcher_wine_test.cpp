// The locator and the launcher on the real platform: no package identity, and a real process
// started from the fixture executable beside the test executable.
#include "handoff/application_launcher.h"
#include "handoff/application_locator.h"
#include "handoff/launch_arguments.h"

#include "module/module_state.h"
#include "support/fixture_record.h"
#include "support/hresult_format.h"
#include "support/windows_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring ThisExecutablePath()
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), 32768);
    buffer.resize(length);
    return buffer;
}

std::wstring FixtureExecutablePath()
{
    const std::wstring exe = ThisExecutablePath();
    return exe.substr(0, exe.find_last_of(L'\\')) + L"\\Zanfor PDF Tools.exe";
}

// Handles of this process that refer to the given process or thread. Handle values are small
// multiples of four, so a scan of the low range finds every one.
std::vector<HANDLE> HandlesReferringTo(DWORD processId, DWORD threadId)
{
    std::vector<HANDLE> found;
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        if (GetProcessId(handle) == processId || GetThreadId(handle) == threadId) {
            found.push_back(handle);
        }
    }
    return found;
}

std::wstring CurrentDirectory()
{
    wchar_t directory[MAX_PATH * 4] = {};
    GetCurrentDirectoryW(MAX_PATH * 4, directory);
    return directory;
}

TEST(LocatorOnWindows, WithoutPackageIdentityTheModuleFolderIsUsed)
{
    // The test executable stands in for the module: its handle is the null one.
    ASSERT_EQ(g_moduleHandle, nullptr);
    EXPECT_EQ(GetCurrentPackageFamilyNameString(), L"");
    EXPECT_EQ(GetCurrentPackagePathString(), L"");
    EXPECT_EQ(GetModuleFilePath(), ThisExecutablePath());
    EXPECT_EQ(GetApplicationExecutablePath(), FixtureExecutablePath());
    EXPECT_EQ(GetContextMenuIconLocation(), FixtureExecutablePath() + L",0");
    EXPECT_NE(GetFileAttributesW(FixtureExecutablePath().c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(LocatorOnWindows, TheModuleHandleDecidesTheFolder)
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    wchar_t kernelPath[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(kernel, kernelPath, MAX_PATH), 0u);
    g_moduleHandle = kernel;
    const std::wstring executable = GetApplicationExecutablePath();
    g_moduleHandle = nullptr;
    EXPECT_EQ(executable, GetParentDirectory(kernelPath) + L"\\Zanfor PDF Tools.exe");
}

TEST(LauncherOnWindows, ActivationWithoutPackageIdentityFails)
{
    EXPECT_HR(static_cast<HRESULT>(0x80073D54), ActivatePackagedApplication(L"--tool merge"));
}

TEST(LauncherOnWindows, StartupInformationHasTheSizeOf64BitWindows)
{
    EXPECT_EQ(sizeof(STARTUPINFOW), 104u);
}

TEST(LauncherOnWindows, TheHandleScanFindsHeldHandles)
{
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(),
                                &process, 0, FALSE, DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                                &thread, 0, FALSE, DUPLICATE_SAME_ACCESS));
    const std::vector<HANDLE> found =
        HandlesReferringTo(GetCurrentProcessId(), GetCurrentThreadId());
    CloseHandle(thread);
    CloseHandle(process);
    EXPECT_NE(std::find(found.begin(), found.end(), process), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), thread), found.end());
}

TEST(LauncherOnWindows, StartsTheApplicationWithItsArgumentsAndKeepsNoHandle)
{
    TemporaryFolder folder;
    struct Case
    {
        const char* what;
        std::wstring arguments;
        std::vector<std::wstring> expected; // after the program name
    };
    const std::wstring report = L"C:\\Users\\User\\My Docs\\report.pdf";
    const std::wstring odd = L"D:\\r\u00E9sum\u00E9 \u0444\u0430\u0439\u043B\\say \"hi\"\\";
    const std::wstring request = folder / L"shell-8F3B2A1C-5D6E-4F70-9A8B-C1D2E3F4A5B6.json";
    const Case cases[] = {
        {"the file form",
         BuildFileArguments(L"compress", report),
         {L"--tool", L"compress", L"--file", report}},
        {"an odd path",
         BuildFileArguments(L"sign-watermark", odd),
         {L"--tool", L"sign-watermark", L"--file", odd}},
        {"the request form", BuildShellRequestArguments(request), {L"--shell-request", request}},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring output = folder / (L"received-" + std::to_wstring(++index) + L".bin");
        ASSERT_TRUE(SetEnvironmentVariableW(L"ZPT_FIXTURE_OUTPUT", output.c_str()));
        EXPECT_HR(S_OK, StartApplicationProcess(c.arguments)) << c.what;

        FixtureRecord record;
        ASSERT_TRUE(ReadFixtureRecord(output, record)) << c.what << ": the fixture wrote nothing";
        const std::wstring executable = FixtureExecutablePath();
        EXPECT_EQ(record.commandLine, L"\"" + executable + L"\" " + c.arguments) << c.what;
        std::vector<std::wstring> expected{executable};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(record.arguments, expected) << c.what;
        // Null environment and directory: the application inherits both.
        EXPECT_EQ(record.currentDirectory, CurrentDirectory()) << c.what;
        EXPECT_TRUE(HandlesReferringTo(record.processId, record.threadId).empty()) << c.what;
    }
    SetEnvironmentVariableW(L"ZPT_FIXTURE_OUTPUT", nullptr);
}

TEST(LauncherOnWindows, AMissingExecutableGivesTheRealError)
{
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    g_moduleHandle = kernel;
    const std::wstring executable = GetApplicationExecutablePath();
    const HRESULT hr = StartApplicationProcess(L"--tool merge --file \"C:\\a.pdf\"");
    g_moduleHandle = nullptr;
    ASSERT_EQ(GetFileAttributesW(executable.c_str()), INVALID_FILE_ATTRIBUTES);

    // What Windows itself answers for that executable.
    std::wstring commandLine = L"\"" + executable + L"\"";
    STARTUPINFOW startupInfo{};
    startupInfo.cb = sizeof(startupInfo);
    PROCESS_INFORMATION processInformation{};
    ASSERT_FALSE(CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                nullptr, nullptr, &startupInfo, &processInformation));
    const DWORD error = GetLastError();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_HR(HRESULT_FROM_WIN32(error), hr);
}

} // namespace
