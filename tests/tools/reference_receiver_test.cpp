// The reference receiver: its checks one by one, and the built "Zanfor PDF Tools.exe" started
// as the extension starts it, with what it reported, its exit code and what became of the file.
#include "commands/tool_catalogue.h"
#include "handoff/shell_request_store.h"
#include "handoff/utf8_text.h"
#include "shell_request_receiver.h"
#include "support/windows_files.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

namespace rr = reference_receiver;

namespace {

std::wstring NewGuidText()
{
    GUID guid{};
    EXPECT_EQ(CoCreateGuid(&guid), S_OK);
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return std::wstring(text + 1, 36);
}

std::wstring NewRequestName()
{
    return L"shell-" + NewGuidText() + L".json";
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::wstring NameOf(const std::wstring& path)
{
    return path.substr(path.find_last_of(L'\\') + 1);
}

std::wstring ParentOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

// A folder nested `depth` arrays deep as the only path, padded with spaces to `size` bytes.
std::string DeeplyNestedRequest(std::size_t depth, std::size_t size)
{
    const std::string head = R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder","Paths":)";
    std::string document = head + std::string(depth, '[') + std::string(depth, ']') + "}";
    if (document.size() < size) {
        document.insert(head.size(), size - document.size(), ' ');
    }
    return document;
}

// Maps the file as an executable image for as long as it lives: Windows, and Wine, then refuse
// to delete it.
class ImageMapping
{
public:
    explicit ImageMapping(const std::wstring& path)
    {
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_EXECUTE,
                        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
            CloseHandle(file);
        }
    }
    ImageMapping(const ImageMapping&) = delete;
    ImageMapping& operator=(const ImageMapping&) = delete;
    ~ImageMapping()
    {
        if (m_mapping != nullptr) {
            CloseHandle(m_mapping);
        }
    }

    bool IsMapped() const { return m_mapping != nullptr; }

private:
    HANDLE m_mapping = nullptr;
};

// A document of exactly `size` bytes: a Folder request whose one path is padded to fit.
std::string FolderRequestOfSize(std::size_t size)
{
    const std::string head = R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder","Paths":["C:\\)";
    const std::string tail = R"("]})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

const std::string kFilesRequest =
    R"({"Version":1,"ToolKey":"merge","ItemKind":"Files","Paths":["C:\\Docs\\a.pdf","C:\\Docs\\b.pdf"]})";

// Sets one environment variable for as long as it lives; the earlier value comes back.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        wchar_t saved[32768];
        const DWORD length = GetEnvironmentVariableW(name, saved, 32768);
        if (length > 0 && length < 32768) {
            m_saved = std::wstring(saved, length);
        }
        SetEnvironmentVariableW(name, value.c_str());
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    ~EnvironmentOverride()
    {
        SetEnvironmentVariableW(m_name, m_saved ? m_saved->c_str() : nullptr);
    }

private:
    const wchar_t* m_name;
    std::optional<std::wstring> m_saved;
};

// ---------------------------------------------------------------------------------------------
// The two forms

struct CommandLineCase
{
    const wchar_t* name;
    const wchar_t* commandLine;
    rr::LaunchForm form;
    const wchar_t* toolKey;
    const wchar_t* path;
};

TEST(ParseLaunchCommandLine, TellsTheTwoFormsApartAndNothingElse)
{
    using rr::LaunchForm;
    const CommandLineCase cases[] = {
        {L"file form", LR"(app.exe --tool compress --file "C:\My Docs\report.pdf")",
         LaunchForm::File, L"compress", LR"(C:\My Docs\report.pdf)"},
        {L"escaped quotes", LR"("C:\A p\app.exe" --tool split --file "C:\say \"hi\".pdf")",
         LaunchForm::File, L"split", LR"(C:\say "hi".pdf)"},
        {L"request form", LR"(app.exe --shell-request "C:\T\shell-1.json")",
         LaunchForm::ShellRequest, L"", LR"(C:\T\shell-1.json)"},
        {L"trailing backslash", LR"(app.exe --shell-request "D:\Scans\\")",
         LaunchForm::ShellRequest, L"", LR"(D:\Scans\)"},
        {L"options swapped", LR"(app.exe --file C:\a.pdf --tool merge)", LaunchForm::None, L"",
         L""},
        {L"file form cut short", LR"(app.exe --tool merge --file)", LaunchForm::None, L"", L""},
        {L"file form with more", LR"(app.exe --tool merge --file a.pdf b.pdf)", LaunchForm::None,
         L"", L""},
        {L"two request paths", LR"(app.exe --shell-request a.json b.json)", LaunchForm::None, L"",
         L""},
        {L"option in another case", LR"(app.exe --Shell-Request a.json)", LaunchForm::None, L"",
         L""},
        {L"program name alone", LR"(app.exe)", LaunchForm::None, L"", L""},
        {L"empty", L"", LaunchForm::None, L"", L""},
    };
    for (const CommandLineCase& c : cases) {
        const rr::LaunchCommand command = rr::ParseLaunchCommandLine(c.commandLine);
        EXPECT_EQ(command.form, c.form) << Utf8(c.name);
        EXPECT_EQ(command.toolKey, c.toolKey) << Utf8(c.name);
        EXPECT_EQ(command.path, c.path) << Utf8(c.name);
    }
}

// ---------------------------------------------------------------------------------------------
// The path check

TEST(IsRequestFileName, AcceptsOnlyShellGuidJson)
{
    const std::wstring guid = NewGuidText();
    std::wstring lower = guid;
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(towlower(c));
    }
    EXPECT_TRUE(rr::IsRequestFileName(L"shell-" + guid + L".json"));
    EXPECT_TRUE(rr::IsRequestFileName(L"shell-" + lower + L".json"));

    std::wstring noHyphen = guid;
    noHyphen[8] = L'0';
    const auto withDigit = [&guid](std::size_t place, wchar_t digit) {
        std::wstring text = guid;
        text[place] = digit;
        return L"shell-" + text + L".json";
    };
    const std::wstring refused[] = {
        // Beside each range of hexadecimal digits, first and last digit included.
        withDigit(0, L'G'),
        withDigit(0, L'g'),
        withDigit(0, L'z'),
        withDigit(35, L'g'),
        withDigit(35, L'G'),
        withDigit(35, L'-'),
        withDigit(34, L':'),
        withDigit(1, L'/'),
        withDigit(2, L'@'),
        withDigit(3, L'`'),
        withDigit(9, L'\u0660'),
        L"shell-" + guid + L".json.tmp",
        L"shell-{" + guid + L"}.json",
        L"shell-" + guid.substr(1) + L".json",
        L"shell-" + guid + L"0.json",
        L"shell-" + noHyphen + L".json",
        L"shell-" + guid + L".txt",
        L"shell-" + guid + L".json:stream",
        L"request-" + guid + L".json",
        L"SHELL-" + guid + L".JSON",
        L"",
    };
    for (const std::wstring& name : refused) {
        EXPECT_FALSE(rr::IsRequestFileName(name)) << Utf8(name);
    }
}

