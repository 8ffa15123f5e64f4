// The launcher against the simulated activation manager and process starts.
#include "handoff/application_launcher.h"

#include "handoff/launch_arguments.h"
#include "handoff/split_command_line.h"
#include "module/module_state.h"
#include "support/hresult_format.h"
#include "support/sim_test.h"

#include <string>
#include <vector>

namespace {

const wchar_t kFamilyName[] = L"ZanforPdfTools_8wekyb3d8bbwe";
const wchar_t kFileArguments[] = L"--tool compress --file \"C:\\Users\\User\\My Docs\\report.pdf\"";
const HRESULT kNoPackage = static_cast<HRESULT>(0x80073D54);

class PackageActivation : public SimTest
{
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, L"D:\\App"});
    }
};

TEST_F(PackageActivation, WithoutPackageIdentityNoComCallIsMade)
{
    sim::SetPackageIdentity(std::nullopt);
    sim::RegisterActivationManager(S_OK);
    EXPECT_HR(kNoPackage, ActivatePackagedApplication(kFileArguments));
    EXPECT_HR(HRESULT_FROM_WIN32(APPMODEL_ERROR_NO_PACKAGE), kNoPackage);
    EXPECT_EQ(sim::CallCount("CoCreateInstance"), 0u);
    EXPECT_EQ(sim::ActivationManagersCreated(), 0u);
}

TEST_F(PackageActivation, AFailingFamilyNameQueryCountsAsNoPackage)
{
    sim::RegisterActivationManager(S_OK);
    sim::FailCall("GetCurrentPackageFamilyName", 2, {ERROR_GEN_FAILURE, E_FAIL});
    EXPECT_HR(kNoPackage, ActivatePackagedApplication(kFileArguments));
    EXPECT_EQ(sim::CallCount("CoCreateInstance"), 0u);
}

TEST_F(PackageActivation, ActivatesTheApplicationIdOfThePackage)
{
    sim::RegisterActivationManager(S_OK);
    const std::wstring arguments = L"--shell-request \"C:\\T\\a \\\"b\\\".json\"";
    EXPECT_HR(S_OK, ActivatePackagedApplication(arguments));

    const std::vector<sim::ComCreation> creations = sim::ComCreations();
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_TRUE(IsEqualCLSID(creations[0].clsid, CLSID_ApplicationActivationManager));
    EXPECT_FALSE(creations[0].hasOuter);
    EXPECT_EQ(creations[0].context, static_cast<DWORD>(CLSCTX_INPROC_SERVER));
    EXPECT_TRUE(IsEqualIID(creations[0].iid, IID_IApplicationActivationManager));

    const std::vector<sim::Activation> activations = sim::Activations();
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].appUserModelId, L"ZanforPdfTools_8wekyb3d8bbwe!App");
    EXPECT_EQ(activations[0].arguments, arguments);
    EXPECT_EQ(activations[0].options, AO_NONE);
    EXPECT_TRUE(activations[0].hasProcessId);
    EXPECT_EQ(activations[0].processIdBefore, 0u);
    EXPECT_EQ(sim::ActivationManagersCreated(), 1u);
    EXPECT_EQ(sim::ActivationManagerReleases(), 1u);
}

TEST_F(PackageActivation, TheActivationResultComesBackUnchangedAndTheManagerIsReleasedOnce)
{
    const HRESULT results[] = {
        S_OK,
        S_FALSE,
        static_cast<HRESULT>(0x0004D000),
        E_ACCESSDENIED,
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
        static_cast<HRESULT>(0x80270254),
    };
    for (const HRESULT result : results) {
        sim::Reset();
        sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, L"D:\\App"});
        sim::RegisterActivationManager(result);
        EXPECT_HR(result, ActivatePackagedApplication(kFileArguments));
        EXPECT_EQ(sim::Activations().size(), 1u) << HResultText(result);
        EXPECT_EQ(sim::ActivationManagersCreated(), 1u) << HResultText(result);
        EXPECT_EQ(sim::ActivationManagerReleases(), 1u) << HResultText(result);
        EXPECT_EQ(sim::LiveComObjects(), 0) << HResultText(result);
        EXPECT_EQ(sim::OverReleases(), 0u) << HResultText(result);
    }
}

TEST_F(PackageActivation, AFailingActivateApplicationStillReleasesTheManager)
{
    sim::RegisterActivationManager(S_OK);
    sim::FailCall("IApplicationActivationManager::ActivateApplication", 1,
                  {0, static_cast<HRESULT>(0x80073CFF)});
    EXPECT_HR(static_cast<HRESULT>(0x80073CFF), ActivatePackagedApplication(kFileArguments));
    EXPECT_EQ(sim::ActivationManagerReleases(), 1u);
    EXPECT_EQ(sim::LiveComObjects(), 0);
}

TEST_F(PackageActivation, ACreationFailureComesBackUnchanged)
{
    struct Case
    {
        const char* what;
        bool registered;
        HRESULT injected; // S_OK: none
        HRESULT expected;
    };
    const Case cases[] = {
        {"class not registered", false, S_OK, REGDB_E_CLASSNOTREG},
        {"creation fails", true, E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"server fails to start", true, static_cast<HRESULT>(0x80080005),
         static_cast<HRESULT>(0x80080005)},
    };
    for (const Case& c : cases) {
        sim::Reset();
        sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, L"D:\\App"});
        if (c.registered) {
            sim::RegisterActivationManager(S_OK);
        }
        if (c.injected != S_OK) {
            sim::FailCall("CoCreateInstance", 1, {0, c.injected});
        }
        EXPECT_HR(c.expected, ActivatePackagedApplication(kFileArguments)) << c.what;
        EXPECT_EQ(sim::CallCount("CoCreateInstance"), 1u) << c.what;
        EXPECT_EQ(sim::Activations().size(), 0u) << c.what;
    }
}

