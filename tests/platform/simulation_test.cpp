// The simulation's own behaviour where tests of the logic rely on it.
#include "platform/com_ptr.h"
#include "support/hresult_format.h"
#include "support/sim_test.h"

namespace {

class Simulation : public SimTest
{};

TEST_F(Simulation, MissingPathsReportWhatWindowsReports)
{
    sim::AddDirectory(L"C:\\Docs");
    EXPECT_EQ(GetFileAttributesW(L"C:\\Docs\\gone.pdf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(L"C:\\Nowhere\\gone.pdf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(L"c:/docs/"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(Simulation, AFaultFailsExactlyTheChosenCall)
{
    sim::AddFile(L"C:\\a.pdf");
    sim::FailCall("GetFileAttributesW", 2, {ERROR_ACCESS_DENIED, E_FAIL});
    EXPECT_NE(GetFileAttributesW(L"C:\\a.pdf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(L"C:\\a.pdf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_NE(GetFileAttributesW(L"C:\\a.pdf"), INVALID_FILE_ATTRIBUTES);

    sim::FailNthCall(4, {0, E_FAIL});
    EXPECT_EQ(GetFileAttributesW(L"C:\\a.pdf"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(sim::CallCount("GetFileAttributesW"), 4u);
}

TEST_F(Simulation, ItemsAnswerSFalseWhenARequestedAttributeIsMissing)
{
    sim::AddFile(L"C:\\a.pdf");
    sim::AddDirectory(L"C:\\Docs");
    const auto file = ComPtr<IShellItem>::Adopt(sim::MakeFileSystemItem(L"C:\\a.pdf"));
    const auto folder = ComPtr<IShellItem>::Adopt(sim::MakeFileSystemItem(L"C:\\Docs"));
    SFGAOF attributes = 0;
    EXPECT_HR(S_FALSE, file->GetAttributes(SFGAO_FILESYSTEM | SFGAO_FOLDER, &attributes));
    EXPECT_EQ(attributes, SFGAO_FILESYSTEM);
    EXPECT_HR(S_OK, folder->GetAttributes(SFGAO_FILESYSTEM | SFGAO_FOLDER, &attributes));
    EXPECT_EQ(attributes, SFGAO_FILESYSTEM | SFGAO_FOLDER);
}

TEST_F(Simulation, TracksReferencesAndShellStrings)
{
    IShellItem* item = sim::MakeFileSystemItem(L"C:\\a.pdf");
    EXPECT_EQ(sim::LiveComObjects(), 1);
    wchar_t* name = nullptr;
    ASSERT_HR(S_OK, item->GetDisplayName(SIGDN_FILESYSPATH, &name));
    EXPECT_EQ(sim::LiveCoTaskMemBlocks(), 1u);
    CoTaskMemFree(name);
    CoTaskMemFree(name);
    EXPECT_EQ(sim::BadCoTaskMemFrees(), 1u);
    item->Release();
    EXPECT_EQ(sim::LiveComObjects(), 0);
    sim::Reset(); // forget the deliberate double free
}

} // namespace