TEST(IsRequestPathAllowed, OnlyAFileDirectlyInTheFolder)
{
    TemporaryFolder root;
    const std::wstring folder = root.AddFolder(L"shell-launch");
    root.AddFolder(L"shell-launch\\sub");
    const std::wstring name = NewRequestName();
    std::wstring upper = folder;
    for (wchar_t& c : upper) {
        c = static_cast<wchar_t>(towupper(c));
    }

    EXPECT_TRUE(rr::IsRequestPathAllowed(folder + L"\\" + name, folder));
    EXPECT_TRUE(rr::IsRequestPathAllowed(upper + L"\\" + name, folder)) << "case is not compared";
    EXPECT_TRUE(rr::IsRequestPathAllowed(folder + L"\\" + name, folder + L"\\"));
    EXPECT_TRUE(rr::IsRequestPathAllowed(folder + L"\\sub\\..\\" + name, folder))
        << "the same file, spelled with a detour";
    std::wstring forward = folder + L"/" + name;
    std::replace(forward.begin(), forward.end(), L'\\', L'/');
    EXPECT_TRUE(rr::IsRequestPathAllowed(forward, folder)) << "GetFullPathNameW turns / into \\";

    const std::wstring refused[] = {
        root / name,
        folder + L"\\sub\\" + name,
        folder + L"\\..\\" + name,
        folder + L"-other\\" + name,
        folder + L"\\" + name + L".tmp",
        LR"(\\?\)" + folder + L"\\" + name,
        LR"(\\zpt-no-host\share\)" + name,
        L"//zpt-no-host/share/" + name,
        LR"(\\.\)" + folder + L"\\" + name,
        folder + L"\\x\x01\\..\\" + name,
        folder + L"\\" + name.substr(0, 10) + L"\x1f" + name.substr(11),
        name,
        L"",
    };
    for (const std::wstring& path : refused) {
        EXPECT_FALSE(rr::IsRequestPathAllowed(path, folder)) << Utf8(path);
    }
    EXPECT_FALSE(rr::IsRequestPathAllowed(folder + L"\\" + name, L""));
    EXPECT_FALSE(
        rr::IsRequestPathAllowed(LR"(\\zpt-no-host\share\)" + name, LR"(\\zpt-no-host\share)"))
        << "a shell-launch folder on a share";
}

TEST(IsRequestPathAllowed, AShortSpellingOfTheFolderIsTheSameFolder)
{
    TemporaryFolder root;
    const std::wstring folder = root.AddFolder(L"shell-launch folder with a long name");
    wchar_t shortPath[MAX_PATH * 4] = {};
    const DWORD length = GetShortPathNameW(folder.c_str(), shortPath, MAX_PATH * 4);
    ASSERT_GT(length, 0u);
    if (std::wstring(shortPath) == folder) {
        GTEST_SKIP() << "this file system keeps no short names";
    }
    const std::wstring name = NewRequestName();
    EXPECT_TRUE(rr::IsRequestPathAllowed(std::wstring(shortPath) + L"\\" + name, folder));
    EXPECT_TRUE(rr::IsRequestPathAllowed(folder + L"\\" + name, shortPath));
}

// ---------------------------------------------------------------------------------------------
// Reading, with the limit, and deleting

TEST(ReadShellRequest, ReadsUpToTheLimitAndDeletesTheFileEitherWay)
{
    TemporaryFolder root;
    const std::wstring folder = root.AddFolder(L"shell-launch");
    struct Case
    {
        std::size_t size;
        bool readOnly;
        rr::ReceiveStatus status;
    };
    const Case cases[] = {
        {0, false, rr::ReceiveStatus::Taken},
        {99, false, rr::ReceiveStatus::Taken},
        {100, false, rr::ReceiveStatus::Taken},
        {100, true, rr::ReceiveStatus::Taken},
        {101, false, rr::ReceiveStatus::RequestTooLarge},
        {101, true, rr::ReceiveStatus::RequestTooLarge},
        {100000, false, rr::ReceiveStatus::RequestTooLarge},
    };
    for (const Case& c : cases) {
        std::string content(c.size, 'a');
        for (std::size_t i = 0; i < content.size(); ++i) {
            content[i] = static_cast<char>('a' + i % 26);
        }
        const std::wstring name = NewRequestName();
        const std::wstring path = root.AddFile(L"shell-launch\\" + name, content);
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        std::string bytes = "left over";
        bool deleted = false;
        std::wstring message;
        EXPECT_EQ(rr::ReadShellRequest(folder, name, 100, bytes, deleted, message), c.status)
            << c.size << " " << Utf8(message);
        EXPECT_EQ(bytes, c.status == rr::ReceiveStatus::Taken ? content : "") << c.size;
        EXPECT_TRUE(deleted) << c.size << (c.readOnly ? " read-only" : "");
        EXPECT_FALSE(Exists(path)) << c.size << (c.readOnly ? " read-only" : "");
    }
}

// Each case leaves what it names as it was, and a file outside the folder too.
TEST(ReadShellRequest, RefusesWhatIsNotThePlainFileOfThatNameInAPlainFolder)
{
    TemporaryFolder root;
    const std::wstring canary = root.AddFile(L"canary.pdf");
    const std::wstring folder = root.AddFolder(L"shell-launch");
    const std::wstring twinParent = root.AddFolder(L"twin");
    const std::wstring twin = root.AddFolder(L"twin\\Shell-Launch");
    const std::wstring inTwin = root.AddFile(L"twin\\Shell-Launch\\" + NewRequestName(), "{}");
    const std::wstring asFolder = root.AddFolder(L"shell-launch\\" + NewRequestName());
    const std::wstring upperName = NewRequestName();
    const std::wstring upper = root.AddFile(L"shell-launch\\" + upperName, "{}");
    std::wstring lowerName = upperName;
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    const std::wstring hardLink = folder + L"\\" + NewRequestName();
    ASSERT_TRUE(CreateHardLinkW(hardLink.c_str(), canary.c_str(), nullptr));
    const std::wstring mapped = folder + L"\\" + NewRequestName();
    const std::wstring image = ExecutableFolder() + L"\\Zanfor PDF Tools.exe";
    ASSERT_TRUE(CopyFileW(image.c_str(), mapped.c_str(), TRUE));
    const ImageMapping mapping(mapped);
    ASSERT_TRUE(mapping.IsMapped()) << GetLastError();

    using S = rr::ReceiveStatus;
    struct Case
    {
        const char* name;
        std::wstring folder;
        std::wstring file;
        S status;
        bool deleted;
        const char* message;
    };
    const Case cases[] = {
        {"missing", folder, NewRequestName(), S::RequestUnreadable, false,
         "the request file does not exist"},
        {"a folder", folder, NameOf(asFolder), S::RequestUnreadable, false,
         "the request file is a folder"},
        {"a hard link", folder, NameOf(hardLink), S::RequestUnreadable, false,
         "the request file has more than one name"},
        {"the name in another case", folder, lowerName, S::RequestUnreadable, false,
         "the request file is not the file of that name in the shell-launch folder"},
        {"another name", folder, L"notes.json", S::RequestPathRefused, false,
         "the name is not shell-<GUID>.json"},
        {"a name with a folder", folder, L"..\\" + NameOf(canary), S::RequestPathRefused, false,
         "the name is not shell-<GUID>.json"},
        {"a folder that differs in case", twinParent + L"\\shell-launch", NameOf(inTwin),
         S::ShellLaunchFolderRefused, false, "the shell-launch folder is not a plain folder"},
        {"a folder that is missing", root / L"none\\shell-launch", NewRequestName(),
         S::RequestUnreadable, false, "the shell-launch folder does not exist"},
        {"a file in place of the folder", canary, NewRequestName(), S::ShellLaunchFolderRefused,
         false, "the shell-launch folder is not a plain folder"},
        {"a file mapped as an image", folder, NameOf(mapped), S::RequestNotDeleted, false,
         "the request file cannot be deleted (Windows error "},
    };
    for (const Case& c : cases) {
        std::string bytes = "left over";
        bool deleted = true;
        std::wstring message;
        EXPECT_EQ(rr::ReadShellRequest(c.folder, c.file, 1000000, bytes, deleted, message),
                  c.status)
            << c.name << ": " << Utf8(message);
        EXPECT_EQ(deleted, c.deleted) << c.name;
        EXPECT_EQ(Utf8(message).rfind(c.message, 0), 0u) << c.name << ": " << Utf8(message);
        EXPECT_TRUE(bytes.empty()) << c.name;
    }
    EXPECT_EQ(ReadFileBytes(canary), "%PDF-1.7\n");
    EXPECT_EQ(ReadFileBytes(hardLink), "%PDF-1.7\n");
    EXPECT_EQ(ReadFileBytes(inTwin), "{}");
    EXPECT_EQ(ReadFileBytes(upper), "{}");
    EXPECT_TRUE(Exists(asFolder));
    EXPECT_TRUE(Exists(mapped));
    EXPECT_TRUE(Exists(twin));
}

