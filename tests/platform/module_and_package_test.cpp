// The loader's and the package services' answers that the locator relies on, held to Windows:
// this runs against the simulation in the host build and against Windows (or Wine) itself.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring ExecutablePath()
{
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), 32768));
    return buffer;
}

TEST(GetModuleFileNameW, ACutPathIsTerminatedAndAnswersTheBufferLength)
{
    const std::wstring path = ExecutablePath();
    ASSERT_GT(path.size(), 3u);
    const DWORD length = static_cast<DWORD>(path.size());
    for (const DWORD size : {DWORD{1}, DWORD{2}, length - 1, length, length + 1, length + 2}) {
        std::wstring buffer(size + 1, L'#');
        SetLastError(0);
        const DWORD answer = GetModuleFileNameW(nullptr, buffer.data(), size);
        const DWORD error = GetLastError();
        if (size > length) {
            EXPECT_EQ(answer, length) << size;
            EXPECT_EQ(buffer.substr(0, length + 1), path + L'\0') << size;
        } else {
            EXPECT_EQ(answer, size) << size;
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << size;
            // The last character is the terminator since Windows Vista; Windows XP, and Wine,
            // put the path's next character there. Either way the answer says it was cut.
            EXPECT_EQ(buffer.substr(0, size - 1), path.substr(0, size - 1)) << size;
            EXPECT_TRUE(buffer[size - 1] == L'\0' || buffer[size - 1] == path[size - 1]) << size;
        }
        EXPECT_EQ(buffer[size], L'#') << "written past the buffer, size " << size;
    }
}

TEST(GetModuleFileNameW, AZeroLengthBufferGetsNothing)
{
    wchar_t buffer[4] = {L'#', L'#', L'#', L'#'};
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], L'#');
}

TEST(GetCurrentPackagePath, AProcessWithoutPackageIdentityGetsNoPackage)
{
    for (const auto query : {&GetCurrentPackageFamilyName, &GetCurrentPackagePath}) {
        UINT32 length = 0;
        EXPECT_EQ(query(&length, nullptr), APPMODEL_ERROR_NO_PACKAGE);
        EXPECT_EQ(length, 0u);
        wchar_t buffer[64] = {};
        length = 64;
        EXPECT_EQ(query(&length, buffer), APPMODEL_ERROR_NO_PACKAGE);
    }
}

} // namespace
