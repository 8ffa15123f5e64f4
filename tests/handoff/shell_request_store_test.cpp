// The request file store on the simulated platform: every step's failure and what it leaves.
#include "handoff/shell_request_store.h"

#include "handoff/shell_request_document.h"
#include "handoff/utf8_text.h"
#include "support/hresult_format.h"
#include "support/sim_test.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::wstring kTemp = L"C:\\Users\\User\\AppData\\Local\\Temp\\";
const std::wstring kAppFolder = kTemp + L"ZanforPdfTools";
const std::wstring kFolder = kAppFolder + L"\\shell-launch";

// The text of sim::SequenceGuid(1) and (2), and of a GUID that tests queue.
const std::wstring kFirstGuidText = L"5EC00001-A1B2-4C3D-9E8F-706152433425";
const std::wstring kSecondGuidText = L"5EC00002-A1B2-4C3D-9E8F-706152433425";
const GUID kQueuedGuid = {
    0x8F3B2A1C, 0x5D6E, 0x4F70, {0x9A, 0x8B, 0xC1, 0xD2, 0xE3, 0xF4, 0xA5, 0xB6}};
const std::wstring kQueuedName = L"shell-8F3B2A1C-5D6E-4F70-9A8B-C1D2E3F4A5B6.json";

const std::string kWorkedBytes =
    R"({"Version":1,"ToolKey":"merge","ItemKind":"Files","Paths":["C:\\Docs\\a.pdf","C:\\Docs\\b.pdf"]})";

using Names = std::vector<std::wstring>;

const ToolDescriptor& Tool(const wchar_t* key)
{
    for (const ToolDescriptor& tool : kTools) {
        if (std::wstring(tool.key) == key) {
            return tool;
        }
    }
    ADD_FAILURE() << "no such tool";
    return kTools[0];
}

ShellSelection TwoFiles()
{
    return {SelectionKind::MultipleFiles, {L"C:\\Docs\\a.pdf", L"C:\\Docs\\b.pdf"}};
}

ShellSelection Files(std::size_t count)
{
    ShellSelection selection{SelectionKind::MultipleFiles, {}};
    for (std::size_t i = 0; i < count; ++i) {
        selection.paths.push_back(L"C:\\Docs\\" + std::to_wstring(i) + L".pdf");
    }
    return selection;
}

std::wstring LongTempPath(std::size_t length)
{
    std::wstring path = L"C:\\";
    path.append(length - 4, L'x');
    path.push_back(L'\\');
    return path;
}

class ShellRequestStoreTest : public SimTest
{
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        Fresh();
    }
    void TearDown() override
    {
        EXPECT_EQ(sim::OpenFileHandles(), 0u) << "a file handle was left open";
        SimTest::TearDown();
    }

    // A fresh machine with the default temporary directory, for each row of a table.
    static void Fresh()
    {
        sim::Reset();
        sim::AddDirectory(kTemp);
    }
};

// ---- GetShellLaunchDirectory ------------------------------------------------------------------

struct FolderPathCase
{
    const char* what;
    std::wstring tempPath;
    std::wstring folder;
    std::vector<DWORD> bufferSizes;
};

TEST_F(ShellRequestStoreTest, ComposesTheFolderFromTheTemporaryDirectory)
{
    const FolderPathCase cases[] = {
        {"with a trailing backslash", kTemp, kFolder, {261}},
        {"without a trailing backslash", L"D:\\T", L"D:\\T\\ZanforPdfTools\\shell-launch", {261}},
        {"a trailing solidus is no backslash",
         L"D:\\T/",
         L"D:\\T/\\ZanforPdfTools\\shell-launch",
         {261}},
        {"260 code units fit the first buffer",
         LongTempPath(260),
         LongTempPath(260) + L"ZanforPdfTools\\shell-launch",
         {261}},
        {"261 code units need a second call",
         LongTempPath(261),
         LongTempPath(261) + L"ZanforPdfTools\\shell-launch",
         {261, 263}},
        {"300 code units need a second call",
         LongTempPath(300),
         LongTempPath(300) + L"ZanforPdfTools\\shell-launch",
         {261, 302}},
    };
    for (const FolderPathCase& c : cases) {
        Fresh();
        sim::SetTempPath(c.tempPath);
        std::wstring dir;
        ASSERT_HR(S_OK, GetShellLaunchDirectory(&dir)) << c.what;
        EXPECT_EQ(dir, c.folder) << c.what;
        EXPECT_EQ(sim::TempPathBufferSizes(), c.bufferSizes) << c.what;
        EXPECT_TRUE(sim::IsDirectory(c.folder)) << c.what << ": made with its parents";
    }
}

