// shell-menu-test.exe: the real Shell, not the stand-in, builds the context menu of real
// selections in this ordinary, unpackaged process, as Explorer would: one PDF file, two, a folder
// and a PDF file beside a text file. The entries under "Zanfor PDF Tools" must be those the
// catalogue gives for each selection; then Merge is invoked on the two PDF files through the
// Shell's menu and the application must receive exactly them. Where the Shell shows no packaged
// verb at all (a Shell that knows nothing of packages, or a package not registered), every check
// is skipped with what the menu did show.
//
// Usage: shell-menu-test.exe FIXTURE_DIR REPORT_DIR [--receiver-log FILE]...
// Exit codes: 0 every check passed; 1 a check failed; 2 usage or setup; 3 skipped: the Shell
// showed no packaged verb. Every line goes to REPORT_DIR\shell-menu.txt too.
#include "commands/tool_catalogue.h"
#include "file_access.h"
#include "platform/unique_handle.h"
#include "self_test_checks.h"
#include "shell_menu.h"
#include "utf8_conversion.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

using self_test::Check;
using self_test::Note;
using self_test::Record;
using shell_menu::MenuItem;
using shell_menu::ShellMenu;

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kSetup = 2;
constexpr int kSkipped = 3;

constexpr ULONGLONG kReportWaitMilliseconds = 60000;
constexpr DWORD kPollMilliseconds = 100;

