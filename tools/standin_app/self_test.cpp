#include "self_test.h"

#include "commands/tool_catalogue.h"
#include "dll/import_table.h"
#include "file_access.h"
#include "package_identity.h"
#include "platform/com_ptr.h"
#include "platform/unique_handle.h"
#include "self_test_checks.h"
#include "utf8_conversion.h"

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using self_test::Check;
using self_test::Note;
using self_test::ReceiverReport;
using self_test::Record;
using self_test::Summary;

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kSummaryNotWritten = 9;

constexpr DWORD kReportWaitMilliseconds = 60000;
constexpr DWORD kPollMilliseconds = 100;

// The DLL's own calls of CreateProcessW, the direct start that must not happen.
decltype(&CreateProcessW) g_createProcess = nullptr;
std::atomic<unsigned> g_directStarts{0};

BOOL WINAPI CountedCreateProcessW(LPCWSTR application, LPWSTR commandLine,
                                  LPSECURITY_ATTRIBUTES processAttributes,
                                  LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                  DWORD flags, LPVOID environment, LPCWSTR directory,
                                  LPSTARTUPINFOW startup, LPPROCESS_INFORMATION process)
{
    ++g_directStarts;
    return g_createProcess(application, commandLine, processAttributes, threadAttributes,
                           inheritHandles, flags, environment, directory, startup, process);
}

std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine)
{
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (argv != nullptr) {
        arguments.assign(argv, argv + count);
        LocalFree(argv);
    }
    return arguments;
}

std::wstring ProgramFolder()
{
    const std::wstring path = ProgramPath();
    return path.substr(0, path.find_last_of(L'\\'));
}

// What every invocation shares.
struct Context
{
    std::string package;           // the self-test's own package family name
    bool watched = false;          // the DLL's CreateProcessW is counted
    std::wstring receiverLog;      // where the receiver appends its reports
    std::string shellLaunchFolder; // where the DLL writes requests
    std::wstring reportFolder;
    std::string application;           // the executable beside the DLL, which must take each case
    std::string activationUnavailable; // why this session cannot activate; empty if it can
};

struct Case
{
    const char* name;
    const wchar_t* tool;
    std::vector<std::wstring> paths;
    const char* form;
    const char* kind;
};

// An ID list of the Shell's, held in the Shell's own pointer type (unaligned where it says so).
struct IdListDeleter
{
    using pointer = PIDLIST_ABSOLUTE;
    void operator()(PIDLIST_ABSOLUTE list) const { CoTaskMemFree(list); }
};
using IdList = std::unique_ptr<ITEMIDLIST, IdListDeleter>;

// The selection as Explorer passes it: one item array over Shell items of the paths.
HRESULT MakeSelection(const std::vector<std::wstring>& paths, ComPtr<IShellItemArray>& items)
{
    std::vector<IdList> lists;
    std::vector<PCIDLIST_ABSOLUTE> listPointers;
    for (const std::wstring& path : paths) {
        ComPtr<IShellItem> item;
        HRESULT hr =
            SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.PutVoid());
        if (FAILED(hr)) {
            return hr;
        }
        if (paths.size() == 1) {
            return SHCreateShellItemArrayFromShellItem(item.Get(), IID_IShellItemArray,
                                                       items.PutVoid());
        }
        PIDLIST_ABSOLUTE list = nullptr;
        hr = SHGetIDListFromObject(item.Get(), &list);
        if (FAILED(hr)) {
            return hr;
        }
        lists.emplace_back(list);
        listPointers.push_back(list);
    }
    return SHCreateShellItemArrayFromIDLists(static_cast<UINT>(listPointers.size()),
                                             listPointers.data(), items.Put());
}

const ToolDescriptor* FindTool(const std::wstring& key)
{
    for (const ToolDescriptor& tool : kTools) {
        if (key == tool.key) {
            return &tool;
        }
    }
    return nullptr;
}

ComPtr<IExplorerCommand> FindSubcommand(IExplorerCommand* root, const GUID& canonicalName)
{
    ComPtr<IEnumExplorerCommand> subcommands;
    if (FAILED(root->EnumSubCommands(subcommands.Put()))) {
        return {};
    }
    IExplorerCommand* command = nullptr;
    while (subcommands->Next(1, &command, nullptr) == S_OK) {
        auto held = ComPtr<IExplorerCommand>::Adopt(command);
        GUID name{};
        if (SUCCEEDED(command->GetCanonicalName(&name)) && IsEqualGUID(name, canonicalName)) {
            return held;
        }
    }
    return {};
}