class DirectStart : public SimTest
{
protected:
    const HMODULE module = reinterpret_cast<HMODULE>(std::uintptr_t{0x7FF812340000});

    void SetUp() override
    {
        SimTest::SetUp();
        g_moduleHandle = module;
        sim::SetModulePath(module, L"C:\\Ext\\ZanforPdfTools.ShellExtension.dll");
    }
    void TearDown() override
    {
        g_moduleHandle = nullptr;
        SimTest::TearDown();
    }
};

TEST_F(DirectStart, PassesExactlyWhatTheStartNeeds)
{
    sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, L"D:\\App"});
    sim::AddFile(L"D:\\App\\Zanfor PDF Tools.exe");
    EXPECT_HR(S_OK, StartApplicationProcess(kFileArguments));

    const std::vector<sim::ProcessStart> starts = sim::ProcessStarts();
    ASSERT_EQ(starts.size(), 1u);
    const sim::ProcessStart& start = starts[0];
    EXPECT_EQ(start.applicationName, L"D:\\App\\Zanfor PDF Tools.exe");
    EXPECT_EQ(start.commandLine, L"\"D:\\App\\Zanfor PDF Tools.exe\" --tool compress --file "
                                 L"\"C:\\Users\\User\\My Docs\\report.pdf\"");
    EXPECT_FALSE(start.hasProcessAttributes);
    EXPECT_FALSE(start.hasThreadAttributes);
    EXPECT_EQ(start.inheritHandles, FALSE);
    EXPECT_EQ(start.creationFlags, 0u);
    EXPECT_FALSE(start.hasEnvironment);
    EXPECT_EQ(start.currentDirectory, std::nullopt);
    EXPECT_EQ(start.startupInfoSize, 104u);
    EXPECT_TRUE(start.startupInfoOtherwiseZero);
    EXPECT_TRUE(start.processInformationZero);
    ASSERT_TRUE(start.started);

    // Thread first, then process; nothing stays open.
    EXPECT_EQ(sim::ClosedHandles(), (std::vector<HANDLE>{start.thread, start.process}));
    EXPECT_EQ(sim::OpenHandleCount(), 0u);
    EXPECT_EQ(sim::Calls().back(), "CloseHandle");

    EXPECT_EQ(SplitCommandLine(*start.commandLine),
              (std::vector<std::wstring>{L"D:\\App\\Zanfor PDF Tools.exe", L"--tool", L"compress",
                                         L"--file", L"C:\\Users\\User\\My Docs\\report.pdf"}));
}

TEST_F(DirectStart, StartsTheExecutableBesideTheModuleWithoutAPackage)
{
    sim::AddFile(L"C:\\Ext\\Zanfor PDF Tools.exe");
    const std::wstring arguments = BuildShellRequestArguments(L"C:\\Temp\\shell-1.json");
    EXPECT_HR(S_OK, StartApplicationProcess(arguments));
    const std::vector<sim::ProcessStart> starts = sim::ProcessStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].applicationName, L"C:\\Ext\\Zanfor PDF Tools.exe");
    EXPECT_EQ(starts[0].commandLine, L"\"C:\\Ext\\Zanfor PDF Tools.exe\" " + arguments);
}

TEST_F(DirectStart, AFailedStartReportsTheLastErrorAndClosesNothing)
{
    struct Case
    {
        const char* what;
        bool executablePresent;
        bool directoryInstead;
        std::optional<DWORD> injectedError;
        HRESULT expected; // S_OK: any failure
    };
    const Case cases[] = {
        {"file not found", true, false, DWORD{ERROR_FILE_NOT_FOUND},
         static_cast<HRESULT>(0x80070002)},
        {"access denied", true, false, DWORD{ERROR_ACCESS_DENIED},
         static_cast<HRESULT>(0x80070005)},
        {"no last error", true, false, DWORD{0}, S_OK},
        {"the executable is missing", false, false, std::nullopt, static_cast<HRESULT>(0x80070002)},
        {"a directory stands in its place", false, true, std::nullopt,
         static_cast<HRESULT>(0x80070005)},
    };
    for (const Case& c : cases) {
        sim::Reset();
        sim::SetModulePath(module, L"C:\\Ext\\ZanforPdfTools.ShellExtension.dll");
        sim::AddDirectory(L"C:\\Ext");
        if (c.executablePresent) {
            sim::AddFile(L"C:\\Ext\\Zanfor PDF Tools.exe");
        }
        if (c.directoryInstead) {
            sim::AddDirectory(L"C:\\Ext\\Zanfor PDF Tools.exe");
        }
        if (c.injectedError) {
            sim::FailCall("CreateProcessW", 1, {*c.injectedError, E_FAIL});
        }
        const HRESULT hr = StartApplicationProcess(kFileArguments);
        if (c.expected == S_OK) {
            EXPECT_TRUE(FAILED(hr)) << c.what << ": " << HResultText(hr);
        } else {
            EXPECT_HR(c.expected, hr) << c.what;
        }
        EXPECT_EQ(sim::ProcessStarts().size(), 1u) << c.what;
        EXPECT_EQ(sim::CallCount("CloseHandle"), 0u) << c.what;
        EXPECT_EQ(sim::OpenHandleCount(), 0u) << c.what;
    }
}

} // namespace
