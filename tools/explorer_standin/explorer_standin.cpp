// Plays Explorer's part for the extension DLL: builds a Shell item array from paths, prints the
// menu the DLL offers for it, and can invoke one tool. For trying the extension without
// registering a package or restarting Explorer, on Windows and under Wine alike.
#include "application_override.h"
#include "commands/tool_catalogue.h"
#include "path_list.h"
#include "platform/com_ptr.h"
#include "selection_builder.h"
#include "utf8_conversion.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum ExitCode : int
{
    kOk = 0,
    kInvokeFailed = 1,
    kUsage = 2,
    kPathMissing = 3,
    kDllNotLoaded = 4,
    kExportMissing = 5,
    kClassNotServed = 6,
    kUnknownTool = 7,
    kPlatformFailure = 8,
};

const char kHelp[] =
    "Usage: explorer-standin [--dll PATH | --clsid {GUID}] [--invoke TOOL] [--brief]\n"
    "                        [--paths-from FILE] [--timings] [--application COMMAND]\n"
    "                        [--] PATH...\n"
    "\n"
    "Builds the Shell item array that Explorer would pass for the given files and folders,\n"
    "prints the context menu that the extension offers for it, one line per entry, and with\n"
    "--invoke runs one tool as if it had been clicked.\n"
    "\n"
    "  --dll PATH         load the extension from this DLL (default:\n"
    "                     ZanforPdfTools.ShellExtension.dll beside this program)\n"
    "  --clsid GUID       create the root command through COM from a registered class instead\n"
    "  --invoke TOOL      invoke the tool with this key: merge, organize, split, compress,\n"
    "                     convert, ocr, sign-watermark or protect-clean\n"
    "  --brief            each entry's title and state only\n"
    "  --paths-from FILE  add the paths listed in FILE (UTF-8, one path a line) after those\n"
    "                     given as arguments\n"
    "  --application COMMAND  when the DLL starts the application directly, start COMMAND\n"
    "                     instead (a program and its own arguments, quoted as on a Windows\n"
    "                     command line), followed by the DLL's arguments; not with --clsid\n"
    "  --timings          say how long building the selection, the state queries and the\n"
    "                     invocation took\n"
    "  --help             show this text\n"
    "\n"
    "With no PATH, the menu is shown as for no selection at all.\n"
    "Exit codes: 0 done; 1 the invoked tool failed; 2 usage; 3 a path does not exist or the\n"
    "path list cannot be read; 4 the DLL does not load; 5 it lacks DllGetClassObject; 6 the\n"
    "class is not served; 7 unknown tool key; 8 COM does not start or the Shell item array\n"
    "cannot be built.\n";

// The selection's paths listed before the menu; the rest is counted.
constexpr std::size_t kListedPaths = 5;

std::string HResultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring meaning = length > 0 ? std::wstring(message, length) : std::wstring();
    LocalFree(message);
    while (!meaning.empty() && (meaning.back() == L'\n' || meaning.back() == L'\r' ||
                                meaning.back() == L' ' || meaning.back() == L'.')) {
        meaning.pop_back();
    }
    if (hr == S_OK) {
        meaning = L"success";
    } else if (hr == S_FALSE) {
        meaning = L"success (S_FALSE)";
    }
    std::string text = code;
    if (!meaning.empty()) {
        text.append(" (").append(Utf8(meaning)).append(")");
    }
    return text;
}

std::string GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return Utf8(text);
}

const char* StateText(EXPCMDSTATE state)
{
    switch (state) {
    case ECS_ENABLED:
        return "enabled";
    case ECS_DISABLED:
        return "disabled";
    case ECS_HIDDEN:
        return "hidden";
    default:
        return "other";
    }
}

std::string StringAnswer(HRESULT hr, const CoTaskMemString& text)
{
    if (FAILED(hr)) {
        std::string failure = "<";
        return failure.append(HResultText(hr)).append(">");
    }
    return text.Get() != nullptr ? Utf8(text.Get()) : "<null>";
}