// ---------------------------------------------------------------------------------------------
// The document's rules

TEST(ValidateShellRequest, TakesARequestAsWritten)
{
    const std::string folder =
        "{\"Version\":1,\"ToolKey\":\"ocr\",\"ItemKind\":\"Folder\",\"Paths\":[\"D:\\\\Ann\xC3\xA9"
        "e \\\"1\\\"\"]}";
    rr::ShellRequest request;
    std::wstring message;
    ASSERT_EQ(rr::ValidateShellRequest(folder, request, message), rr::ReceiveStatus::Taken)
        << Utf8(message);
    EXPECT_EQ(request.toolKey, L"ocr");
    EXPECT_EQ(request.itemKind, L"Folder");
    EXPECT_EQ(request.paths, std::vector<std::wstring>{L"D:\\Ann\u00e9e \"1\""});

    const std::string files = R"({"Paths":["C:\\b.pdf","C:\\a.pdf"],"ItemKind":"Files",)"
                              R"("ToolKey":"compress","Version":1.0})";
    ASSERT_EQ(rr::ValidateShellRequest(files, request, message), rr::ReceiveStatus::Taken)
        << "member order and 1.0 for 1 are JSON's business: " << Utf8(message);
    EXPECT_EQ(request.toolKey, L"compress");
    EXPECT_EQ(request.itemKind, L"Files");
    EXPECT_EQ(request.paths, (std::vector<std::wstring>{L"C:\\b.pdf", L"C:\\a.pdf"}));
}

std::string FilesRequestWithPaths(std::size_t count)
{
    std::string document = R"({"Version":1,"ToolKey":"merge","ItemKind":"Files","Paths":[)";
    for (std::size_t i = 0; i < count; ++i) {
        document += (i > 0 ? ",\"C:\\\\" : "\"C:\\\\") + std::to_string(i) + ".pdf\"";
    }
    return document + "]}";
}