const char kUsage[] =
    "Usage: shell-menu-test.exe FIXTURE_DIR REPORT_DIR [--receiver-log FILE]...\n";

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Waits while this thread's messages are dispatched: the Shell's objects live in its apartment.
void PumpMessages(DWORD milliseconds)
{
    MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

struct Summary : self_test::Summary
{
    std::string shownInstead; // when skipped: what the menu of one PDF file showed
};

std::string Joined(const std::vector<std::wstring>& titles)
{
    std::string text;
    for (const std::wstring& title : titles) {
        text += (text.empty() ? "" : ", ") + Utf8(title);
    }
    return text.empty() ? "none" : text;
}

// Each item's verb, or its title where it has none.
std::string ShownVerbs(const std::vector<MenuItem>& items)
{
    std::vector<std::wstring> shown;
    for (const MenuItem& item : items) {
        if (!item.separator) {
            shown.push_back(item.verb.empty() ? shell_menu::WithoutAccelerators(item.title)
                                              : item.verb);
        }
    }
    return Joined(shown);
}

void NoteMenu(Summary& summary, const std::string& description, const ShellMenu& menu)
{
    Note(summary, "the Shell's menu of " + description + ", " + std::to_string(menu.items.size()) +
                      " items:");
    for (const MenuItem& item : menu.items) {
        std::string line(4 + 2 * item.depth, ' ');
        line += '[';
        line += item.hasOffset ? std::to_string(item.offset) : std::string(1, '-');
        line += "] ";
        if (item.separator) {
            Note(summary, line + "----");
            continue;
        }
        line += Quoted(Utf8(item.title));
        line += item.verb.empty() ? " (no verb)" : " verb " + Quoted(Utf8(item.verb));
        line += item.disabled ? ", disabled" : "";
        line += item.submenu ? ", submenu" : "";
        Note(summary, line);
    }
    if (menu.filledOnOpen) {
        Note(summary,
             "    (the submenu of '" + Utf8(kRootTitle) + "' was filled on WM_INITMENUPOPUP)");
    }
}

struct Selection
{
    const char* name;
    std::string description;
    std::vector<std::wstring> names; // children of the fixture folder, in selection order
    SelectionKind kind;              // as the extension classifies it
};

// What the Shell made of one selection.
struct Built
{
    HRESULT hr = E_FAIL;
    ShellMenu menu;
};

Check CheckMenu(const Selection& selection, const Built& built)
{
    if (FAILED(built.hr)) {
        return {false, "the Shell gives no context menu: " + self_test::HexCode(built.hr)};
    }
    const std::string root = Quoted(Utf8(kRootTitle));
    const shell_menu::ToolEntries shown = shell_menu::FindToolEntries(built.menu.items);
    const std::vector<std::wstring> expected = shell_menu::ExpectedToolTitles(selection.kind);
    if (shown.roots > 1) {
        return {false, root + " is shown " + std::to_string(shown.roots) + " times"};
    }
    if (shown.titles != expected) {
        return {false, (shown.roots == 0 ? "no " + root + " entry"
                                         : root + " shows " + Joined(shown.titles)) +
                           "; expected " + Joined(expected)};
    }
    if (expected.empty()) {
        return {true, shown.roots == 0 ? "no " + root + " entry, so no tool"
                                       : root + " is shown with no tool entry"};
    }
    return {true, Joined(expected) + ", in the catalogue's order" +
                      (built.menu.filledOnOpen ? " (filled on WM_INITMENUPOPUP)" : "")};
}

struct Context
{
    std::wstring reportFolder;
    std::vector<std::wstring> receiverLogs; // where a report of the application may be appended
    std::string shellLaunchFolder;          // where the extension writes requests for us
};

// Invokes Merge on the two PDF files through the Shell's menu and judges what the application
// reports.
void RunMerge(const Selection& selection, const Built& built,
              const std::vector<std::wstring>& paths, const Context& context, Summary& summary)
{
    const std::size_t index = shell_menu::FindToolItem(built.menu.items, kTools[0].title);
    if (FAILED(built.hr) || index == built.menu.items.size()) {
        Record(summary, "merge.invoke",
               {false, "the menu of " + selection.description + " has no Merge entry under " +
                           Quoted(Utf8(kRootTitle))});
        return;
    }
    const MenuItem& item = built.menu.items[index];
    if (item.verb.empty() && !item.hasOffset) {
        Record(summary, "merge.invoke", {false, "the Merge entry has neither verb nor offset"});
        return;
    }
    std::vector<LONGLONG> offsets;
    for (const std::wstring& log : context.receiverLogs) {
        offsets.push_back(FileSize(log));
    }
    std::wstring how;
    const HRESULT hr = shell_menu::InvokeItem(built.menu, item, how);
    Record(summary, "merge.invoke",
           {SUCCEEDED(hr), "InvokeCommand " + Utf8(how) + " returned " + self_test::HexCode(hr)});
    if (FAILED(hr)) {
        return;
    }

    self_test::ReceiverReport report;
    std::string text;
    std::size_t from = context.receiverLogs.size();
    const ULONGLONG deadline = GetTickCount64() + kReportWaitMilliseconds;
    while (from == context.receiverLogs.size() && GetTickCount64() < deadline) {
        PumpMessages(kPollMilliseconds);
        for (std::size_t i = 0; i < context.receiverLogs.size(); ++i) {
            text = ReadFrom(context.receiverLogs[i], offsets[i]);
            if (self_test::ParseReceiverReport(text, report)) {
                from = i;
                break;
            }
        }
    }
    if (from == context.receiverLogs.size()) {
        Record(summary, "merge.received",
               {false, "no complete report from the application within " +
                           std::to_string(kReportWaitMilliseconds / 1000) + " s in any of " +
                           Joined(context.receiverLogs)});
        return;
    }
    WriteWholeFile(context.reportFolder + L"\\merge-receiver.txt", text);
    Note(summary, "the application's report, from " + Utf8(context.receiverLogs[from]) + ":");
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end > start && end != std::string::npos) {
            Note(summary, "    " + text.substr(start, end - start));
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    self_test::Expectation expected{"shell-request", Utf8(kTools[0].key), "Files", {}};
    for (const std::wstring& path : paths) {
        expected.paths.push_back(Utf8(path));
    }
    Record(summary, "merge.received", self_test::CheckReceived(expected, report));
    Record(summary, "merge.request-deleted",
           self_test::CheckRequestDeleted(context.shellLaunchFolder, report,
                                          Exists(Wide(report.request))));
}

// Two PDF files whose names hold a blank and letters beyond ASCII, a folder with a PDF file in
// it, and a text file.
struct Fixtures
{
    std::wstring root;
    std::wstring first = L"Ann\u00e9e r\u00e9sum\u00e9 1.pdf";
    std::wstring second = L"b & c \u00fcber [2].pdf";
    std::wstring folder = L"Scans \u00e9t\u00e9 2026";
    std::wstring text = L"notes.txt";
};

bool MakeFixtures(const Fixtures& fixtures)
{
    const std::string pdf = "%PDF-1.7\n";
    const std::wstring at = fixtures.root + L"\\";
    return MakeFolder(fixtures.root) && WriteWholeFile(at + fixtures.first, pdf) &&
           WriteWholeFile(at + fixtures.second, pdf) && MakeFolder(at + fixtures.folder) &&
           WriteWholeFile(at + fixtures.folder + L"\\page 1.pdf", pdf) &&
           WriteWholeFile(at + fixtures.text, "not a PDF file\n");
}

// Every check; false when the run could not be set up.
bool RunChecks(const Fixtures& fixtures, const Context& context, Summary& summary)
{
    HRESULT hr = S_OK;
    const ComPtr<IShellFolder> folder = shell_menu::BindToFolder(fixtures.root, hr);
    if (!folder) {
        Record(summary, "setup",
               {false,
                "the Shell cannot bind to " + Utf8(fixtures.root) + ": " + self_test::HexCode(hr)});
        return false;
    }
    const Selection selections[] = {
        {"menu.one-pdf", "one PDF file", {fixtures.first}, SelectionKind::SingleFile},
        {"menu.two-pdfs",
         "two PDF files",
         {fixtures.first, fixtures.second},
         SelectionKind::MultipleFiles},
        {"menu.folder", "a folder", {fixtures.folder}, SelectionKind::Folder},
        // The PDF file first, so that a Shell that offers the verbs of the first item's type
        // asks the extension, whose classifier must refuse the text file.
        {"menu.mixed",
         "a PDF file and a text file",
         {fixtures.first, fixtures.text},
         SelectionKind::None},
    };
    Built built[std::size(selections)];
    for (std::size_t i = 0; i < std::size(selections); ++i) {
        built[i].hr = shell_menu::BuildMenu(folder.Get(), selections[i].names, built[i].menu);
        if (FAILED(built[i].hr)) {
            Note(summary, "the Shell gives no menu of " + selections[i].description + ": " +
                              self_test::HexCode(built[i].hr));
        } else {
            NoteMenu(summary, selections[i].description, built[i].menu);
        }
    }
    const char* const merge[] = {"merge.invoke", "merge.received", "merge.request-deleted"};

    if (SUCCEEDED(built[0].hr) && shell_menu::FindToolEntries(built[0].menu.items).roots == 0) {
        summary.shownInstead = ShownVerbs(built[0].menu.items);
        const std::string reason = "no packaged verb: the Shell's menu of one PDF file has no " +
                                   Quoted(Utf8(kRootTitle)) +
                                   " entry; it showed: " + summary.shownInstead;
        for (const Selection& selection : selections) {
            Record(summary, selection.name, self_test::Skipped(reason));
        }
        for (const char* name : merge) {
            Record(summary, name, self_test::Skipped(reason));
        }
        return true;
    }
    for (std::size_t i = 0; i < std::size(selections); ++i) {
        Record(summary, selections[i].name, CheckMenu(selections[i], built[i]));
    }
    std::vector<std::wstring> paths;
    for (const std::wstring& name : selections[1].names) {
        paths.push_back(fixtures.root + L"\\" + name);
    }
    RunMerge(selections[1], built[1], paths, context, summary);
    return true;
}

int Run(int argc, wchar_t** argv)
{
    std::vector<std::wstring> folders;
    std::vector<std::wstring> extraLogs;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--receiver-log" && i + 1 < argc) {
            extraLogs.push_back(FullLongPath(argv[++i]));
        } else if (argument.empty() || argument[0] == L'-') {
            folders.clear();
            break;
        } else {
            folders.push_back(argument);
        }
    }
    if (folders.size() != 2) {
        std::fputs(kUsage, stderr);
        return kSetup;
    }
    Fixtures fixtures;
    fixtures.root = FullLongPath(folders[0]);
    Context context;
    context.reportFolder = FullLongPath(folders[1]);
    if (!MakeFolder(context.reportFolder)) {
        std::fprintf(stderr, "shell-menu-test: cannot make the report folder %s\n",
                     Utf8(context.reportFolder).c_str());
        return kSetup;
    }
    // A receiver started directly inherits it; one started by activation never sees it and
    // writes to its default report file, or to one the caller names.
    const std::wstring receiverLog = context.reportFolder + L"\\receiver.log";
    SetEnvironmentVariableW(L"ZPT_STANDIN_APP_LOG", receiverLog.c_str());
    const std::wstring temp = TempFolder();
    context.receiverLogs = {receiverLog, temp + L"standin-app.log"};
    for (const std::wstring& log : extraLogs) {
        bool listed = false;
        for (const std::wstring& known : context.receiverLogs) {
            listed = listed ||
                     CompareStringOrdinal(log.c_str(), -1, known.c_str(), -1, TRUE) == CSTR_EQUAL;
        }
        if (!listed) {
            context.receiverLogs.push_back(log);
        }
    }
    context.shellLaunchFolder = Utf8(temp + L"ZanforPdfTools\\shell-launch");

    Summary summary;
    Note(summary, "Zanfor PDF Tools in the Shell's own context menu");
    Note(summary, "fixtures: " + Utf8(fixtures.root));
    for (const std::wstring& log : context.receiverLogs) {
        Note(summary, "receiver reports: " + Utf8(log));
    }
    bool setUp = false;
    if (!MakeFixtures(fixtures)) {
        Record(summary, "setup",
               {false, "cannot write the fixtures into " + Utf8(fixtures.root) + ": error " +
                           std::to_string(GetLastError())});
    } else if (FAILED(OleInitialize(nullptr))) {
        Record(summary, "setup", {false, "COM does not start"});
    } else {
        setUp = RunChecks(fixtures, context, summary);
        OleUninitialize();
    }

    const bool skipped = setUp && summary.checks > 0 && summary.skipped == summary.checks;
    const std::string ofChecks =
        std::to_string(summary.checks) + " of " + std::to_string(summary.checks) + " checks";
    if (skipped) {
        Note(summary, "result: skipped, " + ofChecks +
                          ": the Shell showed no packaged verb; its menu of one PDF file "
                          "showed: " +
                          summary.shownInstead);
    } else if (setUp && summary.failed == 0 && summary.skipped == 0) {
        Note(summary, "result: passed");
    } else {
        Note(summary, "result: failed, " + std::to_string(summary.failed) + " of " +
                          std::to_string(summary.checks) + " checks");
    }
    if (!WriteWholeFile(context.reportFolder + L"\\shell-menu.txt", summary.text) || !setUp) {
        return kSetup;
    }
    return skipped ? kSkipped : summary.failed == 0 ? kPassed : kFailed;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    try {
        return Run(argc, argv);
    } catch (...) {
        std::fputs("shell-menu-test: out of memory\n", stderr);
        return kFailed;
    }
}