// Invokes the case's tool on its selection, as Explorer does when it is clicked, and waits for
// the report of the application that the DLL starts.
void RunCase(const Case& c, IExplorerCommand* root, const Context& context, Summary& summary)
{
    const std::string name = c.name;
    const ToolDescriptor* tool = FindTool(c.tool);
    ComPtr<IExplorerCommand> command;
    if (tool != nullptr) {
        command = FindSubcommand(root, tool->canonicalName);
    }
    ComPtr<IShellItemArray> items;
    const HRESULT selection = MakeSelection(c.paths, items);
    EXPCMDSTATE state = ECS_HIDDEN;
    if (!command || FAILED(selection) || FAILED(command->GetState(items.Get(), TRUE, &state)) ||
        state != ECS_ENABLED) {
        Record(summary, name + ".invoke",
               {false, !command ? "the DLL offers no such tool"
                       : FAILED(selection)
                           ? "the Shell makes no selection: " + self_test::HexCode(selection)
                           : "the entry is not enabled for the selection"});
        return;
    }
    const LONGLONG offset = FileSize(context.receiverLog);
    const unsigned startsBefore = g_directStarts;
    const HRESULT hr = command->Invoke(items.Get(), nullptr);
    Record(summary, name + ".invoke", {SUCCEEDED(hr), "Invoke returned " + self_test::HexCode(hr)});
    if (FAILED(hr)) {
        return;
    }

    ReceiverReport report;
    std::string text;
    bool complete = false;
    for (DWORD waited = 0; !complete && waited < kReportWaitMilliseconds;
         waited += kPollMilliseconds) {
        Sleep(kPollMilliseconds);
        text = ReadFrom(context.receiverLog, offset);
        complete = self_test::ParseReceiverReport(text, report);
    }
    const unsigned directStarts = g_directStarts - startsBefore;
    WriteWholeFile(context.reportFolder + L"\\" + Wide(name) + L"-receiver.txt", text);
    if (!complete) {
        Record(summary, name + ".report",
               {false, "no complete report from the application within " +
                           std::to_string(kReportWaitMilliseconds / 1000) + " s in " +
                           Utf8(context.receiverLog) +
                           (directStarts > 0 ? " (it was started directly)" : "")});
        return;
    }
    Record(summary, name + ".activation-route",
           self_test::CheckActivationRoute(context.watched, directStarts, context.package, report,
                                           context.activationUnavailable));
    Record(summary, name + ".application",
           self_test::CheckApplication(context.application, report));
    self_test::Expectation expected{c.form, Utf8(c.tool), c.kind, {}};
    for (const std::wstring& path : c.paths) {
        expected.paths.push_back(Utf8(path));
    }
    Record(summary, name + ".received", self_test::CheckReceived(expected, report));
    if (expected.form == "shell-request") {
        Record(summary, name + ".request-deleted",
               self_test::CheckRequestDeleted(context.shellLaunchFolder, report,
                                              Exists(Wide(report.request))));
    }
}

struct Fixtures
{
    std::wstring first; // PDF files
    std::wstring second;
    std::wstring folder; // with a PDF file in it
};

bool MakeFixtures(const std::wstring& root, Fixtures& fixtures)
{
    // Blanks, punctuation, brackets and letters beyond ASCII, which must arrive unchanged.
    const std::string pdf = "%PDF-1.7\n";
    fixtures.first = root + L"\\Ann\u00e9e r\u00e9sum\u00e9, part 1.pdf";
    fixtures.second = root + L"\\b & c [2].pdf";
    fixtures.folder = root + L"\\Scans \u00fcber 2026";
    return WriteWholeFile(fixtures.first, pdf) && WriteWholeFile(fixtures.second, pdf) &&
           MakeFolder(fixtures.folder) && WriteWholeFile(fixtures.folder + L"\\page 1.pdf", pdf);
}

using DllGetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Loads the DLL and creates the root command; says what failed otherwise.
std::string CreateRoot(const std::wstring& dll, ComPtr<IExplorerCommand>& root, bool& watched)
{
    const HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        return "cannot load " + Utf8(dll) + ": error " + std::to_string(GetLastError());
    }
    void* original = nullptr;
    watched = RedirectImport(module, "CreateProcessW",
                             reinterpret_cast<void*>(&CountedCreateProcessW), &original);
    g_createProcess = reinterpret_cast<decltype(&CreateProcessW)>(original);
    const auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (getClassObject == nullptr) {
        return Utf8(dll) + " does not export DllGetClassObject";
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_PdfToolsCommand, IID_IClassFactory, factory.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(nullptr, IID_IExplorerCommand, root.PutVoid());
    }
    if (FAILED(hr)) {
        return Utf8(dll) + " does not serve the command class: " + self_test::HexCode(hr);
    }
    return {}; // the module stays loaded until the process ends, as in Explorer
}

// The session's facts for an activation of the self-test's own application, which the DLL's
// activation would meet too. The probe's receiver exits at once (main.cpp).
self_test::ActivationSession ProbeActivation(const std::wstring& appUserModelId)
{
    self_test::ActivationSession session;
    DWORD sessionId = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sessionId);
    session.sessionId = sessionId;

    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        const UniqueHandle processes(snapshot);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(processes.Get(), &entry); more;
             more = Process32NextW(processes.Get(), &entry)) {
            DWORD itsSession = 0;
            if (lstrcmpiW(entry.szExeFile, L"explorer.exe") == 0 &&
                ProcessIdToSessionId(entry.th32ProcessID, &itsSession) && itsSession == sessionId) {
                session.explorerInSession = true;
            }
        }
    }

    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        const UniqueHandle held(token);
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        session.elevated =
            GetTokenInformation(held.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
            elevation.TokenIsElevated != 0;
    }

    ComPtr<IApplicationActivationManager> manager;
    HRESULT hr = CoCreateInstance(CLSID_ApplicationActivationManager, nullptr, CLSCTX_LOCAL_SERVER,
                                  IID_IApplicationActivationManager, manager.PutVoid());
    if (SUCCEEDED(hr)) {
        DWORD processId = 0;
        hr = manager->ActivateApplication(appUserModelId.c_str(), L"--activation-probe", AO_NONE,
                                          &processId);
    }
    session.hresult = hr;
    return session;
}

// The root command's icon names a file that exists; says which.
Check CheckIcon(IExplorerCommand* root)
{
    CoTaskMemString location;
    const HRESULT hr = root->GetIcon(nullptr, location.Put());
    if (FAILED(hr) || location.Get() == nullptr) {
        return {false, "GetIcon returned " + self_test::HexCode(hr)};
    }
    const std::wstring icon = location.Get();
    const std::wstring file = icon.substr(0, icon.find_last_of(L','));
    const DWORD attributes = GetFileAttributesW(file.c_str());
    const bool exists =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return {exists, Utf8(icon) + (exists ? "" : ", which names no existing file")};
}

