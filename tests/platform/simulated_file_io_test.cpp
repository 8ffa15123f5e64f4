// The simulated file I/O behaves as Windows does where the logic's tests rely on it.
#include "support/hresult_format.h"
#include "support/sim_test.h"

#include <string>
#include <vector>

namespace {

class SimulatedFileIo : public SimTest
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(sim::OpenFileHandles(), 0u);
        SimTest::TearDown();
    }
};

HANDLE Open(const std::wstring& path, DWORD disposition, DWORD share = 0)
{
    return CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(SimulatedFileIo, GetTempPathWReportsTheLengthOrTheSizeNeeded)
{
    sim::SetTempPath(L"C:\\T\\"); // 5 code units
    struct Case
    {
        DWORD bufferSize;
        DWORD result;
        std::wstring text;
    } const cases[] = {
        {261, 5, L"C:\\T\\"},
        {6, 5, L"C:\\T\\"},
        {5, 6, L"unchanged"}, // no room for the NUL
        {0, 6, L"unchanged"},
    };
    for (const Case& c : cases) {
        wchar_t buffer[261] = L"unchanged";
        EXPECT_EQ(GetTempPathW(c.bufferSize, buffer), c.result) << c.bufferSize;
        EXPECT_EQ(std::wstring(buffer), c.text) << c.bufferSize;
    }
    sim::SetTempPaths({L"C:\\A\\", L"C:\\Longer\\"});
    wchar_t buffer[261] = {};
    EXPECT_EQ(GetTempPathW(261, buffer), 5u);
    EXPECT_EQ(GetTempPathW(261, buffer), 10u);
    EXPECT_EQ(GetTempPathW(261, buffer), 10u);
}

TEST_F(SimulatedFileIo, SHCreateDirectoryExWMakesMissingParents)
{
    sim::AddFile(L"C:\\file");
    struct Case
    {
        const wchar_t* path;
        int result;
    } const cases[] = {
        {L"C:\\a\\b\\c", ERROR_SUCCESS},          {L"C:\\a\\b\\c", ERROR_ALREADY_EXISTS},
        {L"C:\\a\\b", ERROR_ALREADY_EXISTS},      {L"C:\\file", ERROR_ALREADY_EXISTS},
        {L"C:\\file\\sub", ERROR_PATH_NOT_FOUND}, {L"relative\\dir", ERROR_BAD_PATHNAME},
        {L"C:\\x//y\\", ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.path, nullptr), c.result) << c.path;
    }
    EXPECT_TRUE(sim::IsDirectory(L"C:\\a"));
    EXPECT_TRUE(sim::IsDirectory(L"C:\\a\\b"));
    EXPECT_TRUE(sim::IsDirectory(L"C:\\x\\y"));
    EXPECT_EQ(sim::ListFiles(L"C:\\x"), (std::vector<std::wstring>{L"y"}));
    EXPECT_FALSE(sim::PathExists(L"C:\\file\\sub"));
}

TEST_F(SimulatedFileIo, CreateFileWHonoursDispositionAndSharing)
{
    sim::AddDirectory(L"C:\\d");
    sim::AddFile(L"C:\\d\\old", "old");
    SetLastError(0);
    EXPECT_EQ(Open(L"C:\\d\\old", CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(Open(L"C:\\missing\\new", CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(Open(L"C:\\d", OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    HANDLE file = Open(L"C:\\d\\new", CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(sim::PathAttributes(L"C:\\d\\new"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(Open(L"C:\\d\\new", OPEN_EXISTING, FILE_SHARE_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileW(L"C:\\d\\new"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExW(L"C:\\d\\new", L"C:\\d\\renamed", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(sim::OpenFileHandles(), 1u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(CloseHandle(file)) << "closed already";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(sim::BadCloseHandles(), 1u);
    EXPECT_TRUE(DeleteFileW(L"C:\\d\\new"));
    EXPECT_FALSE(sim::PathExists(L"C:\\d\\new"));
    sim::Reset(); // forget the deliberate double close
}

TEST_F(SimulatedFileIo, WriteFileWritesAtTheHandlesPositionWithinItsLimit)
{
    sim::AddDirectory(L"C:\\d");
    sim::LimitWrites({2, 0});
    HANDLE file = Open(L"C:\\d\\f", CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 99;
    EXPECT_TRUE(WriteFile(file, "abcd", 4, &written, nullptr));
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(WriteFile(file, "cd", 2, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(WriteFile(file, "cd", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
    EXPECT_EQ(sim::FileBytes(L"C:\\d\\f"), "abcd");
    EXPECT_EQ(sim::WriteRequests(), (std::vector<DWORD>{4, 2, 2}));

    EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FlushFileBuffers(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SimulatedFileIo, MoveFileExWReplacesOnlyWhenAsked)
{
    sim::AddDirectory(L"C:\\d");
    sim::AddFile(L"C:\\d\\a", "a", FILE_ATTRIBUTE_TEMPORARY);
    sim::AddFile(L"C:\\d\\b", "b");
    EXPECT_FALSE(MoveFileExW(L"C:\\d\\a", L"C:\\d\\b", MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(sim::FileBytes(L"C:\\d\\b"), "b");
    EXPECT_FALSE(MoveFileExW(L"C:\\d\\gone", L"C:\\d\\c", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(MoveFileExW(L"C:\\d\\a", L"C:\\d\\c", MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(sim::FileBytes(L"C:\\d\\c"), "a");
    EXPECT_EQ(sim::PathAttributes(L"C:\\d\\c"), static_cast<DWORD>(FILE_ATTRIBUTE_TEMPORARY));
    EXPECT_TRUE(MoveFileExW(L"C:\\d\\c", L"C:\\d\\b", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(sim::FileBytes(L"C:\\d\\b"), "a");
    EXPECT_EQ(sim::ListFiles(L"C:\\d"), (std::vector<std::wstring>{L"b"}));
}

TEST_F(SimulatedFileIo, CoCreateGuidHandsOutQueuedThenSequenceGuids)
{
    const GUID queued = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    sim::QueueGuids({queued});
    GUID guid{};
    ASSERT_HR(S_OK, CoCreateGuid(&guid));
    EXPECT_TRUE(guid == queued);
    ASSERT_HR(S_OK, CoCreateGuid(&guid));
    EXPECT_TRUE(guid == sim::SequenceGuid(1));
    ASSERT_HR(S_OK, CoCreateGuid(&guid));
    EXPECT_TRUE(guid == sim::SequenceGuid(2));
    EXPECT_FALSE(sim::SequenceGuid(1) == sim::SequenceGuid(2));
    sim::FailCall("CoCreateGuid", 4, {0, E_OUTOFMEMORY});
    EXPECT_HR(E_OUTOFMEMORY, CoCreateGuid(&guid));
}

} // namespace
