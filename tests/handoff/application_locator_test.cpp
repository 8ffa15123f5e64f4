// The locator against the simulated loader, package services and file system.
#include "handoff/application_locator.h"

#include "module/module_state.h"
#include "support/sim_test.h"

#include <string>
#include <vector>

namespace {

const wchar_t kModuleFolder[] = L"C:\\Program Files\\Zanfor\\Shell";
const wchar_t kModulePath[] =
    L"C:\\Program Files\\Zanfor\\Shell\\ZanforPdfTools.ShellExtension.dll";
const wchar_t kFamilyName[] = L"ZanforPdfTools_8wekyb3d8bbwe";
const wchar_t kPackagePath[] =
    L"C:\\Program Files\\WindowsApps\\ZanforPdfTools_1.0.3.0_x64__8wekyb3d8bbwe";

class Locator : public SimTest
{
protected:
    // A handle of its own, so that a lookup of the null module (Explorer) shows.
    const HMODULE module = reinterpret_cast<HMODULE>(std::uintptr_t{0x7FF812340000});

    void SetUp() override
    {
        SimTest::SetUp();
        g_moduleHandle = module;
        sim::SetModulePath(module, kModulePath);
    }
    void TearDown() override
    {
        g_moduleHandle = nullptr;
        SimTest::TearDown();
    }

    static std::wstring InModuleFolder(const wchar_t* name)
    {
        return std::wstring(kModuleFolder) + L"\\" + name;
    }
    static std::wstring InPackage(const wchar_t* name)
    {
        return std::wstring(kPackagePath) + L"\\" + name;
    }
};

TEST_F(Locator, WithoutPackageIdentityEverythingComesFromTheModuleFolder)
{
    EXPECT_EQ(GetCurrentPackageFamilyNameString(), L"");
    EXPECT_EQ(GetCurrentPackagePathString(), L"");
    EXPECT_EQ(GetModuleFilePath(), kModulePath);
    // No file is there: the module-folder path is used without a probe.
    EXPECT_EQ(GetApplicationExecutablePath(), InModuleFolder(L"Zanfor PDF Tools.exe"));
    EXPECT_EQ(GetContextMenuIconLocation(), InModuleFolder(L"Zanfor PDF Tools.exe") + L",0");
    EXPECT_EQ(sim::CallCount("GetFileAttributesW"), 0u);
}

TEST_F(Locator, PackageFolderFilesWinOnlyWhenTheyAreFiles)
{
    enum class Entry
    {
        Missing,
        File,
        Directory,
    };
    struct Case
    {
        const char* what;
        Entry executable;
        Entry icon;
        std::wstring expectedExecutable;
        std::wstring expectedIcon;
    };
    const std::wstring packageExe = InPackage(L"Zanfor PDF Tools.exe");
    const std::wstring packageIcon = InPackage(L"Assets\\ContextMenuIcon.ico");
    const std::wstring moduleExe = InModuleFolder(L"Zanfor PDF Tools.exe");
    const Case cases[] = {
        {"both in the package", Entry::File, Entry::File, packageExe, packageIcon + L",0"},
        {"no icon file", Entry::File, Entry::Missing, packageExe, packageExe + L",0"},
        {"no executable", Entry::Missing, Entry::File, moduleExe, packageIcon + L",0"},
        {"neither", Entry::Missing, Entry::Missing, moduleExe, moduleExe + L",0"},
        {"directories named like both", Entry::Directory, Entry::Directory, moduleExe,
         moduleExe + L",0"},
        {"a directory named like the icon", Entry::File, Entry::Directory, packageExe,
         packageExe + L",0"},
    };
    for (const Case& c : cases) {
        sim::Reset();
        g_moduleHandle = module;
        sim::SetModulePath(module, kModulePath);
        sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, kPackagePath});
        sim::AddDirectory(InPackage(L"Assets"));
        const auto place = [](Entry entry, const std::wstring& path) {
            if (entry == Entry::File) {
                sim::AddFile(path);
            } else if (entry == Entry::Directory) {
                sim::AddDirectory(path);
            }
        };
        place(c.executable, packageExe);
        place(c.icon, packageIcon);

        EXPECT_EQ(GetCurrentPackageFamilyNameString(), kFamilyName) << c.what;
        EXPECT_EQ(GetCurrentPackagePathString(), kPackagePath) << c.what;
        EXPECT_EQ(GetApplicationExecutablePath(), c.expectedExecutable) << c.what;
        EXPECT_EQ(GetContextMenuIconLocation(), c.expectedIcon) << c.what;
    }
}