struct FolderCase
{
    const char* what;
    std::function<void()> arrange;
    HRESULT result;
};

TEST_F(ShellRequestStoreTest, AcceptsOnlyAPlainDirectoryAsTheFolder)
{
    const FolderCase cases[] = {
        {"made now", [] {}, S_OK},
        {"already there", [] { sim::AddDirectory(kFolder); }, S_OK},
        {"already there, reported as ERROR_FILE_EXISTS",
         [] {
             sim::AddDirectory(kFolder);
             sim::FailCall("SHCreateDirectoryExW", 1, {ERROR_FILE_EXISTS});
         },
         S_OK},
        {"already there, reported as ERROR_ALREADY_EXISTS",
         [] {
             sim::AddDirectory(kFolder);
             sim::FailCall("SHCreateDirectoryExW", 1, {ERROR_ALREADY_EXISTS});
         },
         S_OK},
        {"only the folder itself is tested, not the one above",
         [] {
             sim::AddDirectory(kAppFolder, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
             sim::AddDirectory(kFolder);
         },
         S_OK},
        {"a plain file", [] { sim::AddFile(kFolder, "x"); }, E_ACCESSDENIED},
        {"a junction",
         [] {
             sim::AddDirectory(kFolder, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
         },
         E_ACCESSDENIED},
        {"a file symbolic link", [] { sim::AddFile(kFolder, {}, FILE_ATTRIBUTE_REPARSE_POINT); },
         E_ACCESSDENIED},
        {"a file where the folder above belongs", [] { sim::AddFile(kAppFolder, "x"); },
         HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
        {"exists reported, but nothing there",
         [] { sim::FailCall("SHCreateDirectoryExW", 1, {ERROR_ALREADY_EXISTS}); },
         HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
    };
    for (const FolderCase& c : cases) {
        Fresh();
        c.arrange();
        std::wstring dir;
        EXPECT_HR(c.result, GetShellLaunchDirectory(&dir)) << c.what;
        EXPECT_EQ(dir, kFolder) << c.what << ": the path is composed first";
    }
    EXPECT_HR(E_POINTER, GetShellLaunchDirectory(nullptr));
}

// ---- MakeShellRequestFileNames ----------------------------------------------------------------

TEST_F(ShellRequestStoreTest, NamesEachRequestAfterAFreshGuid)
{
    std::wstring finalPath;
    std::wstring tempPath;
    ASSERT_HR(S_OK, MakeShellRequestFileNames(kFolder, &finalPath, &tempPath));
    EXPECT_EQ(finalPath, kFolder + L"\\shell-" + kFirstGuidText + L".json");
    EXPECT_EQ(tempPath, finalPath + L".tmp");
    EXPECT_EQ(finalPath.size(), kFolder.size() + 48);
    EXPECT_EQ(tempPath.size(), kFolder.size() + 52);

    ASSERT_HR(S_OK, MakeShellRequestFileNames(L"D:\\T\\", &finalPath, &tempPath));
    EXPECT_EQ(finalPath, L"D:\\T\\\\shell-" + kSecondGuidText + L".json")
        << "the folder is used as it is given";

    sim::QueueGuids({kQueuedGuid});
    ASSERT_HR(S_OK, MakeShellRequestFileNames(L"E:\\R", &finalPath, &tempPath));
    EXPECT_EQ(finalPath, L"E:\\R\\" + kQueuedName);
    EXPECT_EQ(tempPath, L"E:\\R\\" + kQueuedName + L".tmp");
}

struct NamesFailureCase
{
    const char* what;
    std::function<void()> arrange;
    HRESULT result;
};

TEST_F(ShellRequestStoreTest, ANamingFailureChangesNeitherPath)
{
    const HRESULT kDisconnected = static_cast<HRESULT>(0x80010108);
    const NamesFailureCase cases[] = {
        {"CoCreateGuid fails",
         [=] {
             sim::FailCall("CoCreateGuid", 1, {0, kDisconnected});
         },
         kDisconnected},
        {"StringFromGUID2 writes nothing", [] { sim::FailCall("StringFromGUID2", 1); }, E_FAIL},
    };
    for (const NamesFailureCase& c : cases) {
        Fresh();
        c.arrange();
        std::wstring finalPath = L"final as it was";
        std::wstring tempPath = L"temp as it was";
        EXPECT_HR(c.result, MakeShellRequestFileNames(kFolder, &finalPath, &tempPath)) << c.what;
        EXPECT_EQ(finalPath, L"final as it was") << c.what;
        EXPECT_EQ(tempPath, L"temp as it was") << c.what;
    }

    Fresh();
    std::wstring path;
    EXPECT_HR(E_POINTER, MakeShellRequestFileNames(kFolder, nullptr, &path));
    EXPECT_HR(E_POINTER, MakeShellRequestFileNames(kFolder, &path, nullptr));
    EXPECT_EQ(sim::CallCount("CoCreateGuid"), 0u);
}

// ---- WriteNewFile -----------------------------------------------------------------------------

struct WriteCase
{
    const char* what;
    std::string bytes;
    std::vector<DWORD> writeLimits;
    std::function<void()> faults;
    HRESULT result;
    std::vector<DWORD> writeRequests;
    bool fileRemains;
};

TEST_F(ShellRequestStoreTest, WritesTheWholeContentOrLeavesNoFile)
{
    const std::string sixteen = "0123456789abcdef";
    const auto none = [] {};
    const WriteCase cases[] = {
        {"in one write", sixteen, {}, none, S_OK, {16}, true},
        {"empty content takes no write", "", {}, none, S_OK, {}, true},
        {"partial writes go on from where they stopped",
         sixteen,
         {3, 5},
         none,
         S_OK,
         {16, 13, 8},
         true},
        {"one byte at a time", "abc", {1, 1, 1}, none, S_OK, {3, 2, 1}, true},
        {"a write that reports no bytes", sixteen, {4, 0}, none, E_FAIL, {16, 12}, false},
        {"the first write fails, disk full",
         sixteen,
         {},
         [] { sim::FailCall("WriteFile", 1, {ERROR_DISK_FULL}); },
         HRESULT_FROM_WIN32(ERROR_DISK_FULL),
         {},
         false},
        {"a later write fails",
         sixteen,
         {4},
         [] { sim::FailCall("WriteFile", 2, {ERROR_DISK_FULL}); },
         HRESULT_FROM_WIN32(ERROR_DISK_FULL),
         {16},
         false},
        {"a write fails without an error code",
         sixteen,
         {},
         [] { sim::FailCall("WriteFile", 1, {0}); },
         E_FAIL,
         {},
         false},
        {"the flush fails",
         sixteen,
         {},
         [] { sim::FailCall("FlushFileBuffers", 1, {ERROR_WRITE_FAULT}); },
         HRESULT_FROM_WIN32(ERROR_WRITE_FAULT),
         {16},
         false},
        {"the clean-up delete fails too: the write's error still stands",
         sixteen,
         {},
         [] {
             sim::FailCall("WriteFile", 1, {ERROR_DISK_FULL});
             sim::FailCall("DeleteFileW", 1, {ERROR_ACCESS_DENIED});
         },
         HRESULT_FROM_WIN32(ERROR_DISK_FULL),
         {},
         true},
        {"the file cannot be created",
         sixteen,
         {},
         [] { sim::FailCall("CreateFileW", 1, {ERROR_ACCESS_DENIED}); },
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
         {},
         false},
    };
    const std::wstring path = kTemp + L"new.json.tmp";
    for (const WriteCase& c : cases) {
        Fresh();
        sim::LimitWrites(c.writeLimits);
        c.faults();
        // An error code left over from an earlier call must not stand for a later failure.
        SetLastError(ERROR_ALREADY_EXISTS);
        EXPECT_HR(c.result, WriteNewFile(path, c.bytes)) << c.what;
        EXPECT_EQ(sim::WriteRequests(), c.writeRequests) << c.what;
        EXPECT_EQ(sim::OpenFileHandles(), 0u) << c.what;
        EXPECT_EQ(sim::PathExists(path), c.fileRemains) << c.what;
        if (SUCCEEDED(c.result)) {
            EXPECT_EQ(sim::FileBytes(path), c.bytes) << c.what;
            EXPECT_NE(sim::PathAttributes(path) & FILE_ATTRIBUTE_TEMPORARY, 0u) << c.what;
            EXPECT_EQ(sim::CallCount("FlushFileBuffers"), 1u) << c.what;
        }
    }
}

TEST_F(ShellRequestStoreTest, CreatesTheFileNewAndUnshared)
{
    const std::wstring path = kTemp + L"new.json.tmp";
    ASSERT_HR(S_OK, WriteNewFile(path, "{}"));
    const std::vector<sim::FileOpen> opens = sim::FileOpens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, path);
    EXPECT_EQ(opens[0].desiredAccess, static_cast<DWORD>(GENERIC_WRITE));
    EXPECT_EQ(opens[0].shareMode, 0u);
    EXPECT_EQ(opens[0].creationDisposition, static_cast<DWORD>(CREATE_NEW));
    EXPECT_EQ(opens[0].flagsAndAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_TEMPORARY));
    EXPECT_EQ(sim::Calls(), (std::vector<std::string>{"CreateFileW", "WriteFile",
                                                      "FlushFileBuffers", "CloseHandle"}));
}

TEST_F(ShellRequestStoreTest, NeverTouchesAFileThatIsAlreadyThere)
{
    const std::wstring path = kTemp + L"taken.json";
    sim::AddFile(path, "older", FILE_ATTRIBUTE_READONLY);
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), WriteNewFile(path, "newer"));
    EXPECT_EQ(sim::FileBytes(path), "older");
    EXPECT_EQ(sim::PathAttributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(sim::CallCount("DeleteFileW"), 0u);

    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
              WriteNewFile(kTemp + L"missing\\x.json", "newer"));
    EXPECT_EQ(sim::ListFiles(kTemp), (Names{L"taken.json"}));
}

