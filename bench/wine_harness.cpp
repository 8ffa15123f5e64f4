// The benchmarks on the real platform (run under Wine): the menu query over real files, the
// request document, the hand-off and the peak heap of a request at the size limit. Each
// measurement alternates with its baseline in the same run and reports the median of repeated
// runs, timed with QueryPerformanceCounter.
#include "heap_counter.h"
#include "workloads.h"

#include "commands/explorer_command.h"
#include "handoff/shell_request_document.h"
#include "handoff/shell_request_store.h"
#include "handoff/tool_handoff.h"
#include "platform/com_ptr.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kBuild = "Wine (real platform)";
constexpr std::size_t kSelectionSizes[] = {1, 100, 1000, 10000};

double Now()
{
    static const double frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return static_cast<double>(value.QuadPart);
    }();
    LARGE_INTEGER value{};
    QueryPerformanceCounter(&value);
    return static_cast<double>(value.QuadPart) / frequency;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One run of a workload: it times the work itself and leaves out its own setup and clean-up.
using TimedRun = std::function<double()>;

TimedRun Timed(std::function<void()> work)
{
    return [work = std::move(work)] {
        const double start = Now();
        work();
        return Now() - start;
    };
}

// Runs the workloads in turn, round after round, until each has had `minRuns` runs and the
// rounds took `minSeconds`; gives the median seconds of each.
std::vector<double> MedianSeconds(const std::vector<TimedRun>& runs, int minRuns = 15,
                                  double minSeconds = 0.5, int maxRuns = 401, bool warmUp = true)
{
    for (const TimedRun& run : runs) {
        if (warmUp) {
            run();
        }
    }
    std::vector<std::vector<double>> times(runs.size());
    const double start = Now();
    for (int round = 0; round < maxRuns; ++round) {
        if (round >= minRuns && Now() - start >= minSeconds) {
            break;
        }
        // Every other round runs them in the opposite order, so that neither gains from going
        // first.
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::size_t i = round % 2 == 0 ? k : runs.size() - 1 - k;
            times[i].push_back(runs[i]());
        }
    }
    std::vector<double> medians;
    for (const std::vector<double>& t : times) {
        medians.push_back(Median(t));
    }
    return medians;
}

std::wstring TempFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    return std::wstring(temp) + L"zpt-bench-" + std::to_wstring(GetCurrentProcessId());
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

bool CreateEmptyFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    WriteFile(file, "%PDF-1.7\n", 9, &written, nullptr);
    CloseHandle(file);
    return true;
}

// Absolute item ID lists for files, as Explorer holds them for a selection. Each folder is
// parsed once and its files relative to it, which is much quicker than parsing every full path.
class IdLists
{
public:
    IdLists() = default;
    IdLists(const IdLists&) = delete;
    IdLists& operator=(const IdLists&) = delete;
    ~IdLists()
    {
        for (PIDLIST_ABSOLUTE idList : m_idLists) {
            CoTaskMemFree(idList);
        }
    }

    bool AddFolder(const std::wstring& folder, const std::vector<std::wstring>& names)
    {
        PIDLIST_ABSOLUTE folderIdList = nullptr;
        if (FAILED(SHParseDisplayName(folder.c_str(), nullptr, &folderIdList, 0, nullptr))) {
            return false;
        }
        ComPtr<IShellFolder> shellFolder;
        bool ok = SUCCEEDED(SHBindToObject(nullptr, folderIdList, nullptr, IID_IShellFolder,
                                           shellFolder.PutVoid()));
        for (const std::wstring& name : names) {
            if (!ok) {
                break;
            }
            PIDLIST_RELATIVE child = nullptr;
            std::wstring text = name;
            ok = SUCCEEDED(shellFolder->ParseDisplayName(nullptr, nullptr, text.data(), nullptr,
                                                         &child, nullptr));
            if (ok) {
                PIDLIST_ABSOLUTE full = ILCombine(folderIdList, child);
                CoTaskMemFree(child);
                ok = full != nullptr;
                if (ok) {
                    m_idLists.push_back(full);
                }
            }
        }
        CoTaskMemFree(folderIdList);
        return ok;
    }

    // An item array over the first `count` files.
    ComPtr<IShellItemArray> MakeArray(std::size_t count) const
    {
        ComPtr<IShellItemArray> array;
        if (count <= m_idLists.size()) {
            SHCreateShellItemArrayFromIDLists(static_cast<UINT>(count),
                                              const_cast<PCIDLIST_ABSOLUTE_ARRAY>(m_idLists.data()),
                                              array.Put());
        }
        return array;
    }

private:
    std::vector<PIDLIST_ABSOLUTE> m_idLists;
};