TEST(ValidateShellRequest, HoldsTheDocumentToTheRules)
{
    struct Case
    {
        const char* name;
        std::string document;
        rr::ReceiveStatus status;
    };
    const auto with = [](const char* version, const char* key, const char* kind,
                         const char* paths) {
        return std::string("{\"Version\":") + version + ",\"ToolKey\":" + key +
               ",\"ItemKind\":" + kind + ",\"Paths\":" + paths + "}";
    };
    using S = rr::ReceiveStatus;
    const char* twoPaths = R"(["C:\\a.pdf","C:\\b.pdf"])";
    const Case cases[] = {
        {"Files with two paths", with("1", "\"merge\"", "\"Files\"", twoPaths), S::Taken},
        {"10000 paths", FilesRequestWithPaths(10000), S::Taken},
        {"a byte-order mark before it", "\xEF\xBB\xBF" + kFilesRequest, S::Taken},
        {"Version 10e-1", with("10e-1", "\"merge\"", "\"Files\"", twoPaths), S::Taken},
        {"10001 paths", FilesRequestWithPaths(10001), S::RequestInvalid},
        {"Version 2", with("2", "\"merge\"", "\"Files\"", twoPaths), S::RequestInvalid},
        {"Version 0", with("0", "\"merge\"", "\"Files\"", twoPaths), S::RequestInvalid},
        {"Version as text", with("\"1\"", "\"merge\"", "\"Files\"", twoPaths), S::RequestInvalid},
        {"Version true", with("true", "\"merge\"", "\"Files\"", twoPaths), S::RequestInvalid},
        {"a tool for one file", with("1", "\"split\"", "\"Files\"", twoPaths), S::RequestInvalid},
        {"tool key in another case", with("1", "\"Merge\"", "\"Files\"", twoPaths),
         S::RequestInvalid},
        {"tool key a number", with("1", "1", "\"Files\"", twoPaths), S::RequestInvalid},
        {"kind in another case", with("1", "\"ocr\"", "\"files\"", twoPaths), S::RequestInvalid},
        {"kind unknown", with("1", "\"ocr\"", "\"Mixed\"", twoPaths), S::RequestInvalid},
        {"Files with one path", with("1", "\"ocr\"", "\"Files\"", R"(["C:\\a.pdf"])"),
         S::RequestInvalid},
        {"Folder with two paths", with("1", "\"ocr\"", "\"Folder\"", twoPaths), S::RequestInvalid},
        {"Folder with none", with("1", "\"ocr\"", "\"Folder\"", "[]"), S::RequestInvalid},
        {"an empty path", with("1", "\"ocr\"", "\"Files\"", R"(["C:\\a.pdf",""])"),
         S::RequestInvalid},
        {"a path not a string", with("1", "\"ocr\"", "\"Files\"", R"(["C:\\a.pdf",7])"),
         S::RequestInvalid},
        {"Paths not an array", with("1", "\"ocr\"", "\"Folder\"", R"("C:\\a")"), S::RequestInvalid},
        {"a fifth member",
         R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder","Paths":["C:\\a"],"More":0})",
         S::RequestInvalid},
        {"a member missing", R"({"Version":1,"ToolKey":"ocr","Paths":["C:\\a"]})",
         S::RequestInvalid},
        {"a member renamed", R"({"Version":1,"ToolKey":"ocr","Kind":"Folder","Paths":["C:\\a"]})",
         S::RequestInvalid},
        {"a member twice",
         R"({"Version":1,"ToolKey":"ocr","ToolKey":"ocr","ItemKind":"Folder","Paths":["C:\\a"]})",
         S::RequestInvalid},
        {"a member twice, apart",
         R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder","Paths":["C:\\a"],"Version":1})",
         S::RequestInvalid},
        {"an array", "[1]", S::RequestInvalid},
        {"no bytes", "", S::RequestNotJson},
        {"cut short", kFilesRequest.substr(0, kFilesRequest.size() - 1), S::RequestNotJson},
        {"something after it", kFilesRequest + "x", S::RequestNotJson},
        {"not UTF-8",
         "{\"Version\":1,\"ToolKey\":\"ocr\",\"ItemKind\":\"Folder\",\"Paths\":[\"\xFF\"]}",
         S::RequestNotJson},
        {"a lone surrogate", with("1", "\"ocr\"", "\"Folder\"", R"(["C:\\\ud800"])"),
         S::RequestNotJson},
        {"a 0x00 after the document", kFilesRequest + std::string(1, '\0'), S::RequestNotJson},
        {"a 0x00 and more after it", kFilesRequest + std::string(1, '\0') + "[", S::RequestNotJson},
        {"a 0x00 in a path",
         with("1", "\"ocr\"", "\"Folder\"", "[\"C:\\\\a") + std::string(1, '\0') + "b\"]}",
         S::RequestNotJson},
        {"a raw control character in a path",
         with("1", "\"ocr\"", "\"Folder\"", "[\"C:\\\\a\x01\"]"), S::RequestNotJson},
        {"an escaped 0x00 in a path", with("1", "\"ocr\"", "\"Folder\"", R"(["C:\\a\u0000"])"),
         S::RequestInvalid},
        {"an escaped 0x1F in a path", with("1", "\"ocr\"", "\"Folder\"", R"(["C:\\a\u001F"])"),
         S::RequestInvalid},
        {"a line feed in a path", with("1", "\"ocr\"", "\"Files\"", R"(["C:\\a.pdf","b\n.pdf"])"),
         S::RequestInvalid},
        {"a space and DEL are file name characters",
         with("1", "\"ocr\"", "\"Folder\"", R"(["C:\\a \u007F"])"), S::Taken},
        {"Paths nested one deeper", with("1", "\"ocr\"", "\"Folder\"", R"([["C:\\a"]])"),
         S::RequestInvalid},
        {"cut short at the third level",
         R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder","Paths":[[)", S::RequestInvalid},
        {"Paths an object", with("1", "\"ocr\"", "\"Folder\"", R"({"p":"C:\\a"})"),
         S::RequestInvalid},
        {"Version an object", with(R"({"v":1})", "\"ocr\"", "\"Folder\"", R"(["C:\\a"])"),
         S::RequestInvalid},
        {"Version nested two deeper", with(R"({"v":[1]})", "\"ocr\"", "\"Folder\"", R"(["C:\\a"])"),
         S::RequestInvalid},
        {"8 MiB of nested arrays", DeeplyNestedRequest(4194000, rr::kMaxShellRequestBytes),
         S::RequestInvalid},
        {"8 MiB of arrays never closed",
         R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder","Paths":)" +
             std::string(rr::kMaxShellRequestBytes - 60, '['),
         S::RequestInvalid},
        {"8 MiB of nested objects",
         R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder","Paths":["C:\\a"],"x":)" +
             [] {
                 std::string nested;
                 for (int i = 0; i < 800000; ++i) {
                     nested += "{\"a\":";
                 }
                 return nested;
             }(),
         S::RequestInvalid},
    };
    for (const Case& c : cases) {
        rr::ShellRequest request;
        std::wstring message;
        const rr::ReceiveStatus status = rr::ValidateShellRequest(c.document, request, message);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(message.empty(), c.status == S::Taken) << c.name;
        if (status != S::Taken) {
            EXPECT_TRUE(request.paths.empty()) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The program, started as the extension starts it

struct Outcome
{
    DWORD exitCode = 0xFFFFFFFF;
    std::vector<std::string> facts; // the report's lines after the command line
};

class ReceiverProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tempOverride.Applied());
        ASSERT_EQ(SHCreateDirectoryExW(nullptr, m_folder.c_str(), nullptr), ERROR_SUCCESS);
        ASSERT_EQ(rr::GetShellLaunchFolder(), m_folder) << "the receiver sees the test's folder";
    }

    const std::wstring& Folder() const { return m_folder; }
    TemporaryFolder& Root() { return m_root; }

    std::wstring AddRequest(const std::string& bytes)
    {
        return m_root.AddFile(L"temp\\ZanforPdfTools\\shell-launch\\" + NewRequestName(), bytes);
    }

    // Starts `count` receivers suspended, then lets them all go at once; their exit codes.
    std::vector<DWORD> ReceiveTogether(const std::wstring& arguments, int count)
    {
        const std::wstring program = ExecutableFolder() + L"\\Zanfor PDF Tools.exe";
        std::vector<PROCESS_INFORMATION> started;
        for (int i = 0; i < count; ++i) {
            std::wstring commandLine = L"\"" + program + L"\" " + arguments;
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process{};
            if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                                &process)) {
                ADD_FAILURE() << "cannot start the receiver: " << GetLastError();
                break;
            }
            started.push_back(process);
        }
        for (const PROCESS_INFORMATION& process : started) {
            ResumeThread(process.hThread);
        }
        std::vector<DWORD> exitCodes;
        for (const PROCESS_INFORMATION& process : started) {
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            exitCodes.push_back(exitCode);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        return exitCodes;
    }

    Outcome Receive(const std::wstring& arguments)
    {
        DeleteFileW(m_report.c_str());
        const std::wstring program = ExecutableFolder() + L"\\Zanfor PDF Tools.exe";
        std::wstring commandLine = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        Outcome outcome;
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                            CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
            ADD_FAILURE() << "cannot start the receiver: " << GetLastError();
            return outcome;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);

        std::istringstream report(ReadFileBytes(m_report));
        std::string line;
        std::getline(report, line);
        EXPECT_EQ(line, "Zanfor PDF Tools (reference receiver)");
        std::getline(report, line);
        EXPECT_EQ(line.rfind("command line: ", 0), 0u) << line;
        std::getline(report, line);
        EXPECT_EQ(line, "program: " + Utf8(program)) << "the receiver names its own executable";
        while (std::getline(report, line) && !line.empty()) {
            outcome.facts.push_back(line);
        }
        return outcome;
    }

private:
    TemporaryFolder m_root;
    std::wstring m_folder = m_root.AddFolder(L"temp") + L"\\ZanforPdfTools\\shell-launch";
    TemporaryDirectoryOverride m_tempOverride{m_root / L"temp"};
    std::wstring m_report = m_root / L"report.log";
    EnvironmentOverride m_reportOverride{L"ZPT_STANDIN_APP_LOG", m_report};
};

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