// ---- WriteShellRequest ------------------------------------------------------------------------

TEST_F(ShellRequestStoreTest, WritesARequestAndRenamesItWhenComplete)
{
    std::wstring requestPath;
    ASSERT_HR(S_OK, WriteShellRequest(Tool(L"merge"), TwoFiles(), &requestPath));
    const std::wstring name = L"shell-" + kFirstGuidText + L".json";
    EXPECT_EQ(name.size(), 47u);
    EXPECT_EQ(requestPath, kFolder + L"\\" + name);
    EXPECT_EQ(sim::ListFiles(kFolder), (Names{name}));
    EXPECT_EQ(sim::FileBytes(requestPath), kWorkedBytes);
    EXPECT_EQ(kWorkedBytes.size(), 96u);
    EXPECT_NE(sim::PathAttributes(requestPath) & FILE_ATTRIBUTE_TEMPORARY, 0u)
        << "kept through the rename";

    const std::vector<sim::FileMove> moves = sim::FileMoves();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].from, requestPath + L".tmp");
    EXPECT_EQ(moves[0].to, requestPath);
    EXPECT_EQ(moves[0].flags, static_cast<DWORD>(MOVEFILE_WRITE_THROUGH)) << "never replaces";

    EXPECT_EQ(sim::Calls(),
              (std::vector<std::string>{
                  "WideCharToMultiByte", "WideCharToMultiByte", "GetTempPathW",
                  "SHCreateDirectoryExW", "GetFileAttributesW", "CoCreateGuid", "StringFromGUID2",
                  "CreateFileW", "WriteFile", "FlushFileBuffers", "CloseHandle", "MoveFileExW"}));
}

