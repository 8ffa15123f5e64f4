// Plays Explorer's part for the extension DLL: builds a Shell item array from paths, prints the
// menu the DLL offers for it, and can invoke one tool. For trying the extension without
// registering a package or restarting Explorer, on Windows and under Wine alike.
#include "commands/tool_catalogue.h"
#include "platform/com_ptr.h"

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
    "Usage: explorer-standin [--dll PATH | --clsid {GUID}] [--invoke TOOL] [--brief] [--] PATH...\n"
    "\n"
    "Builds the Shell item array that Explorer would pass for the given files and folders,\n"
    "prints the context menu that the extension offers for it, and with --invoke runs one tool\n"
    "as if it had been clicked.\n"
    "\n"
    "  --dll PATH      load the extension from this DLL (default:\n"
    "                  ZanforPdfTools.ShellExtension.dll beside this program)\n"
    "  --clsid GUID    create the root command through COM from a registered class instead\n"
    "  --invoke TOOL   invoke the tool with this key: merge, organize, split, compress,\n"
    "                  convert, ocr, sign-watermark or protect-clean\n"
    "  --brief         one line per entry: its title and its state\n"
    "  --help          show this text\n"
    "\n"
    "With no PATH, the menu is shown as for no selection at all.\n"
    "Exit codes: 0 done; 1 the invoked tool failed; 2 usage; 3 a path does not exist;\n"
    "4 the DLL does not load; 5 it lacks DllGetClassObject; 6 the class is not served;\n"
    "7 unknown tool key; 8 another platform failure.\n";

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

std::string HResultText(HRESULT hr)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring meaning = length > 0 ? std::wstring(message, length) : L"";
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

void PrintCommand(IExplorerCommand* command, IShellItemArray* items, const char* indent, bool brief)
{
    CoTaskMemString text;
    const std::string title = StringAnswer(command->GetTitle(items, text.Put()), text);
    EXPCMDSTATE state = 0;
    const HRESULT stateResult = command->GetState(items, TRUE, &state);
    const std::string stateText =
        SUCCEEDED(stateResult) ? StateText(state) : HResultText(stateResult);
    if (brief) {
        std::printf("%s%-18s %s\n", indent, title.c_str(), stateText.c_str());
        return;
    }
    std::printf("%s%s\n", indent, title.c_str());
    std::printf("%s    state:     %s\n", indent, stateText.c_str());
    EXPCMDFLAGS flags = 0;
    if (SUCCEEDED(command->GetFlags(&flags))) {
        std::printf("%s    flags:     %lu%s\n", indent, static_cast<unsigned long>(flags),
                    (flags & ECF_HASSUBCOMMANDS) != 0 ? " (has subcommands)" : "");
    }
    GUID name{};
    if (SUCCEEDED(command->GetCanonicalName(&name))) {
        std::printf("%s    canonical: %s\n", indent, GuidText(name).c_str());
    }
    std::printf("%s    icon:      %s\n", indent,
                StringAnswer(command->GetIcon(items, text.Put()), text).c_str());
    std::printf("%s    tooltip:   %s\n", indent,
                StringAnswer(command->GetToolTip(items, text.Put()), text).c_str());
}

struct Options
{
    std::wstring dll;
    std::wstring clsid;
    std::wstring invoke;
    bool brief = false;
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
        } else if (arg == L"--help" || arg == L"-h") {
            help = true;
        } else if (arg == L"--dll" && hasValue) {
            options.dll = argv[++i];
        } else if (arg == L"--clsid" && hasValue) {
            options.clsid = argv[++i];
        } else if (arg == L"--invoke" && hasValue) {
            options.invoke = argv[++i];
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
    return true;
}

std::wstring FullPath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    full.resize(length < size ? length : 0);
    return full.empty() ? path : full;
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
    std::printf("Extension: %s\n\n", Utf8(dll).c_str());
    return kOk;
}

// The selection as Explorer builds it: one absolute ID list per item.
int MakeSelection(const std::vector<std::wstring>& paths, ComPtr<IShellItemArray>& items)
{
    std::vector<PIDLIST_ABSOLUTE> idLists;
    int result = kOk;
    for (const std::wstring& path : paths) {
        const std::wstring full = FullPath(path);
        PIDLIST_ABSOLUTE idList = nullptr;
        if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES ||
            FAILED(SHParseDisplayName(full.c_str(), nullptr, &idList, 0, nullptr))) {
            std::fprintf(stderr, "explorer-standin: %s does not exist\n", Utf8(path).c_str());
            result = kPathMissing;
            break;
        }
        idLists.push_back(idList);
    }
    if (result == kOk && !idLists.empty()) {
        const HRESULT hr = SHCreateShellItemArrayFromIDLists(
            static_cast<UINT>(idLists.size()), const_cast<PCIDLIST_ABSOLUTE_ARRAY>(idLists.data()),
            items.Put());
        if (FAILED(hr)) {
            std::fprintf(stderr, "explorer-standin: cannot build the selection: %s\n",
                         HResultText(hr).c_str());
            result = kPlatformFailure;
        }
    }
    for (PIDLIST_ABSOLUTE idList : idLists) {
        CoTaskMemFree(idList);
    }
    return result;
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
    ComPtr<IShellItemArray> items;
    int result = MakeSelection(options.paths, items);
    if (result != kOk) {
        return result;
    }
    HMODULE module = nullptr;
    ComPtr<IExplorerCommand> root;
    result = CreateRoot(options, module, root);
    if (result != kOk) {
        return result;
    }

    std::printf("Selection:%s\n", options.paths.empty() ? " none" : "");
    for (const std::wstring& path : options.paths) {
        std::printf("    %s\n", Utf8(FullPath(path)).c_str());
    }
    std::printf("\nMenu:\n");
    PrintCommand(root.Get(), items.Get(), "  ", options.brief);
    ComPtr<IEnumExplorerCommand> subcommands;
    const HRESULT hr = root->EnumSubCommands(subcommands.Put());
    if (FAILED(hr)) {
        std::printf("    subcommands: %s\n", HResultText(hr).c_str());
    }
    ComPtr<IExplorerCommand> invoked;
    IExplorerCommand* command = nullptr;
    while (subcommands && subcommands->Next(1, &command, nullptr) == S_OK) {
        const auto held = ComPtr<IExplorerCommand>::Adopt(command);
        PrintCommand(command, items.Get(), "      ", options.brief);
        GUID name{};
        if (tool != nullptr && SUCCEEDED(command->GetCanonicalName(&name)) &&
            IsEqualGUID(name, tool->canonicalName)) {
            invoked = held;
        }
    }

    if (tool != nullptr) {
        std::printf("\nInvoke %s:\n", Utf8(tool->title).c_str());
        if (!invoked) {
            std::fprintf(stderr, "explorer-standin: the extension offers no tool %s\n",
                         Utf8(tool->key).c_str());
            result = kUnknownTool;
        } else {
            const HRESULT invokeResult = invoked->Invoke(items.Get(), nullptr);
            std::printf("    result: %s\n", HResultText(invokeResult).c_str());
            result = SUCCEEDED(invokeResult) ? kOk : kInvokeFailed;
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