// Files in `folder` whose names match `pattern`, removed.
void DeleteMatching(const std::wstring& folder, const wchar_t* pattern)
{
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool MenuQuery()
{
    // Wine's Shell items look their folder up on every query, at a cost that grows with the
    // size of each folder on the path; a tree of folders of 100 keeps that cost low and the
    // same for every selection size.
    constexpr std::size_t kFilesPerFolder = 100;
    const std::wstring root = TempFolder();
    CreateDirectoryW(root.c_str(), nullptr);
    std::vector<std::wstring> folders;
    IdLists idLists;
    bool ok = true;
    for (std::size_t first = 0; ok && first < 10000; first += kFilesPerFolder) {
        const std::size_t index = first / kFilesPerFolder;
        const std::wstring group = root + L"\\g" + std::to_wstring(index / 10);
        const std::wstring folder = group + L"\\f" + std::to_wstring(index % 10);
        if (index % 10 == 0) {
            CreateDirectoryW(group.c_str(), nullptr);
        }
        CreateDirectoryW(folder.c_str(), nullptr);
        folders.push_back(folder);
        std::vector<std::wstring> names;
        for (std::size_t i = first; i < first + kFilesPerFolder; ++i) {
            names.push_back(L"scan-" + std::to_wstring(i) + L".pdf");
            ok = ok && CreateEmptyFile(folder + L"\\" + names.back());
        }
        ok = ok && idLists.AddFolder(folder, names);
    }
    if (!ok) {
        std::fprintf(stderr, "menu query: cannot make the files and their items\n");
    }
    const ComPtr<IExplorerCommand> command =
        ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
    for (const std::size_t count : kSelectionSizes) {
        if (!ok || !command) {
            break;
        }
        const ComPtr<IShellItemArray> items = idLists.MakeArray(count);
        EXPCMDSTATE state = ECS_DISABLED;
        if (!items || command->GetState(items.Get(), FALSE, &state) != S_OK ||
            state != ECS_ENABLED) {
            std::fprintf(stderr, "menu query: the selection of %zu files is not enabled\n", count);
            ok = false;
            break;
        }
        // A query over 10000 items takes seconds under Wine: fewer rounds for large selections.
        const int rounds = count >= 1000 ? 3 : count >= 100 ? 5 : 15;
        DWORD sink = 0;
        const std::vector<double> t = MedianSeconds(
            {
                Timed([&] { command->GetState(items.Get(), FALSE, &state); }),
                Timed([&] { sink += bench::PlatformCallsOnly(items.Get()); }),
            },
            rounds, 0.0, rounds, count < 1000);
        char notes[160];
        std::snprintf(notes, sizeof notes, "per item: %.1f us vs %.1f us; own work %.2f us",
                      t[0] * 1e6 / count, t[1] * 1e6 / count, (t[0] - t[1]) * 1e6 / count);
        bench::PrintRow({kBuild, "menu query: GetState vs platform calls only",
                         std::to_string(count) + (count == 1 ? " file" : " files"),
                         bench::FormatDuration(t[0]), bench::FormatDuration(t[1]), t[0] / t[1],
                         notes});
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
        DeleteMatching(folders[i], L"*.pdf");
        RemoveDirectoryW(folders[i].c_str());
        if (i % 10 == 9) {
            RemoveDirectoryW(folders[i].substr(0, folders[i].find_last_of(L'\\')).c_str());
        }
    }
    RemoveDirectoryW(root.c_str());
    return ok;
}

bool RequestDocument()
{
    for (const bench::RequestCase& c : bench::RequestCases()) {
        const std::string ours = bench::ExtensionDocument(c.selection);
        if (ours.empty() || !bench::SameDocument(ours, bench::PeerDocument(c.selection))) {
            std::fprintf(stderr, "%s: the peer writer makes another document\n", c.name.c_str());
            return false;
        }
        const std::vector<double> t = MedianSeconds({
            Timed([&] { bench::ExtensionDocument(c.selection); }),
            Timed([&] { bench::PeerDocument(c.selection); }),
            Timed([&] { bench::CopyOnlyDocument(c.selection); }),
        });
        const auto bytes = static_cast<double>(ours.size());
        const std::string size = bench::FormatBytes(bytes);
        bench::PrintRow({kBuild, "request document vs peer writer", c.name,
                         bench::FormatRate(bytes / t[0]), bench::FormatRate(bytes / t[1]),
                         t[0] / t[1], size + "; ratio of times, target <= 1"});
        bench::PrintRow({kBuild, "request document vs copy-only floor", c.name,
                         bench::FormatRate(bytes / t[0]), bench::FormatRate(bytes / t[2]),
                         t[0] / t[2], size + "; ratio of times, target <= 3"});
    }
    return true;
}

// The same bytes through the same create, write, flush, close and rename calls.
bool WriteLikeTheStore(const std::wstring& finalPath, const std::string& bytes)
{
    const std::wstring tempPath = finalPath + L".tmp";
    HANDLE file = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return ok && MoveFileExW(tempPath.c_str(), finalPath.c_str(), MOVEFILE_WRITE_THROUGH);
}

bool StartLikeTheLauncher(const std::wstring& application, const std::wstring& requestPath)
{
    std::wstring commandLine = L"\"" + application + L"\" --shell-request \"" + requestPath + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool HandOff()
{
    std::wstring dir;
    if (FAILED(GetShellLaunchDirectory(&dir))) {
        std::fprintf(stderr, "hand-off: no shell-launch folder\n");
        return false;
    }
    const std::wstring application = ProgramFolder() + L"\\Zanfor PDF Tools.exe";
    const std::size_t counts[] = {2, 100, 10000};
    unsigned serial = 0;
    bool ok = true;
    for (const std::size_t count : counts) {
        const ShellSelection selection = bench::PlainSelection(count, 100);
        const std::string bytes = bench::ExtensionDocument(selection);
        auto nextName = [&] { return dir + L"\\bench-" + std::to_wstring(++serial) + L".json"; };
        auto check = [&ok](bool success) { ok = ok && success; };

        const std::vector<double> write = MedianSeconds({
            [&] {
                std::wstring path;
                const double start = Now();
                check(SUCCEEDED(WriteShellRequest(bench::MergeTool(), selection, &path)));
                const double elapsed = Now() - start;
                DeleteFileW(path.c_str());
                return elapsed;
            },
            [&] {
                const std::wstring path = nextName();
                const double start = Now();
                check(WriteLikeTheStore(path, bytes));
                const double elapsed = Now() - start;
                DeleteFileW(path.c_str());
                return elapsed;
            },
        });
        const std::string n = std::to_string(count) + " paths, " + bench::FormatBytes(bytes.size());
        bench::PrintRow({kBuild, "WriteShellRequest vs create/write/flush/rename", n,
                         bench::FormatDuration(write[0]), bench::FormatDuration(write[1]),
                         write[0] / write[1], "baseline writes the same bytes"});

        const std::vector<double> launch =
            MedianSeconds({
                              [&] {
                                  const double start = Now();
                                  check(SUCCEEDED(LaunchTool(bench::MergeTool(), selection)));
                                  const double elapsed = Now() - start;
                                  DeleteMatching(dir, L"shell-*.json");
                                  return elapsed;
                              },
                              [&] {
                                  const std::wstring path = nextName();
                                  const double start = Now();
                                  check(WriteLikeTheStore(path, bytes) &&
                                        StartLikeTheLauncher(application, path));
                                  const double elapsed = Now() - start;
                                  DeleteFileW(path.c_str());
                                  return elapsed;
                              },
                          },
                          11, 0.5, 41);
        bench::PrintRow({kBuild, "LaunchTool vs write + CreateProcessW", n,
                         bench::FormatDuration(launch[0]), bench::FormatDuration(launch[1]),
                         launch[0] / launch[1],
                         "no package identity: activation fails, direct start"});
    }
    if (!ok) {
        std::fprintf(stderr, "hand-off: a request or a start failed\n");
    }
    return ok;
}

bool PeakHeap()
{
    bool ok = true;
    for (const bench::RequestCase& c : bench::RequestCases()) {
        if (c.selection.paths.size() != kMaxShellRequestPaths) {
            continue;
        }
        const std::wstring json = BuildShellRequestJson(bench::MergeTool(), c.selection);
        const std::string bytes = bench::ExtensionDocument(c.selection);
        const double floor = static_cast<double>(json.size() * sizeof(wchar_t) + bytes.size());

        std::wstring path;
        const std::size_t before = bench::HeapInUse();
        bench::ResetHeapPeak();
        const HRESULT hr = WriteShellRequest(bench::MergeTool(), c.selection, &path);
        const auto peak = static_cast<double>(bench::HeapPeak() - before);
        DeleteFileW(path.c_str());
        if (FAILED(hr)) {
            std::fprintf(stderr, "peak heap: the request %s failed: 0x%08lX\n", c.name.c_str(),
                         static_cast<unsigned long>(hr));
            ok = false;
            continue;
        }
        bench::PrintRow({kBuild, "peak heap of WriteShellRequest vs wide + UTF-8 document", c.name,
                         bench::FormatBytes(peak), bench::FormatBytes(floor), peak / floor,
                         "target <= 1.25"});
    }
    return ok;
}

} // namespace

// With arguments, only the named sections run: menu, request, handoff, heap.
int main(int argc, char** argv)
{
    auto wanted = [argc, argv](const char* section) {
        if (argc < 2) {
            return true;
        }
        for (int i = 1; i < argc; ++i) {
            if (std::string(argv[i]) == section) {
                return true;
            }
        }
        return false;
    };
    // Explorer calls the extension on threads where COM is initialised.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    bool ok = true;
    ok = (!wanted("menu") || MenuQuery()) && ok;
    ok = (!wanted("request") || RequestDocument()) && ok;
    ok = (!wanted("handoff") || HandOff()) && ok;
    ok = (!wanted("heap") || PeakHeap()) && ok;
    CoUninitialize();
    return ok ? 0 : 1;
}