struct RequestCase
{
    const char* what;
    std::function<void()> arrange;
    const ToolDescriptor* tool;
    ShellSelection selection;
    std::wstring folder;
    std::string bytes;
};

TEST_F(ShellRequestStoreTest, WritesEveryAcceptedSelection)
{
    const RequestCase cases[] = {
        {"one folder",
         [] {},
         &Tool(L"ocr"),
         {SelectionKind::Folder, {L"D:\\Scans"}},
         kFolder,
         R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder","Paths":["D:\\Scans"]})"},
        {"a path with a letter outside ASCII",
         [] {},
         &Tool(L"compress"),
         {SelectionKind::MultipleFiles, {Units({'r', 0xE9, '.', 'p', 'd', 'f'}), L"b.pdf"}},
         kFolder,
         "{\"Version\":1,\"ToolKey\":\"compress\",\"ItemKind\":\"Files\",\"Paths\":"
         "[\"r\xC3\xA9.pdf\",\"b.pdf\"]}"},
        {"a temporary directory without a trailing backslash", [] { sim::SetTempPath(L"D:\\T"); },
         &Tool(L"merge"), TwoFiles(), L"D:\\T\\ZanforPdfTools\\shell-launch", kWorkedBytes},
        {"a temporary directory of 300 code units", [] { sim::SetTempPath(LongTempPath(300)); },
         &Tool(L"merge"), TwoFiles(), LongTempPath(300) + L"ZanforPdfTools\\shell-launch",
         kWorkedBytes},
        {"an existing folder with other requests in it",
         [] {
             sim::AddDirectory(kFolder);
             sim::AddFile(kFolder + L"\\shell-older.json", "older");
         },
         &Tool(L"merge"), TwoFiles(), kFolder, kWorkedBytes},
    };
    for (const RequestCase& c : cases) {
        Fresh();
        c.arrange();
        std::wstring requestPath;
        ASSERT_HR(S_OK, WriteShellRequest(*c.tool, c.selection, &requestPath)) << c.what;
        EXPECT_EQ(requestPath, c.folder + L"\\shell-" + kFirstGuidText + L".json") << c.what;
        EXPECT_EQ(sim::FileBytes(requestPath), c.bytes) << c.what;
        for (const std::wstring& name : sim::ListFiles(c.folder)) {
            EXPECT_NE(name.substr(name.size() - 4), L".tmp") << c.what;
        }
    }
    EXPECT_EQ(sim::FileBytes(kFolder + L"\\shell-older.json"), "older");
}