TEST_F(ReceiverProgram, TakesWhatTheExtensionWroteAndDeletesTheFile)
{
    const std::wstring a = Root().AddFile(L"Ann\u00e9e r\u00e9sum\u00e9.pdf");
    const std::wstring b = Root().AddFile(L"b.pdf");
    const std::wstring scans = Root().AddFolder(L"Scans");
    struct Case
    {
        std::size_t tool;
        ShellSelection selection;
        const char* kind;
    };
    const Case cases[] = {
        {0, {SelectionKind::MultipleFiles, {b, a}}, "Files"},
        {5, {SelectionKind::Folder, {scans}}, "Folder"},
    };
    for (const Case& c : cases) {
        std::wstring request;
        ASSERT_EQ(WriteShellRequest(kTools[c.tool], c.selection, &request), S_OK);
        ASSERT_EQ(request.rfind(Folder(), 0), 0u) << "written where the receiver looks";

        const Outcome outcome = Receive(L"--shell-request " + Quoted(request));

        std::vector<std::string> expected = {"form: shell-request", "request: " + Utf8(request),
                                             "tool: " + Utf8(kTools[c.tool].key),
                                             std::string("kind: ") + c.kind};
        for (std::size_t i = 0; i < c.selection.paths.size(); ++i) {
            expected.push_back("path[" + std::to_string(i) + "]: " + Utf8(c.selection.paths[i]));
        }
        expected.insert(expected.end(), {"request file: deleted", "result: taken", "exit code: 0"});
        EXPECT_EQ(outcome.exitCode, 0u);
        EXPECT_EQ(outcome.facts, expected);
        EXPECT_FALSE(Exists(request));
    }
}

TEST_F(ReceiverProgram, TakesEverySampleRequestFile)
{
    // docs/samples, which the build copies beside the test executables (tests/dll).
    const std::wstring samples = ExecutableFolder() + L"\\request-samples\\";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((samples + L"*.json").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no sample request files";
    std::vector<std::wstring> names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);

    for (const std::wstring& name : names) {
        const std::string bytes = ReadFileBytes(samples + name);
        rr::ShellRequest expected;
        std::wstring message;
        ASSERT_EQ(rr::ValidateShellRequest(bytes, expected, message), rr::ReceiveStatus::Taken)
            << Utf8(name) << ": " << Utf8(message);
        const std::wstring request = AddRequest(bytes);
        const Outcome outcome = Receive(L"--shell-request " + Quoted(request));
        EXPECT_EQ(outcome.exitCode, 0u) << Utf8(name);
        std::vector<std::string> paths;
        for (const std::string& fact : outcome.facts) {
            if (fact.rfind("path[", 0) == 0) {
                paths.push_back(fact.substr(fact.find("]: ") + 3));
            }
        }
        std::vector<std::string> expectedPaths;
        for (const std::wstring& path : expected.paths) {
            expectedPaths.push_back(Utf8(path));
        }
        EXPECT_EQ(paths, expectedPaths) << Utf8(name);
        EXPECT_FALSE(Exists(request)) << Utf8(name);
    }
}

TEST_F(ReceiverProgram, TakesARequestOfExactlyTheLimit)
{
    const std::wstring request = AddRequest(FolderRequestOfSize(rr::kMaxShellRequestBytes));
    const Outcome outcome = Receive(L"--shell-request " + Quoted(request));
    EXPECT_EQ(outcome.exitCode, 0u);
    ASSERT_GE(outcome.facts.size(), 4u);
    EXPECT_EQ(outcome.facts[3], "kind: Folder");
    EXPECT_FALSE(Exists(request));
}

TEST_F(ReceiverProgram, RefusesABadRequestAndDeletesIt)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        DWORD exitCode;
    };
    const Case cases[] = {
        {"invalid JSON", kFilesRequest.substr(0, 40), 6},
        {"unknown Version",
         R"({"Version":2,"ToolKey":"merge","ItemKind":"Files","Paths":["C:\\a.pdf","C:\\b.pdf"]})",
         7},
        {"a byte over the limit", FolderRequestOfSize(rr::kMaxShellRequestBytes + 1), 5},
    };
    for (const Case& c : cases) {
        const std::wstring request = AddRequest(c.bytes);
        const Outcome outcome = Receive(L"--shell-request " + Quoted(request));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
        const std::vector<std::string> head = {"form: shell-request", "request: " + Utf8(request),
                                               "request file: deleted"};
        ASSERT_EQ(outcome.facts.size(), 5u) << c.name;
        EXPECT_EQ(std::vector<std::string>(outcome.facts.begin(), outcome.facts.begin() + 3), head)
            << c.name;
        EXPECT_EQ(outcome.facts[3].rfind("result: refused: the request ", 0), 0u)
            << c.name << ": " << outcome.facts[3];
        EXPECT_EQ(outcome.facts[4], "exit code: " + std::to_string(c.exitCode)) << c.name;
        EXPECT_FALSE(Exists(request)) << c.name;
    }
}

TEST_F(ReceiverProgram, RefusesAPathItMustNotTouchAndLeavesTheFileAsItWas)
{
    Root().AddFolder(L"elsewhere");
    Root().AddFolder(L"temp\\ZanforPdfTools\\shell-launch\\sub");
    const std::wstring name = NewRequestName();
    struct Case
    {
        const char* name;
        std::wstring path;
        DWORD exitCode;
    };
    const Case cases[] = {
        {"outside the folder", Root() / (L"elsewhere\\" + name), 3},
        {"in a subfolder", Folder() + L"\\sub\\" + name, 3},
        {"above the folder through ..", Folder() + L"\\..\\" + name, 3},
        {"a wrong name", Folder() + L"\\notes.json", 3},
        {"the temporary name", Folder() + L"\\" + name + L".tmp", 3},
    };
    for (const Case& c : cases) {
        const std::wstring path =
            Root().AddFile(c.path.substr(Root().Path().size() + 1), kFilesRequest);
        const Outcome outcome = Receive(L"--shell-request " + Quoted(path));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
        ASSERT_EQ(outcome.facts.size(), 5u) << c.name;
        EXPECT_EQ(outcome.facts[2], "request file: not deleted") << c.name;
        EXPECT_EQ(outcome.facts[3],
                  "result: refused: the path is not a file shell-<GUID>.json directly in " +
                      Utf8(Folder()))
            << c.name;
        EXPECT_EQ(ReadFileBytes(path), kFilesRequest) << c.name << ": untouched";
    }
}

TEST_F(ReceiverProgram, RefusesARequestThatIsNotAPlainFile)
{
    const std::wstring request = Folder() + L"\\" + NewRequestName();
    Outcome outcome = Receive(L"--shell-request " + Quoted(request));
    EXPECT_EQ(outcome.exitCode, 4u);
    ASSERT_EQ(outcome.facts.size(), 5u);
    EXPECT_EQ(outcome.facts[3], "result: refused: the request file does not exist");

    ASSERT_TRUE(CreateDirectoryW(request.c_str(), nullptr));
    outcome = Receive(L"--shell-request " + Quoted(request));
    EXPECT_EQ(outcome.exitCode, 4u);
    ASSERT_EQ(outcome.facts.size(), 5u);
    EXPECT_EQ(outcome.facts[3], "result: refused: the request file is a folder");
    EXPECT_TRUE(Exists(request)) << "a folder named like a request stays";
}