// The time of the calls that Explorer makes, in milliseconds.
class Stopwatch
{
public:
    Stopwatch() { QueryPerformanceCounter(&m_start); }
    double Milliseconds() const
    {
        LARGE_INTEGER now{};
        LARGE_INTEGER frequency{};
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return 1000.0 * static_cast<double>(now.QuadPart - m_start.QuadPart) /
               static_cast<double>(frequency.QuadPart);
    }

private:
    LARGE_INTEGER m_start{};
};

struct Timings
{
    double selection = 0;
    double states = 0;
    int stateQueries = 0;
    double invoke = 0;
};

// What an entry shows beside its title and state; the root's icon and tooltip are printed once
// below the menu, and an entry's own only where it differs.
struct EntryDetails
{
    std::string icon;
    std::string toolTip;
};

EntryDetails PrintCommand(IExplorerCommand* command, IShellItemArray* items, const char* indent,
                          bool brief, const EntryDetails* root, Timings& timings)
{
    CoTaskMemString text;
    const std::string title = StringAnswer(command->GetTitle(items, text.Put()), text);
    EXPCMDSTATE state = 0;
    const Stopwatch stateTime;
    const HRESULT stateResult = command->GetState(items, TRUE, &state);
    timings.states += stateTime.Milliseconds();
    ++timings.stateQueries;
    const std::string stateText =
        SUCCEEDED(stateResult) ? StateText(state) : HResultText(stateResult);
    if (brief) {
        std::printf("%s%-18s %s\n", indent, title.c_str(), stateText.c_str());
        return {};
    }
    EXPCMDFLAGS flags = 0;
    const HRESULT flagsResult = command->GetFlags(&flags);
    GUID name{};
    const HRESULT nameResult = command->GetCanonicalName(&name);
    std::printf("%s%-18s %-8s flags %s  %s\n", indent, title.c_str(), stateText.c_str(),
                SUCCEEDED(flagsResult) ? std::to_string(flags).c_str()
                                       : HResultText(flagsResult).c_str(),
                SUCCEEDED(nameResult) ? GuidText(name).c_str() : HResultText(nameResult).c_str());
    EntryDetails details;
    details.icon = StringAnswer(command->GetIcon(items, text.Put()), text);
    details.toolTip = StringAnswer(command->GetToolTip(items, text.Put()), text);
    if (root != nullptr && details.icon != root->icon) {
        std::printf("%s    icon:    %s\n", indent, details.icon.c_str());
    }
    if (root != nullptr && details.toolTip != root->toolTip) {
        std::printf("%s    tooltip: %s\n", indent, details.toolTip.c_str());
    }
    return details;
}

struct Options
{
    std::wstring dll;
    std::wstring clsid;
    std::wstring invoke;
    std::wstring pathList;
    std::wstring application;
    bool brief = false;
    bool timings = false;
    std::vector<std::wstring> paths;
};

bool ParseOptions(int argc, wchar_t** argv, Options& options, bool& help)
{
    bool positionalOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (positionalOnly || arg.empty() || arg[0] != L'-') {
            options.paths.push_back(arg);
        } else if (arg == L"--") {
            positionalOnly = true;
        } else if (arg == L"--brief") {
            options.brief = true;
        } else if (arg == L"--timings") {
            options.timings = true;
        } else if (arg == L"--help" || arg == L"-h") {
            help = true;
        } else if (arg == L"--dll" && hasValue) {
            options.dll = argv[++i];
        } else if (arg == L"--clsid" && hasValue) {
            options.clsid = argv[++i];
        } else if (arg == L"--invoke" && hasValue) {
            options.invoke = argv[++i];
        } else if (arg == L"--paths-from" && hasValue) {
            options.pathList = argv[++i];
        } else if (arg == L"--application" && hasValue) {
            options.application = argv[++i];
        } else {
            std::fprintf(stderr, "explorer-standin: unknown or incomplete option %s\n",
                         Utf8(arg).c_str());
            return false;
        }
    }
    if (!options.dll.empty() && !options.clsid.empty()) {
        std::fprintf(stderr, "explorer-standin: give --dll or --clsid, not both\n");
        return false;
    }
    if (!options.application.empty() && !options.clsid.empty()) {
        std::fprintf(stderr,
                     "explorer-standin: --application needs the DLL loaded here, not --clsid\n");
        return false;
    }
    return true;
}

