// Two processes and the test's own threads writing requests into one folder at the same time:
// no request overwrites or replaces another.
#include "handoff/shell_request_store.h"
#include "platform/unique_handle.h"
#include "reliability/request_text.h"
#include "support/hresult_format.h"
#include "support/windows_files.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace reliability {
namespace {

// Four writers, two processes and two threads, make 4 * 60 = 240 requests.
constexpr int kRequestsPerWriter = 60;

// The folder of the running test executable, where the writer program is expected to lie beside
// it.
std::wstring TestFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text = path;
    return text.substr(0, text.find_last_of(L'\\'));
}

// Every file in the folder with its content.
std::map<std::wstring, std::string> ReadFolder(const std::wstring& folder)
{
    std::map<std::wstring, std::string> files;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that is missing gives an empty map, which then fails the comparison with the
    // expected requests.
    if (search == INVALID_HANDLE_VALUE) {
        return files;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            files[name] = ReadFileBytes(folder + L"\\" + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

TEST(RequestsFromTwoProcesses, NeverOverwriteOneAnother)
{
    TemporaryFolder temp;
    // Set before the processes are created, because a child gets its copy of the environment at
    // that moment.
    const TemporaryDirectoryOverride tempOverride(temp.Path() + L"\\");
    ASSERT_TRUE(tempOverride.Applied());

    // Two writer processes, which inherit TMP, and two threads of this one.
    const std::wstring writer = TestFolder() + L"\\zpt_request_writer.exe";
    std::vector<UniqueHandle> processes;
    for (const wchar_t* name : {L"p1", L"p2"}) {
        // A string of its own, since CreateProcessW may write into the command line it is given.
        // The quotes keep a program path with spaces together as one argument, so that the writer
        // sees exactly its name and count after it.
        std::wstring commandLine =
            L"\"" + writer + L"\" " + name + L" " + std::to_wstring(kRequestsPerWriter);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(CreateProcessW(writer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &info))
            << GetLastError();
        // Only the process handle is needed, for the wait and the exit code.
        CloseHandle(info.hThread);
        processes.emplace_back(info.hProcess);
    }
    std::vector<std::thread> threads;
    std::vector<int> failures(2, 0);
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([t, &failures] {
            // Gives t1 and t2, the names that the expected requests below are built from.
            const std::string name = WriterName("t", t + 1);
            for (int i = 0; i < kRequestsPerWriter; ++i) {
                std::wstring path;
                if (FAILED(WriteShellRequest(kTools[0], WriterSelection(name, i), &path))) {
                    // Each thread counts in its own element of a vector that is not resized, so
                    // the two do not interfere.
                    ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (UniqueHandle& process : processes) {
        // Waits at most 120000 ms, two minutes, for each process, so that a hanging writer fails
        // the test and does not block it.
        EXPECT_EQ(WaitForSingleObject(process.Get(), 120000), WAIT_OBJECT_0);
        // The writer exits with 0, 1 or 2, so 99 left in place means that no exit code was read.
        DWORD code = 99;
        GetExitCodeProcess(process.Get(), &code);
        EXPECT_EQ(code, 0u) << "a writer process failed a request";
    }
    EXPECT_EQ(failures, (std::vector<int>{0, 0}));

    // Every request of every writer, complete, once; nothing else.
    std::map<std::string, int> expected;
    // Keyed by content, because the file names are not known in advance. An overwritten request is
    // missing from the found map, a doubled one has the count 2, and a partly written one is an
    // unknown key.
    for (const char* name : {"p1", "p2", "t1", "t2"}) {
        for (int i = 0; i < kRequestsPerWriter; ++i) {
            ++expected[WriterRequestBytes(name, i)];
        }
    }
    std::map<std::string, int> found;
    for (const auto& [file, bytes] : ReadFolder(temp / L"ZanforPdfTools\\shell-launch")) {
        // A temporary file left behind fails here, whatever it contains.
        EXPECT_EQ(file.substr(file.size() - 5), L".json");
        ++found[bytes];
    }
    EXPECT_EQ(found, expected);
}

} // namespace
} // namespace reliability