TEST_F(Locator, APackagePathEndingInABackslashIsJoinedUnchanged)
{
    sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, L"D:\\Pkg\\"});
    // The simulated file system does not fold doubled separators, so the files sit at the
    // doubled paths: the answer shows the path as it was joined.
    sim::AddFile(L"D:\\Pkg\\\\Zanfor PDF Tools.exe");
    EXPECT_EQ(GetApplicationExecutablePath(), L"D:\\Pkg\\\\Zanfor PDF Tools.exe");
    EXPECT_EQ(GetContextMenuIconLocation(), L"D:\\Pkg\\\\Zanfor PDF Tools.exe,0");
    sim::AddFile(L"D:\\Pkg\\\\Assets\\ContextMenuIcon.ico");
    EXPECT_EQ(GetContextMenuIconLocation(), L"D:\\Pkg\\\\Assets\\ContextMenuIcon.ico,0");
}

TEST_F(Locator, AnswersFollowChangesOnDisk)
{
    sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, kPackagePath});
    const std::wstring moduleExe = InModuleFolder(L"Zanfor PDF Tools.exe");
    EXPECT_EQ(GetContextMenuIconLocation(), moduleExe + L",0");
    sim::AddFile(InPackage(L"Assets\\ContextMenuIcon.ico"));
    EXPECT_EQ(GetContextMenuIconLocation(), InPackage(L"Assets\\ContextMenuIcon.ico") + L",0");
    sim::AddFile(InPackage(L"Zanfor PDF Tools.exe"));
    EXPECT_EQ(GetApplicationExecutablePath(), InPackage(L"Zanfor PDF Tools.exe"));
    sim::RemovePath(InPackage(L"Zanfor PDF Tools.exe"));
    EXPECT_EQ(GetApplicationExecutablePath(), moduleExe);
    sim::SetPackageIdentity(std::nullopt);
    EXPECT_EQ(GetContextMenuIconLocation(), moduleExe + L",0");
}

TEST_F(Locator, PackageQueriesAcceptOnlyTheExpectedAnswers)
{
    struct Case
    {
        const char* what;
        unsigned occurrence;
        DWORD answer;
    };
    const Case cases[] = {
        {"the length query fails", 1, ERROR_GEN_FAILURE},
        {"the length query succeeds without a buffer", 1, ERROR_SUCCESS},
        {"the length query wants a buffer of no length", 1, ERROR_INSUFFICIENT_BUFFER},
        {"the length query finds no package", 1, APPMODEL_ERROR_NO_PACKAGE},
        {"the text query fails", 2, ERROR_GEN_FAILURE},
        {"the text query still wants more room", 2, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const char* function : {"GetCurrentPackageFamilyName", "GetCurrentPackagePath"}) {
        for (const Case& c : cases) {
            sim::Reset();
            sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, kPackagePath});
            sim::FailCall(function, c.occurrence, {c.answer, E_FAIL});
            const bool family = std::string(function) == "GetCurrentPackageFamilyName";
            const std::wstring answer =
                family ? GetCurrentPackageFamilyNameString() : GetCurrentPackagePathString();
            EXPECT_EQ(answer, L"") << function << ": " << c.what;
            EXPECT_EQ(sim::CallCount(function), c.occurrence) << function << ": " << c.what;
        }
    }
}

TEST_F(Locator, AFailingPackagePathQueryFallsBackToTheModuleFolder)
{
    sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, kPackagePath});
    sim::AddFile(InPackage(L"Zanfor PDF Tools.exe"));
    sim::AddFile(InPackage(L"Assets\\ContextMenuIcon.ico"));
    sim::FailCall("GetCurrentPackagePath", 1, {ERROR_GEN_FAILURE, E_FAIL});
    EXPECT_EQ(GetApplicationExecutablePath(), InModuleFolder(L"Zanfor PDF Tools.exe"));
    // The icon asks twice: for the icon, then through the executable; only the first fails.
    sim::FailCall("GetCurrentPackagePath", 3, {ERROR_GEN_FAILURE, E_FAIL});
    EXPECT_EQ(GetContextMenuIconLocation(), InPackage(L"Zanfor PDF Tools.exe") + L",0");
}

