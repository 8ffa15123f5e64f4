// The classifier on real Shell items over real files, as Explorer hands them over.
#include "selection/selection_classifier.h"

#include "support/hresult_format.h"
#include "support/windows_files.h"

#include <gtest/gtest.h>

namespace {

const HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

class ClassifyRealSelection : public ::testing::Test
{
protected:
    TemporaryFolder folder;

    HRESULT Classify(const std::vector<std::wstring>& names, ShellSelection& selection)
    {
        const ComPtr<IShellItemArray> array = MakeShellItemArray(names);
        if (!array) {
            return E_UNEXPECTED;
        }
        return ClassifySelection(array.Get(), &selection);
    }
};

TEST_F(ClassifyRealSelection, ClassifiesFilesAndFolders)
{
    const std::wstring a = folder.AddFile(L"My Report.pdf");
    const std::wstring b = folder.AddFile(L"r\u00E9sum\u00E9.PDF");
    const std::wstring c = folder.AddFile(L"scan.v2.pdf");
    const std::wstring text = folder.AddFile(L"notes.txt");
    const std::wstring doubled = folder.AddFile(L"report.pdf.txt");
    const std::wstring scans = folder.AddFolder(L"Scans");
    const std::wstring pdfFolder = folder.AddFolder(L"Bundle.pdf");
    const std::wstring other = folder.AddFolder(L"Other");
    // A folder is a folder whatever else its attributes say. Wine keeps no read-only attribute
    // on a folder, so that row sees one only on Windows.
    const std::wstring hidden = folder.AddFolder(L"Hidden");
    const std::wstring readOnly = folder.AddFolder(L"Read-only");
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(GetFileAttributesW(hidden.c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);

    struct Case
    {
        const char* what;
        std::vector<std::wstring> names;
        HRESULT result;
        SelectionKind kind;
    };
    const Case cases[] = {
        {"one PDF file", {a}, S_OK, SelectionKind::SingleFile},
        {"upper-case extension and non-ASCII name", {b}, S_OK, SelectionKind::SingleFile},
        {"several PDF files in selection order", {c, a, b}, S_OK, SelectionKind::MultipleFiles},
        {"one folder", {scans}, S_OK, SelectionKind::Folder},
        {"a folder named like a PDF file", {pdfFolder}, S_OK, SelectionKind::Folder},
        {"a hidden folder", {hidden}, S_OK, SelectionKind::Folder},
        {"a read-only folder", {readOnly}, S_OK, SelectionKind::Folder},
        {"a text file", {text}, kNotSupported, SelectionKind::None},
        {"a double extension", {doubled}, kNotSupported, SelectionKind::None},
        {"two folders", {scans, other}, kNotSupported, SelectionKind::None},
        {"a folder and a PDF file", {scans, a}, kNotSupported, SelectionKind::None},
        {"a PDF file and a folder", {a, scans}, kNotSupported, SelectionKind::None},
    };
    for (const Case& entry : cases) {
        ShellSelection selection;
        EXPECT_HR(entry.result, Classify(entry.names, selection)) << entry.what;
        EXPECT_EQ(selection.kind, entry.kind) << entry.what;
        if (SUCCEEDED(entry.result)) {
            EXPECT_EQ(selection.paths, entry.names) << entry.what;
        }
    }
}

// What a CI runner's TMP looks like: the 8.3 form of a folder whose name is long.
TEST_F(ClassifyRealSelection, GivesBackTheFixturePathsUnderAShortFormTemporaryDirectory)
{
    const std::wstring longTemp = folder.AddFolder(L"Temporary Directory");
    wchar_t shortTemp[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(longTemp.c_str(), shortTemp, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    if (longTemp == shortTemp) {
        GTEST_SKIP() << "this volume makes no 8.3 names";
    }
    const TemporaryDirectoryOverride tempOverride(std::wstring(shortTemp) + L"\\");
    ASSERT_TRUE(tempOverride.Applied());

    TemporaryFolder inner;
    EXPECT_EQ(inner.Path().rfind(longTemp + L"\\", 0), 0u) << "not in the long form";
    const std::wstring a = inner.AddFile(L"first.pdf");
    const std::wstring b = inner.AddFile(L"second.pdf");
    ShellSelection selection;
    ASSERT_HR(S_OK, Classify({a, b}, selection));
    EXPECT_EQ(selection.paths, (std::vector<std::wstring>{a, b}));
}

TEST_F(ClassifyRealSelection, TakesADriveRootAsAFolderEndingInABackslash)
{
    const std::wstring root = folder.Path().substr(0, 3);
    ASSERT_EQ(root.substr(1), L":\\") << "the fixture folder is not on a drive";
    ShellSelection selection;
    ASSERT_HR(S_OK, Classify({root}, selection));
    EXPECT_EQ(selection.kind, SelectionKind::Folder);
    EXPECT_EQ(selection.paths, std::vector<std::wstring>{root});
}

TEST_F(ClassifyRealSelection, RefusesAnItemOutsideTheFileSystem)
{
    // "This PC" is a Shell folder with no file-system path.
    ShellSelection selection;
    EXPECT_HR(kNotSupported, Classify({L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"}, selection));
    EXPECT_EQ(selection.kind, SelectionKind::None);
}

TEST_F(ClassifyRealSelection, ReportsAFileDeletedAfterItsItemWasMade)
{
    const std::wstring scans = folder.AddFolder(L"Scans");
    const std::wstring gone = folder.AddFile(L"gone.pdf");
    const ComPtr<IShellItemArray> array = MakeShellItemArray({scans, gone});
    ASSERT_TRUE(array);
    ASSERT_TRUE(DeleteFileW(gone.c_str()));

    ShellSelection selection;
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ClassifySelection(array.Get(), &selection));
    EXPECT_EQ(selection.kind, SelectionKind::None);
    EXPECT_EQ(selection.paths, std::vector<std::wstring>{scans});
}

} // namespace