std::wstring DefaultDll()
{
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::wstring folder = self;
    folder = folder.substr(0, folder.find_last_of(L"\\/"));
    return folder + L"\\ZanforPdfTools.ShellExtension.dll";
}

using DllGetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// The root command, from the DLL's own export or from COM's class registration.
int CreateRoot(const Options& options, HMODULE& module, ComPtr<IExplorerCommand>& root)
{
    if (!options.clsid.empty()) {
        CLSID clsid{};
        if (FAILED(CLSIDFromString(options.clsid.c_str(), &clsid))) {
            std::fprintf(stderr, "explorer-standin: %s is not a class identifier\n",
                         Utf8(options.clsid).c_str());
            return kUsage;
        }
        const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IExplorerCommand, root.PutVoid());
        if (FAILED(hr)) {
            std::fprintf(stderr, "explorer-standin: COM does not serve %s: %s\n",
                         Utf8(options.clsid).c_str(), HResultText(hr).c_str());
            return kClassNotServed;
        }
        std::printf("Extension: class %s through COM\n\n", Utf8(options.clsid).c_str());
        return kOk;
    }

    const std::wstring dll = FullPath(options.dll.empty() ? DefaultDll() : options.dll);
    module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        std::fprintf(stderr, "explorer-standin: cannot load %s: %s\n", Utf8(dll).c_str(),
                     HResultText(HRESULT_FROM_WIN32(GetLastError())).c_str());
        return kDllNotLoaded;
    }
    const auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (getClassObject == nullptr) {
        std::fprintf(stderr, "explorer-standin: %s does not export DllGetClassObject\n",
                     Utf8(dll).c_str());
        return kExportMissing;
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_PdfToolsCommand, IID_IClassFactory, factory.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = factory->CreateInstance(nullptr, IID_IExplorerCommand, root.PutVoid());
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "explorer-standin: %s does not serve the class %s: %s\n",
                     Utf8(dll).c_str(), GuidText(CLSID_PdfToolsCommand).c_str(),
                     HResultText(hr).c_str());
        return kClassNotServed;
    }
    if (!options.application.empty()) {
        if (!StartApplicationAs(module, options.application)) {
            std::fprintf(stderr, "explorer-standin: %s imports no CreateProcessW to redirect\n",
                         Utf8(dll).c_str());
            return kUsage;
        }
        std::printf("Application: %s, for the DLL's direct start\n",
                    Utf8(options.application).c_str());
    }
    std::printf("Extension: %s\n\n", Utf8(dll).c_str());
    return kOk;
}

int MakeSelection(const std::vector<std::wstring>& paths, Selection& selection)
{
    const SelectionOutcome outcome = BuildSelection(paths, selection);
    switch (outcome.result) {
    case SelectionResult::Built:
        return kOk;
    case SelectionResult::PathMissing:
        std::fprintf(stderr, "explorer-standin: %s does not exist\n",
                     Utf8(outcome.failedPath).c_str());
        return kPathMissing;
    case SelectionResult::PlatformFailure:
        break;
    }
    std::fprintf(stderr, "explorer-standin: cannot build the selection: %s\n",
                 HResultText(outcome.failure).c_str());
    return kPlatformFailure;
}