TEST_F(Locator, PackageAnswersKeepEveryCharacterButTheTerminator)
{
    const std::wstring family = L"A";
    const std::wstring path = L"E:\\\u00C9t\u00E9 \u0444\u0430\u0439\u043B \xD83D\xDCC4";
    sim::SetPackageIdentity(sim::PackageIdentity{family, path});
    EXPECT_EQ(GetCurrentPackageFamilyNameString(), family);
    EXPECT_EQ(GetCurrentPackagePathString(), path);
    EXPECT_EQ(sim::CallCount("GetCurrentPackageFamilyName"), 2u);
    EXPECT_EQ(sim::CallCount("GetCurrentPackagePath"), 2u);
}

// A module path of exactly `length` characters in a folder of its own.
std::wstring ModulePathOfLength(std::size_t length)
{
    const std::wstring name = L"\\ZanforPdfTools.ShellExtension.dll";
    std::wstring path = L"C:\\";
    while (path.size() + name.size() < length) {
        path += (path.size() % 50 == 49) ? L'\\' : L'd';
    }
    path.resize(length - name.size());
    if (path.back() == L'\\') {
        path.back() = L'e';
    }
    return path + name;
}

TEST_F(Locator, LongModulePathsComeBackWholeAfterDoubling)
{
    struct Case
    {
        std::size_t length;
        std::vector<DWORD> bufferLengths;
    };
    const Case cases[] = {
        {100, {260}},
        {258, {260}},
        {259, {260, 520}},
        {260, {260, 520}},
        {300, {260, 520}},
        {518, {260, 520}},
        {519, {260, 520, 1040}},
        {521, {260, 520, 1040}},
        {1500, {260, 520, 1040, 2080}},
        {32767, {260, 520, 1040, 2080, 4160, 8320, 16640, 33280}},
    };
    for (const Case& c : cases) {
        sim::Reset();
        const std::wstring path = ModulePathOfLength(c.length);
        ASSERT_EQ(path.size(), c.length);
        sim::SetModulePath(module, path);
        EXPECT_EQ(GetModuleFilePath(), path) << c.length;
        EXPECT_EQ(sim::ModuleFileNameBufferLengths(), c.bufferLengths) << c.length;
        EXPECT_EQ(sim::CallCount("GetModuleFileNameW"), c.bufferLengths.size()) << c.length;
        EXPECT_EQ(GetApplicationExecutablePath(),
                  GetParentDirectory(path) + L"\\Zanfor PDF Tools.exe")
            << c.length;
    }
}

TEST_F(Locator, WithoutAModuleFolderTheBareNameIsUsed)
{
    struct Case
    {
        const char* what;
        std::wstring modulePath;
        unsigned failingCall; // 0: none
        std::wstring expectedModulePath;
        std::wstring expectedExecutable;
    };
    const Case cases[] = {
        {"the first call fails", kModulePath, 1, L"", L"Zanfor PDF Tools.exe"},
        {"the call after doubling fails", ModulePathOfLength(400), 2, L"", L"Zanfor PDF Tools.exe"},
        {"a path without separator", L"module.dll", 0, L"module.dll", L"Zanfor PDF Tools.exe"},
        {"a module in a drive's root", L"C:\\x.dll", 0, L"C:\\x.dll", L"C:\\Zanfor PDF Tools.exe"},
    };
    for (const Case& c : cases) {
        // Each answer on a fresh machine, so that the chosen call fails for each of them.
        const auto prepare = [&] {
            sim::Reset();
            sim::SetModulePath(module, c.modulePath);
            if (c.failingCall != 0) {
                sim::FailCall("GetModuleFileNameW", c.failingCall, {ERROR_GEN_FAILURE, E_FAIL});
            }
        };
        prepare();
        EXPECT_EQ(GetModuleFilePath(), c.expectedModulePath) << c.what;
        prepare();
        EXPECT_EQ(GetApplicationExecutablePath(), c.expectedExecutable) << c.what;
        prepare();
        EXPECT_EQ(GetContextMenuIconLocation(), c.expectedExecutable + L",0") << c.what;
    }
}

TEST_F(Locator, AskForThisModuleNotTheProcess)
{
    sim::SetModulePath(nullptr, L"C:\\Windows\\explorer.exe");
    g_moduleHandle = reinterpret_cast<HMODULE>(std::uintptr_t{0x7FF899990000});
    // Unknown to the loader: the module's path cannot be told, and Explorer's is not taken.
    EXPECT_EQ(GetModuleFilePath(), L"");
    EXPECT_EQ(GetApplicationExecutablePath(), L"Zanfor PDF Tools.exe");
}

} // namespace