void RunChecks(const std::wstring& fixtureFolder, Context& context, Summary& summary)
{
    LONG identityError = 0;
    context.package = Utf8(CurrentPackageFamilyName(&identityError));
    Record(summary, "identity",
           {!context.package.empty(),
            context.package.empty()
                ? "the self-test runs without package identity (GetCurrentPackageFamilyName: " +
                      std::to_string(identityError) + ")"
                : "the self-test runs as package " + context.package});

    context.shellLaunchFolder = Utf8(TempFolder() + L"ZanforPdfTools\\shell-launch");
    context.receiverLog = DefaultReportPath();
    Note(summary, "shell-launch folder: " + context.shellLaunchFolder);
    Note(summary, "receiver reports: " + Utf8(context.receiverLog));

    // In a package with external location the package's own folder may hold the manifest
    // alone, and the DLL lies beside this program.
    const std::wstring packageFolder = CurrentPackagePath();
    const std::wstring dllName = L"\\ZanforPdfTools.ShellExtension.dll";
    const bool inPackageFolder = !packageFolder.empty() && Exists(packageFolder + dllName);
    const std::wstring dllFolder = inPackageFolder ? packageFolder : ProgramFolder();
    const std::wstring dll = dllFolder + dllName;
    context.application = Utf8(FullLongPath(dllFolder + L"\\Zanfor PDF Tools.exe"));
    if (!packageFolder.empty()) {
        Note(summary, "package path (GetCurrentPackagePath): " + Utf8(packageFolder));
        Note(summary, "effective external path (GetCurrentPackagePath2): " +
                          CurrentPackageEffectiveExternalPath());
    }
    Note(summary, "dll: " + Utf8(dll) +
                      (inPackageFolder         ? " (the package's install folder)"
                       : packageFolder.empty() ? " (this program's folder: no package identity)"
                                               : " (this program's folder: not in the package's)"));
    if (!context.package.empty()) {
        const self_test::ActivationSession session =
            ProbeActivation(Wide(context.package) + L"!App");
        Note(summary, "activation probe: " + self_test::DescribeActivationSession(session));
        context.activationUnavailable = self_test::ActivationUnavailable(session);
        if (!context.activationUnavailable.empty()) {
            Note(summary, "::warning::" + context.activationUnavailable +
                              ": the activation checks are skipped");
        }
    }

    const std::wstring fixtures = FullLongPath(fixtureFolder);
    Fixtures made;
    if (!MakeFolder(fixtures) || !MakeFixtures(FullLongPath(fixtures), made)) {
        Record(summary, "setup",
               {false, "cannot write the fixtures into " + Utf8(fixtures) + ": error " +
                           std::to_string(GetLastError())});
        return;
    }
    ComPtr<IExplorerCommand> root;
    const std::string failure = CreateRoot(dll, root, context.watched);
    if (!failure.empty()) {
        Record(summary, "setup", {false, failure});
        return;
    }
    Record(summary, "icon", CheckIcon(root.Get()));
    const Case cases[] = {
        // Explorer's order, which is not the order of the names.
        {"merge", L"merge", {made.second, made.first}, "shell-request", "Files"},
        {"split", L"split", {made.first}, "file", ""},
        {"ocr", L"ocr", {made.folder}, "shell-request", "Folder"},
    };
    for (const Case& c : cases) {
        RunCase(c, root.Get(), context, summary);
    }
}

} // namespace

bool IsSelfTestCommandLine(const wchar_t* commandLine)
{
    for (const std::wstring& argument : SplitCommandLine(commandLine)) {
        if (argument == L"--self-test") {
            return true;
        }
    }
    return false;
}

bool IsActivationProbeCommandLine(const wchar_t* commandLine)
{
    const std::vector<std::wstring> arguments = SplitCommandLine(commandLine);
    return arguments.size() == 2 && arguments[1] == L"--activation-probe";
}

int RunSelfTest(const wchar_t* commandLine)
{
    const std::optional<self_test::SelfTestFolders> folders =
        self_test::FindSelfTestFolders(SplitCommandLine(commandLine));
    if (!folders) {
        std::fprintf(stderr,
                     "Usage: \"Zanfor PDF Tools.exe\" --self-test REPORT_DIR FIXTURE_DIR\n");
        return kUsage;
    }
    const std::wstring reportFolder = FullLongPath(folders->report);
    if (!MakeFolder(reportFolder)) {
        return kSummaryNotWritten;
    }
    // A receiver started directly would inherit the variable; one started by activation never
    // sees it. Both write where the default says.
    SetEnvironmentVariableW(L"ZPT_STANDIN_APP_LOG", nullptr);

    Summary summary;
    Note(summary, "Zanfor PDF Tools self-test");
    Context context;
    context.reportFolder = reportFolder;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        Record(summary, "setup", {false, "COM does not start"});
    } else {
        RunChecks(folders->fixtures, context, summary);
        CoUninitialize();
    }
    const bool passed = summary.checks > summary.skipped && summary.failed == 0;
    const std::string ofChecks = " of " + std::to_string(summary.checks) + " checks";
    Note(summary, passed ? "result: passed" + (summary.skipped == 0
                                                   ? std::string()
                                                   : ", " + std::to_string(summary.skipped) +
                                                         ofChecks + " skipped")
                         : "result: failed, " + std::to_string(summary.failed) + ofChecks);
    if (!WriteWholeFile(reportFolder + L"\\self-test.txt", summary.text)) {
        return kSummaryNotWritten;
    }
    return passed ? kPassed : kFailed;
}

std::wstring DefaultReportPath()
{
    return TempFolder() + L"standin-app.log";
}
