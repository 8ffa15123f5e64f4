// The hand-off from a classified selection to a started application, on the simulated platform.
#include "handoff/tool_handoff.h"

#include "support/hresult_format.h"
#include "support/sim_test.h"

#include <string>
#include <vector>

namespace {

const std::wstring kShellLaunch =
    std::wstring(sim::kDefaultTempPath) + L"ZanforPdfTools\\shell-launch";
// Without package identity the executable is looked for beside the module, which is the
// process's executable in the simulation.
const wchar_t kExecutable[] = L"C:\\Windows\\Zanfor PDF Tools.exe";

const ToolDescriptor& Merge()
{
    return kTools[0];
}

enum class Start
{
    Succeeds,
    Fails,
};

class LaunchToolTest : public SimTest
{
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        sim::AddDirectory(L"C:\\Windows");
    }

    // Activation works only with package identity and a registered activation manager.
    static void Activation(Start start, HRESULT success = S_OK)
    {
        if (start == Start::Succeeds) {
            sim::SetPackageIdentity(
                sim::PackageIdentity{L"Zanfor.PdfTools_8wekyb3d8bbwe", L"D:\\App"});
            sim::RegisterActivationManager(success);
        }
    }
    static void DirectStart(Start start)
    {
        if (start == Start::Succeeds) {
            sim::AddFile(kExecutable);
        }
    }

    static std::vector<std::wstring> RequestFiles()
    {
        return sim::PathExists(kShellLaunch) ? sim::ListFiles(kShellLaunch)
                                             : std::vector<std::wstring>{};
    }

    // The argument text the application was given, by whichever start ran last.
    static std::wstring GivenArguments()
    {
        const auto activations = sim::Activations();
        const auto starts = sim::ProcessStarts();
        if (!starts.empty() && starts.back().commandLine) {
            const std::wstring prefix = std::wstring(L"\"") + kExecutable + L"\" ";
            const std::wstring& line = *starts.back().commandLine;
            return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size())
                                                               : L"<bad command line>";
        }
        return activations.empty() ? L"" : activations.back().arguments;
    }
};

const ShellSelection kOneFile{SelectionKind::SingleFile, {L"C:\\Docs\\My Report.pdf"}};
const ShellSelection kTwoFiles{SelectionKind::MultipleFiles,
                               {L"C:\\Docs\\a.pdf", L"C:\\Docs\\b.pdf"}};
const ShellSelection kFolder{SelectionKind::Folder, {L"C:\\Docs\\Scans"}};

TEST_F(LaunchToolTest, OnePdfFileTravelsOnTheCommandLine)
{
    struct Case
    {
        const char* what;
        Start activation;
        Start directStart;
        HRESULT result;
        std::size_t processStarts;
    };
    const Case cases[] = {
        {"activation succeeds", Start::Succeeds, Start::Fails, S_FALSE, 0},
        {"activation fails, direct start succeeds", Start::Fails, Start::Succeeds, S_OK, 1},
        {"both fail", Start::Fails, Start::Fails, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 1},
    };
    for (const Case& c : cases) {
        sim::Reset();
        SetUp();
        Activation(c.activation, S_FALSE);
        DirectStart(c.directStart);
        EXPECT_HR(c.result, LaunchTool(kTools[3], kOneFile)) << c.what;
        EXPECT_EQ(sim::ProcessStarts().size(), c.processStarts) << c.what;
        EXPECT_EQ(GivenArguments(), L"--tool compress --file \"C:\\Docs\\My Report.pdf\"")
            << c.what;
        EXPECT_EQ(sim::CallCount("CreateFileW"), 0u) << c.what << ": no request file";
    }
}

TEST_F(LaunchToolTest, SeveralFilesOrAFolderTravelInARequestFile)
{
    struct Case
    {
        const char* what;
        const ShellSelection* selection;
        Start activation;
        Start directStart;
        HRESULT result;
        bool fileStays;
    };
    const Case cases[] = {
        {"files, activation succeeds", &kTwoFiles, Start::Succeeds, Start::Fails, S_FALSE, true},
        {"files, direct start succeeds", &kTwoFiles, Start::Fails, Start::Succeeds, S_OK, true},
        {"files, both fail", &kTwoFiles, Start::Fails, Start::Fails,
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), false},
        {"folder, direct start succeeds", &kFolder, Start::Fails, Start::Succeeds, S_OK, true},
        {"folder, both fail", &kFolder, Start::Fails, Start::Fails,
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), false},
    };
    for (const Case& c : cases) {
        sim::Reset();
        SetUp();
        Activation(c.activation, S_FALSE);
        DirectStart(c.directStart);
        EXPECT_HR(c.result, LaunchTool(Merge(), *c.selection)) << c.what;

        const auto files = RequestFiles();
        ASSERT_EQ(files.size(), c.fileStays ? 1u : 0u) << c.what;
        ASSERT_EQ(sim::FileMoves().size(), 1u) << c.what << ": one request was written";
        const std::wstring requestPath = sim::FileMoves().front().to;
        EXPECT_EQ(GivenArguments(), L"--shell-request \"" + requestPath + L"\"") << c.what;
        if (c.fileStays) {
            EXPECT_EQ(kShellLaunch + L"\\" + files.front(), requestPath) << c.what;
        }
        if (c.activation == Start::Succeeds) {
            EXPECT_TRUE(sim::ProcessStarts().empty()) << c.what << ": no direct start";
        }
    }
}

TEST_F(LaunchToolTest, AFailedRequestStartsNothing)
{
    Activation(Start::Succeeds);
    DirectStart(Start::Succeeds);
    sim::FailCall("CreateFileW", 1, {ERROR_DISK_FULL, S_OK});
    EXPECT_HR(HRESULT_FROM_WIN32(ERROR_DISK_FULL), LaunchTool(Merge(), kTwoFiles));
    EXPECT_TRUE(sim::Activations().empty());
    EXPECT_TRUE(sim::ProcessStarts().empty());
    EXPECT_EQ(sim::CallCount("DeleteFileW"), 0u) << "nothing was created, so nothing is deleted";
    EXPECT_TRUE(RequestFiles().empty());
}

TEST_F(LaunchToolTest, ASingleFileKindWithoutExactlyOnePathIsRefused)
{
    Activation(Start::Succeeds);
    DirectStart(Start::Succeeds);
    const ShellSelection odd{SelectionKind::SingleFile, {L"C:\\a.pdf", L"C:\\b.pdf"}};
    EXPECT_HR(E_INVALIDARG, LaunchTool(Merge(), odd));
    EXPECT_TRUE(sim::Activations().empty());
    EXPECT_TRUE(sim::ProcessStarts().empty());
    EXPECT_TRUE(sim::Calls().empty()) << "refused before anything was composed";
}

TEST_F(LaunchToolTest, WithoutPackageIdentityTheDirectStartDecides)
{
    sim::RegisterActivationManager(S_OK);
    DirectStart(Start::Succeeds);
    EXPECT_HR(S_OK, LaunchTool(Merge(), kFolder));
    EXPECT_EQ(sim::ActivationManagersCreated(), 0u) << "no COM call without a package";
    EXPECT_EQ(RequestFiles().size(), 1u);
}

} // namespace