// Wine always adds the archive attribute, so a file whose only attribute is read-only, as off
// NTFS, is seen here only through the attributes that the receiver sets.
TEST(WritableAttributes, ClearReadOnlyAndNeverLeaveNone)
{
    struct Case
    {
        DWORD attributes;
        DWORD writable;
    };
    const Case cases[] = {
        {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_NORMAL},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rr::WritableAttributes(c.attributes), c.writable) << std::hex << c.attributes;
    }
}

// Two clicks' receivers started together on one request: exactly one takes it, in every round.
TEST_F(ReceiverProgram, TwoReceiversStartedTogetherTakeARequestOnce)
{
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::wstring request = AddRequest(kFilesRequest);
        const std::vector<DWORD> exitCodes =
            ReceiveTogether(L"--shell-request " + Quoted(request), 2);
        ASSERT_EQ(exitCodes.size(), 2u);
        const auto takers = std::count(exitCodes.begin(), exitCodes.end(), 0u);
        EXPECT_EQ(takers, 1) << "round " << round << ": exit codes " << exitCodes[0] << " and "
                             << exitCodes[1];
        EXPECT_FALSE(Exists(request)) << "round " << round;
    }
}

// Another program holds the request open, sharing read and delete: Windows removes the name at
// once, Wine only when that program lets go. A receiver must not call the request deleted while
// its name still opens, or a second receiver takes it again.
TEST_F(ReceiverProgram, ARequestAnotherProgramHoldsIsTakenOnce)
{
    const std::wstring request = AddRequest(kFilesRequest);
    const HANDLE held =
        CreateFileW(request.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    const Outcome first = Receive(L"--shell-request " + Quoted(request));
    const Outcome second = Receive(L"--shell-request " + Quoted(request));
    CloseHandle(held);
    const int takers = (first.exitCode == 0) + (second.exitCode == 0);
    EXPECT_LE(takers, 1) << "exit codes " << first.exitCode << " and " << second.exitCode;
    if (first.exitCode == 0) {
        EXPECT_FALSE(Exists(request)) << "taken and said deleted, yet still there";
    }
}

// TMP in a folder that several users share: whoever makes shell-launch first owns it. One that
// another user made is refused, and its request is left alone.
TEST_F(ReceiverProgram, RefusesAShellLaunchFolderThatAnotherUserOwns)
{
    const std::wstring request = AddRequest(kFilesRequest);
    PSID other = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-21-1004336348-1177238915-682003330-1001", &other));
    const std::unique_ptr<void, decltype(&LocalFree)> heldSid(other, &LocalFree);
    // Giving a folder to another owner takes the restore privilege, which an elevated
    // administrator holds but has not enabled.
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES restore{};
        restore.PrivilegeCount = 1;
        restore.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &restore.Privileges[0].Luid)) {
            AdjustTokenPrivileges(token, FALSE, &restore, 0, nullptr, nullptr);
        }
        CloseHandle(token);
    }
    std::wstring folder = Folder();
    if (SetNamedSecurityInfoW(folder.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, other,
                              nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        GTEST_SKIP() << "the folder's owner cannot be set here: " << GetLastError();
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                    &owner, nullptr, nullptr, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::unique_ptr<void, decltype(&LocalFree)> heldDescriptor(descriptor, &LocalFree);
    if (!EqualSid(owner, other)) {
        GTEST_SKIP() << "this file system keeps no owner that it was given";
    }
    const Outcome outcome = Receive(L"--shell-request " + Quoted(request));
    EXPECT_EQ(outcome.exitCode, 11u);
    EXPECT_TRUE(Exists(request)) << "another user's request is left alone";
    ASSERT_FALSE(outcome.facts.empty());
}

TEST_F(ReceiverProgram, TakesTheFileFormAndLeavesTheFile)
{
    const std::wstring pdf = Root().AddFile(L"My report.pdf");
    const Outcome outcome = Receive(L"--tool compress --file " + Quoted(pdf));
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(outcome.facts,
              (std::vector<std::string>{"form: file", "tool: compress", "path[0]: " + Utf8(pdf),
                                        "result: taken", "exit code: 0"}));
    EXPECT_EQ(ReadFileBytes(pdf), "%PDF-1.7\n");

    // Open for writing in an editor or a sync client, which share everything: still taken.
    const HANDLE held = CreateFileW(pdf.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    const Outcome whileHeld = Receive(L"--tool compress --file " + Quoted(pdf));
    CloseHandle(held);
    EXPECT_EQ(whileHeld.exitCode, 0u) << "a file another program holds open for writing";
    EXPECT_EQ(whileHeld.facts, outcome.facts);

    // The long-path form of a file on a drive is no device.
    const Outcome prefixed = Receive(L"--tool compress --file " + Quoted(L"\\\\?\\" + pdf));
    EXPECT_EQ(prefixed.exitCode, 0u) << (prefixed.facts.empty() ? "" : prefixed.facts.back());
}

TEST_F(ReceiverProgram, RefusesWhatIsNotALaunch)
{
    const std::wstring pdf = Root().AddFile(L"a.pdf");
    const std::wstring folder = Root().AddFolder(L"Folder.pdf");
    const std::wstring pipeName = L"\\\\.\\pipe\\zpt-receiver-test-" + NewGuidText();
    // Listening all along, so that a receiver that so much as connects is seen.
    const HANDLE pipe =
        CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
    OVERLAPPED listening{};
    listening.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_FALSE(ConnectNamedPipe(pipe, &listening));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    struct Case
    {
        const char* name;
        std::wstring arguments;
        DWORD exitCode;
        const char* form;
    };
    const Case cases[] = {
        {"a missing file", L"--tool ocr --file " + Quoted(Root() / L"missing.pdf"), 8, "file"},
        {"a folder", L"--tool ocr --file " + Quoted(folder), 8, "file"},
        {"the null device", L"--tool ocr --file NUL", 8, "file"},
        {"the console", L"--tool ocr --file CON", 8, "file"},
        {"a pipe", L"--tool ocr --file " + pipeName, 8, "file"},
        {"the pipe with forward slashes",
         L"--tool ocr --file //./pipe/" + pipeName.substr(pipeName.find_last_of(L'\\') + 1), 8,
         "file"},
        {"the pipe after \\\\?\\",
         L"--tool ocr --file \\\\?\\pipe\\" + pipeName.substr(pipeName.find_last_of(L'\\') + 1), 8,
         "file"},
        {"the object namespace's root", L"--tool ocr --file \\\\?\\GLOBALROOT\\Device\\Null", 8,
         "file"},
        {"the NT form of a file", L"--tool ocr --file " + Quoted(L"\\??\\" + pdf), 8, "file"},
        {"a control character", L"--tool ocr --file " + Quoted(pdf + L"\x01"), 8, "file"},
        {"an unknown tool", L"--tool shred --file " + Quoted(pdf), 2, "file"},
        {"no arguments", L"", 2, "none"},
        {"a form of its own", L"--open " + Quoted(pdf), 2, "none"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Receive(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
        ASSERT_EQ(outcome.facts.size(), 3u) << c.name;
        EXPECT_EQ(outcome.facts[0], std::string("form: ") + c.form) << c.name;
        EXPECT_EQ(outcome.facts[1].rfind("result: refused: ", 0), 0u) << c.name;
    }
    // No receiver connected: a pipe's server could have acted as the receiver.
    EXPECT_EQ(WaitForSingleObject(listening.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "a receiver connected to the pipe";
    CancelIo(pipe);
    CloseHandle(pipe);
    CloseHandle(listening.hEvent);
    EXPECT_EQ(ReadFileBytes(pdf), "%PDF-1.7\n");
    EXPECT_TRUE(Exists(folder));
}

TEST_F(ReceiverProgram, RefusesAnArgumentByItsTextAlone)
{
    const std::wstring name = NewRequestName();
    struct Case
    {
        const char* name;
        std::wstring path;
        const char* reported; // how the report spells it
    };
    const Case cases[] = {
        {"a share", LR"(\\zpt-no-host\share\)" + name, nullptr},
        {"a share with forward slashes", L"//zpt-no-host/share/" + name, nullptr},
        {"a device path", LR"(\\.\)" + Folder() + L"\\" + name, nullptr},
        {"a control character", Folder() + L"\\x\x01\\..\\" + name, "\\x<U+0001>\\..\\"},
        {"a line of its own", Folder() + L"\\x\nresult: taken\\..\\" + name,
         "\\x<U+000A>result: taken\\..\\"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Receive(L"--shell-request " + Quoted(c.path));
        EXPECT_EQ(outcome.exitCode, 3u) << c.name;
        ASSERT_EQ(outcome.facts.size(), 5u) << c.name << ": no line added";
        if (c.reported != nullptr) {
            EXPECT_NE(outcome.facts[1].find(c.reported), std::string::npos)
                << c.name << ": " << outcome.facts[1];
        } else {
            EXPECT_EQ(outcome.facts[1], "request: " + Utf8(c.path)) << c.name;
        }
        EXPECT_EQ(outcome.facts[2], "request file: not deleted") << c.name;
        EXPECT_EQ(outcome.facts[3],
                  "result: refused: the path is not a file shell-<GUID>.json directly in " +
                      Utf8(Folder()))
            << c.name;
    }
}

// What a planted file would hand over, with a canary outside the folder that holds a request
// of its own: it must stay as it was.
TEST_F(ReceiverProgram, TakesOnlyThePlainFileItReadAndDeleted)
{
    Root().AddFolder(L"outside");
    const std::wstring canary = Root().AddFile(L"outside\\canary.json", kFilesRequest);
    const std::wstring image = ExecutableFolder() + L"\\Zanfor PDF Tools.exe";
    std::optional<ImageMapping> mapping;
    struct Case
    {
        const char* name;
        std::function<std::wstring()> plant; // the request's path
        DWORD exitCode;
        const char* result;
        bool deleted;
    };
    const Case cases[] = {
        {"a hard link to a file outside",
         [&] {
             const std::wstring link = Folder() + L"\\" + NewRequestName();
             EXPECT_TRUE(CreateHardLinkW(link.c_str(), canary.c_str(), nullptr));
             return link;
         },
         4, "result: refused: the request file has more than one name", false},
        {"a read-only request",
         [&] {
             const std::wstring request = AddRequest(kFilesRequest);
             EXPECT_TRUE(SetFileAttributesW(request.c_str(), FILE_ATTRIBUTE_READONLY));
             return request;
         },
         0, "result: taken", true},
        {"a 0x00 after the document",
         [&] { return AddRequest(kFilesRequest + std::string(1, '\0')); }, 6,
         "result: refused: the request is not JSON in UTF-8: it holds a 0x00 byte", true},
        {"a control character in a path",
         [&] {
             return AddRequest(R"({"Version":1,"ToolKey":"ocr","ItemKind":"Folder",)"
                               R"("Paths":["C:\\a\u000a"]})");
         },
         7,
         "result: refused: the request is invalid: a path holds a control character, which no "
         "file name holds",
         true},
        {"8 MiB of nested arrays",
         [&] { return AddRequest(DeeplyNestedRequest(4194000, rr::kMaxShellRequestBytes)); }, 7,
         "result: refused: the request is invalid: it is nested deeper than a request", true},
        {"a request mapped as an image, which cannot be deleted",
         [&] {
             const std::wstring request = Folder() + L"\\" + NewRequestName();
             EXPECT_TRUE(CopyFileW(image.c_str(), request.c_str(), TRUE));
             mapping.emplace(request);
             EXPECT_TRUE(mapping->IsMapped());
             return request;
         },
         10, "result: refused: the request file cannot be deleted (Windows error ", false},
        // The receiver clears read-only to delete it, and the delete still fails: it must give
        // the attribute back.
        {"a read-only request mapped as an image",
         [&] {
             const std::wstring request = Folder() + L"\\" + NewRequestName();
             EXPECT_TRUE(CopyFileW(image.c_str(), request.c_str(), TRUE));
             mapping.emplace(request);
             EXPECT_TRUE(mapping->IsMapped());
             EXPECT_TRUE(SetFileAttributesW(request.c_str(), FILE_ATTRIBUTE_READONLY));
             return request;
         },
         10, "result: refused: the request file cannot be deleted (Windows error ", false},
    };
    for (const Case& c : cases) {
        const std::wstring request = c.plant();
        const DWORD attributesBefore = GetFileAttributesW(request.c_str());
        const Outcome outcome = Receive(L"--shell-request " + Quoted(request));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name;
        ASSERT_GE(outcome.facts.size(), 4u) << c.name;
        const std::size_t last = outcome.facts.size() - 1;
        EXPECT_EQ(outcome.facts[last - 2],
                  c.deleted ? "request file: deleted" : "request file: not deleted")
            << c.name;
        EXPECT_EQ(outcome.facts[last - 1].rfind(c.result, 0), 0u)
            << c.name << ": " << outcome.facts[last - 1];
        EXPECT_EQ(Exists(request), !c.deleted) << c.name;
        if (!c.deleted && Exists(request)) {
            EXPECT_EQ(GetFileAttributesW(request.c_str()), attributesBefore)
                << c.name << ": a request that stays keeps its attributes";
        }
        EXPECT_EQ(ReadFileBytes(canary), kFilesRequest) << c.name << ": the canary";
        mapping.reset();
    }
}

TEST_F(ReceiverProgram, RefusesAShellLaunchFolderOnAShareWithoutOpeningIt)
{
    const std::wstring share = LR"(\\zpt-no-host\share\temp)";
    const TemporaryDirectoryOverride temp(share);
    ASSERT_TRUE(temp.Applied());
    const std::wstring request = share + L"\\ZanforPdfTools\\shell-launch\\" + NewRequestName();
    const Outcome outcome = Receive(L"--shell-request " + Quoted(request));
    EXPECT_EQ(outcome.exitCode, 11u);
    EXPECT_EQ(outcome.facts,
              (std::vector<std::string>{
                  "form: shell-request", "request: " + Utf8(request), "request file: not deleted",
                  "result: refused: the shell-launch folder " + Utf8(share) +
                      "\\ZanforPdfTools\\shell-launch is not on a local drive",
                  "exit code: 11"}));
}

TEST_F(ReceiverProgram, RefusesAFolderThatDiffersFromShellLaunchInCase)
{
    const std::wstring parent = ParentOf(Folder());
    const std::wstring name = NewRequestName();

    // Beside the real folder, where the file system keeps case apart (Wine): the argument may
    // name the twin, but only the real folder is opened.
    const std::wstring twin = parent + L"\\SHELL-LAUNCH";
    if (CreateDirectoryW(twin.c_str(), nullptr)) {
        const std::wstring planted = twin + L"\\" + name;
        ASSERT_TRUE(WriteFileBytes(planted, kFilesRequest));
        const Outcome outcome = Receive(L"--shell-request " + Quoted(planted));
        EXPECT_EQ(outcome.exitCode, 4u);
        ASSERT_EQ(outcome.facts.size(), 5u);
        EXPECT_EQ(outcome.facts[3], "result: refused: the request file does not exist");
        EXPECT_EQ(ReadFileBytes(planted), kFilesRequest);
        ASSERT_TRUE(RemoveTree(twin));
    } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }

    // In place of the real folder: opened without regard to case, refused by its final path.
    ASSERT_TRUE(RemoveDirectoryW(Folder().c_str()));
    const std::wstring only = parent + L"\\Shell-Launch";
    ASSERT_TRUE(CreateDirectoryW(only.c_str(), nullptr));
    const std::wstring planted = only + L"\\" + name;
    ASSERT_TRUE(WriteFileBytes(planted, kFilesRequest));
    const Outcome outcome = Receive(L"--shell-request " + Quoted(Folder() + L"\\" + name));
    EXPECT_EQ(outcome.exitCode, 11u);
    ASSERT_EQ(outcome.facts.size(), 5u);
    EXPECT_EQ(outcome.facts[3], "result: refused: the shell-launch folder is not a plain folder");
    EXPECT_EQ(ReadFileBytes(planted), kFilesRequest);
}

// A junction made as any user may make one, with FSCTL_SET_REPARSE_POINT. The buffer is the
// mount point form of REPARSE_DATA_BUFFER, which only the driver kit's headers declare.
bool MakeJunction(const std::wstring& junction, const std::wstring& target)
{
    if (!CreateDirectoryW(junction.c_str(), nullptr)) {
        return false;
    }
    const std::wstring substitute = L"\\??\\" + target;
    const std::size_t substituteBytes = substitute.size() * sizeof(wchar_t);
    const std::size_t printBytes = target.size() * sizeof(wchar_t);
    const std::size_t dataBytes = 8 + substituteBytes + 2 + printBytes + 2;
    std::vector<BYTE> buffer(8 + dataBytes, 0);
    const auto put16 = [&buffer](std::size_t at, std::size_t value) {
        buffer[at] = static_cast<BYTE>(value & 0xFF);
        buffer[at + 1] = static_cast<BYTE>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(buffer.data(), &tag, sizeof tag);
    put16(4, dataBytes);
    put16(8, 0);                    // substitute name offset
    put16(10, substituteBytes);     // and length
    put16(12, substituteBytes + 2); // print name offset
    put16(14, printBytes);          // and length
    memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes);
    memcpy(buffer.data() + 16 + substituteBytes + 2, target.c_str(), printBytes);
    const HANDLE folder =
        CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD returned = 0;
    const bool made =
        DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != FALSE;
    CloseHandle(folder);
    return made;
}

TEST_F(ReceiverProgram, RefusesAJunctionInPlaceOfTheFolderAndFollowsOneAbove)
{
    if (UnderWine()) {
        GTEST_SKIP() << "Wine: no junctions (FSCTL_SET_REPARSE_POINT); receiver_links_test.sh "
                        "plants Unix symbolic links in their places";
    }
    const std::wstring elsewhere = Root().AddFolder(L"elsewhere");
    const std::wstring outside = Root().AddFile(L"elsewhere\\" + NewRequestName(), kFilesRequest);
    ASSERT_TRUE(RemoveDirectoryW(Folder().c_str()));
    ASSERT_TRUE(MakeJunction(Folder(), elsewhere)) << GetLastError();
    Outcome outcome = Receive(L"--shell-request " + Quoted(Folder() + L"\\" + NameOf(outside)));
    EXPECT_EQ(outcome.exitCode, 11u);
    ASSERT_EQ(outcome.facts.size(), 5u);
    EXPECT_EQ(outcome.facts[3], "result: refused: the shell-launch folder is not a plain folder");
    EXPECT_EQ(ReadFileBytes(outside), kFilesRequest);
    ASSERT_TRUE(RemoveDirectoryW(Folder().c_str())) << "the junction, not its target";

    // ZanforPdfTools a junction: the extension writes through it, and the receiver follows it.
    const std::wstring moved = Root().AddFolder(L"moved");
    Root().AddFolder(L"moved\\shell-launch");
    const std::wstring parent = ParentOf(Folder());
    ASSERT_TRUE(RemoveDirectoryW(parent.c_str()));
    ASSERT_TRUE(MakeJunction(parent, moved)) << GetLastError();
    const std::wstring request = AddRequest(kFilesRequest);
    outcome = Receive(L"--shell-request " + Quoted(request));
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_FALSE(Exists(moved + L"\\shell-launch\\" + NameOf(request)));
    EXPECT_EQ(ReadFileBytes(outside), kFilesRequest);
    EXPECT_TRUE(RemoveDirectoryW(parent.c_str()));
}

TEST_F(ReceiverProgram, RefusesASymbolicLinkAtTheFileOrTheFolder)
{
    if (UnderWine()) {
        GTEST_SKIP() << "Wine: CreateSymbolicLinkW reports success and makes nothing; "
                        "receiver_links_test.sh plants Unix symbolic links instead";
    }
    const std::wstring target = Root().AddFile(L"precious.json", kFilesRequest);
    const std::wstring link = Folder() + L"\\" + NewRequestName();
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "symbolic links need developer mode or the privilege on this machine ("
                     << GetLastError() << ")";
    }
    Outcome outcome = Receive(L"--shell-request " + Quoted(link));
    EXPECT_EQ(outcome.exitCode, 4u);
    ASSERT_EQ(outcome.facts.size(), 5u);
    EXPECT_EQ(outcome.facts[3], "result: refused: the request file is not a plain file");
    EXPECT_EQ(ReadFileBytes(target), kFilesRequest);
    EXPECT_TRUE(Exists(link));
    ASSERT_TRUE(DeleteFileW(link.c_str()));

    const std::wstring elsewhere = Root().AddFolder(L"elsewhere");
    const std::wstring outside = Root().AddFile(L"elsewhere\\" + NewRequestName(), kFilesRequest);
    ASSERT_TRUE(RemoveDirectoryW(Folder().c_str()));
    ASSERT_TRUE(CreateSymbolicLinkW(Folder().c_str(), elsewhere.c_str(),
                                    SYMBOLIC_LINK_FLAG_DIRECTORY |
                                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    outcome = Receive(L"--shell-request " + Quoted(Folder() + L"\\" + NameOf(outside)));
    EXPECT_EQ(outcome.exitCode, 11u);
    EXPECT_EQ(ReadFileBytes(outside), kFilesRequest);
    EXPECT_TRUE(RemoveDirectoryW(Folder().c_str()));
}

} // namespace