TEST_F(ShellRequestStoreTest, TakesExactlyTwoTempPathCallsForALongTemporaryDirectory)
{
    sim::SetTempPath(LongTempPath(300));
    std::wstring requestPath;
    ASSERT_HR(S_OK, WriteShellRequest(Tool(L"merge"), TwoFiles(), &requestPath));
    EXPECT_EQ(sim::CallCount("GetTempPathW"), 2u);
    EXPECT_EQ(sim::TempPathBufferSizes(), (std::vector<DWORD>{261, 302}));
}

TEST_F(ShellRequestStoreTest, TwoRequestsGetTwoFiles)
{
    std::wstring first;
    std::wstring second;
    ASSERT_HR(S_OK, WriteShellRequest(Tool(L"merge"), TwoFiles(), &first));
    ASSERT_HR(S_OK,
              WriteShellRequest(Tool(L"ocr"), {SelectionKind::Folder, {L"D:\\Scans"}}, &second));
    EXPECT_NE(first, second);
    EXPECT_EQ(sim::ListFiles(kFolder).size(), 2u);
    EXPECT_EQ(sim::FileBytes(first), kWorkedBytes);
}

TEST_F(ShellRequestStoreTest, TakesTheMostPathsAndTheLargestDocument)
{
    std::wstring requestPath;
    ASSERT_HR(S_OK, WriteShellRequest(Tool(L"merge"), Files(kMaxShellRequestPaths), &requestPath));
    EXPECT_EQ(sim::ListFiles(kFolder).size(), 1u);

    // Two paths whose document is exactly at the limit, and one byte more.
    const auto selection = [](std::size_t size) {
        ShellSelection s{SelectionKind::MultipleFiles, {L"", L"b"}};
        const std::size_t base = 51 + 5 + 5 + 2 + 2 + 1 + 1; // pieces, key, kind, quotes, comma, b
        s.paths[0].assign(size - base, L'a');
        return s;
    };
    Fresh();
    ASSERT_HR(S_OK,
              WriteShellRequest(Tool(L"merge"), selection(kMaxShellRequestBytes), &requestPath));
    EXPECT_EQ(sim::FileBytes(requestPath).value_or("").size(), std::size_t{8388608});

    Fresh();
    requestPath.clear();
    EXPECT_HR(
        HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
        WriteShellRequest(Tool(L"merge"), selection(kMaxShellRequestBytes + 1), &requestPath));
    EXPECT_TRUE(requestPath.empty());
    EXPECT_EQ(sim::Calls(),
              (std::vector<std::string>{"WideCharToMultiByte", "WideCharToMultiByte"}))
        << "nothing touches the file system";
    EXPECT_TRUE(sim::ListFiles(kTemp).empty());
}