void PrintSelection(const Selection& selection)
{
    const std::size_t count = selection.paths.size();
    if (count == 0) {
        std::printf("Selection: none\n");
        return;
    }
    std::printf("Selection: %zu item%s\n", count, count == 1 ? "" : "s");
    for (std::size_t i = 0; i < count && i < kListedPaths; ++i) {
        std::printf("    %s\n", Utf8(selection.paths[i]).c_str());
    }
    if (count > kListedPaths) {
        std::printf("    ... and %zu more\n", count - kListedPaths);
    }
    if (!selection.ownItems.empty()) {
        std::printf("    %zu of them the stand-in's own items: the Shell makes none for them\n",
                    selection.ownItems.size());
    }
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

int Run(const Options& options)
{
    const ToolDescriptor* tool = nullptr;
    if (!options.invoke.empty() && (tool = FindTool(options.invoke)) == nullptr) {
        std::fprintf(stderr, "explorer-standin: unknown tool key %s\n",
                     Utf8(options.invoke).c_str());
        return kUnknownTool;
    }
    std::vector<std::wstring> paths = options.paths;
    if (!options.pathList.empty() && !ReadPathList(options.pathList, paths)) {
        std::fprintf(stderr,
                     "explorer-standin: cannot read the path list %s (UTF-8, one path a "
                     "line)\n",
                     Utf8(options.pathList).c_str());
        return kPathMissing;
    }
    Timings timings;
    Selection selection;
    const Stopwatch selectionTime;
    int result = MakeSelection(paths, selection);
    timings.selection = selectionTime.Milliseconds();
    if (result != kOk) {
        return result;
    }
    IShellItemArray* items = selection.items.Get();
    HMODULE module = nullptr;
    ComPtr<IExplorerCommand> root;
    result = CreateRoot(options, module, root);
    if (result != kOk) {
        return result;
    }

    PrintSelection(selection);
    std::printf("\nMenu:\n");
    const EntryDetails rootDetails =
        PrintCommand(root.Get(), items, "  ", options.brief, nullptr, timings);
    ComPtr<IEnumExplorerCommand> subcommands;
    const HRESULT hr = root->EnumSubCommands(subcommands.Put());
    if (FAILED(hr)) {
        std::printf("    subcommands: %s\n", HResultText(hr).c_str());
    }
    ComPtr<IExplorerCommand> invoked;
    IExplorerCommand* command = nullptr;
    while (subcommands && subcommands->Next(1, &command, nullptr) == S_OK) {
        const auto held = ComPtr<IExplorerCommand>::Adopt(command);
        PrintCommand(command, items, "      ", options.brief, &rootDetails, timings);
        GUID name{};
        if (tool != nullptr && SUCCEEDED(command->GetCanonicalName(&name)) &&
            IsEqualGUID(name, tool->canonicalName)) {
            invoked = held;
        }
    }
    if (!options.brief) {
        std::printf("  icon:    %s\n  tooltip: %s\n", rootDetails.icon.c_str(),
                    rootDetails.toolTip.c_str());
    }

    if (tool != nullptr) {
        std::printf("\nInvoke %s:\n", Utf8(tool->title).c_str());
        if (!invoked) {
            std::fprintf(stderr, "explorer-standin: the extension offers no tool %s\n",
                         Utf8(tool->key).c_str());
            result = kUnknownTool;
        } else {
            const Stopwatch invokeTime;
            const HRESULT invokeResult = invoked->Invoke(items, nullptr);
            timings.invoke = invokeTime.Milliseconds();
            std::printf("    result: %s\n", HResultText(invokeResult).c_str());
            result = SUCCEEDED(invokeResult) ? kOk : kInvokeFailed;
        }
    }
    if (options.timings) {
        std::printf("\nTimes (ms):\n    building the selection: %.1f\n    %d state queries: %.1f\n",
                    timings.selection, timings.stateQueries, timings.states);
        if (tool != nullptr && invoked) {
            std::printf("    Invoke: %.1f\n", timings.invoke);
        }
    }
    invoked.Reset();
    subcommands.Reset();
    root.Reset();
    (void)module; // stays loaded until the process ends, as in Explorer
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    bool help = false;
    if (!ParseOptions(argc, argv, options, help)) {
        std::fputs(kHelp, stderr);
        return kUsage;
    }
    if (help) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "explorer-standin: COM does not start\n");
        return kPlatformFailure;
    }
    const int result = Run(options);
    CoUninitialize();
    std::fflush(stdout);
    return result;
}