struct ArgumentCase
{
    const char* what;
    ShellSelection selection;
    bool nullPath;
};

TEST_F(ShellRequestStoreTest, RefusesBadArgumentsBeforeComposingAnything)
{
    const ArgumentCase cases[] = {
        {"no out path", TwoFiles(), true},
        {"no paths", {SelectionKind::MultipleFiles, {}}, false},
        {"no paths in a folder selection", {SelectionKind::Folder, {}}, false},
        {"one path too many", Files(kMaxShellRequestPaths + 1), false},
        {"a single file", {SelectionKind::SingleFile, {L"C:\\Docs\\a.pdf"}}, false},
        {"an unclassified selection",
         {SelectionKind::None, {L"C:\\Docs\\a.pdf", L"C:\\b.pdf"}},
         false},
    };
    for (const ArgumentCase& c : cases) {
        Fresh();
        std::wstring requestPath;
        EXPECT_HR(E_INVALIDARG, WriteShellRequest(Tool(L"merge"), c.selection,
                                                  c.nullPath ? nullptr : &requestPath))
            << c.what;
        EXPECT_TRUE(sim::Calls().empty()) << c.what << ": nothing converted or touched";
        EXPECT_TRUE(requestPath.empty()) << c.what;
    }
}

// What a failed request leaves: the folder's entries with their bytes (no value: a folder).
using Remains = std::vector<std::pair<std::wstring, std::optional<std::string>>>;

struct FailureCase
{
    const char* what;
    std::function<void()> arrange;
    const ToolDescriptor* tool;
    ShellSelection selection;
    HRESULT result;
    bool folderMade;
    Remains remains; // in the shell-launch folder
};

TEST_F(ShellRequestStoreTest, EveryFailureLeavesOnlyWhatWasThereBefore)
{
    const std::wstring queuedTemp = kFolder + L"\\" + kQueuedName + L".tmp";
    const std::wstring queuedFinal = kFolder + L"\\" + kQueuedName;
    const auto none = [] {};
    const ToolDescriptor* merge = &Tool(L"merge");
    const FailureCase cases[] = {
        {"an unpaired surrogate in a path",
         none,
         merge,
         {SelectionKind::MultipleFiles, {Units({'a', 0xDC00}), L"b"}},
         HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION),
         false,
         {}},
        {"the conversion fails without an error code",
         [] { sim::FailCall("WideCharToMultiByte", 1, {0}); },
         merge,
         TwoFiles(),
         E_FAIL,
         false,
         {}},
        {"GetTempPathW fails",
         [] { sim::FailCall("GetTempPathW", 1, {ERROR_ACCESS_DENIED}); },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
         false,
         {}},
        {"the second GetTempPathW fails",
         [] {
             sim::SetTempPath(LongTempPath(300));
             sim::FailCall("GetTempPathW", 2, {ERROR_NOT_ENOUGH_MEMORY});
         },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY),
         false,
         {}},
        {"the second GetTempPathW still reports a larger size",
         [] {
             sim::SetTempPaths({LongTempPath(300), LongTempPath(400)});
         },
         merge,
         TwoFiles(),
         E_FAIL,
         false,
         {}},
        {"SHCreateDirectoryExW fails",
         [] { sim::FailCall("SHCreateDirectoryExW", 1, {ERROR_ACCESS_DENIED}); },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
         false,
         {}},
        {"GetFileAttributesW fails",
         [] { sim::FailCall("GetFileAttributesW", 1, {ERROR_NOT_ENOUGH_MEMORY}); },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY),
         true,
         {}},
        {"a junction in place of the folder",
         [] {
             sim::AddDirectory(kFolder, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
         },
         merge,
         TwoFiles(),
         E_ACCESSDENIED,
         true,
         {}},
        {"CoCreateGuid fails",
         [] {
             sim::FailCall("CoCreateGuid", 1, {0, static_cast<HRESULT>(0x80010108)});
         },
         merge,
         TwoFiles(),
         static_cast<HRESULT>(0x80010108),
         true,
         {}},
        {"StringFromGUID2 writes nothing",
         [] { sim::FailCall("StringFromGUID2", 1); },
         merge,
         TwoFiles(),
         E_FAIL,
         true,
         {}},
        {"a file of the temporary name exists",
         [=] {
             sim::QueueGuids({kQueuedGuid});
             sim::AddDirectory(kFolder);
             sim::AddFile(queuedTemp, "someone else's");
         },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
         true,
         {{kQueuedName + L".tmp", "someone else's"}}},
        {"the disk is full",
         [] { sim::FailCall("WriteFile", 1, {ERROR_DISK_FULL}); },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_DISK_FULL),
         true,
         {}},
        {"a write reports no bytes",
         [] { sim::LimitWrites({0}); },
         merge,
         TwoFiles(),
         E_FAIL,
         true,
         {}},
        {"the flush fails",
         [] { sim::FailCall("FlushFileBuffers", 1, {ERROR_WRITE_FAULT}); },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_WRITE_FAULT),
         true,
         {}},
        {"a file of the final name exists",
         [=] {
             sim::QueueGuids({kQueuedGuid});
             sim::AddDirectory(kFolder);
             sim::AddFile(queuedFinal, "older request");
         },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS),
         true,
         {{kQueuedName, "older request"}}},
        {"the rename fails",
         [] { sim::FailCall("MoveFileExW", 1, {ERROR_ACCESS_DENIED}); },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
         true,
         {}},
        {"the rename fails and so does the clean-up: the rename's error stands",
         [] {
             sim::QueueGuids({kQueuedGuid});
             sim::FailCall("MoveFileExW", 1, {ERROR_SHARING_VIOLATION});
             sim::FailCall("DeleteFileW", 1, {ERROR_ACCESS_DENIED});
         },
         merge,
         TwoFiles(),
         HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
         true,
         {{kQueuedName + L".tmp", kWorkedBytes}}},
    };
    for (const FailureCase& c : cases) {
        Fresh();
        c.arrange();
        std::wstring requestPath;
        EXPECT_HR(c.result, WriteShellRequest(*c.tool, c.selection, &requestPath)) << c.what;
        EXPECT_TRUE(requestPath.empty()) << c.what;
        EXPECT_EQ(sim::OpenFileHandles(), 0u) << c.what;
        EXPECT_EQ(sim::IsDirectory(kFolder), c.folderMade) << c.what;
        if (!c.folderMade) {
            EXPECT_TRUE(sim::ListFiles(kTemp).empty()) << c.what << ": nothing created";
        }
        Remains remains;
        for (const std::wstring& name : sim::ListFiles(kFolder)) {
            remains.emplace_back(name, sim::FileBytes(kFolder + L"\\" + name));
        }
        EXPECT_EQ(remains, c.remains) << c.what;
    }
}

TEST_F(ShellRequestStoreTest, APlainFileInPlaceOfTheFolderStaysAsItWas)
{
    sim::AddDirectory(kAppFolder);
    sim::AddFile(kFolder, "not a folder");
    std::wstring requestPath;
    EXPECT_HR(E_ACCESSDENIED, WriteShellRequest(Tool(L"merge"), TwoFiles(), &requestPath));
    EXPECT_TRUE(requestPath.empty());
    EXPECT_EQ(sim::ListFiles(kAppFolder), (Names{L"shell-launch"}));
    EXPECT_EQ(sim::FileBytes(kFolder), "not a folder");
    EXPECT_EQ(sim::CallCount("CreateFileW"), 0u);
}

TEST_F(ShellRequestStoreTest, AnUnpairedSurrogateInTheKeyFailsTheSameWay)
{
    static const std::wstring key = Units({'m', 0xD800});
    const ToolDescriptor brokenKey{key.c_str(), L"", {}};
    std::wstring requestPath;
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION),
              WriteShellRequest(brokenKey, TwoFiles(), &requestPath));
    EXPECT_TRUE(requestPath.empty());
    EXPECT_TRUE(sim::ListFiles(kTemp).empty());
}

TEST_F(ShellRequestStoreTest, AnOutPathPassedInWithTextComesBackEmptyOnFailure)
{
    std::wstring requestPath = L"left over";
    EXPECT_HR(E_INVALIDARG, WriteShellRequest(Tool(L"merge"), Files(0), &requestPath));
    EXPECT_TRUE(requestPath.empty());
}

} // namespace
