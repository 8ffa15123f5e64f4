// Many threads at once creating, querying, cloning and releasing commands and enumerators,
// locking the server and writing requests; afterwards the module may unload. Both builds.
#include "commands/explorer_command.h"
#include "handoff/shell_request_store.h"
#include "module/module_state.h"
#include "platform/com_ptr.h"
#include "reliability/request_text.h"
#include "support/hresult_format.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "support/windows_files.h"
#else
#include "platform/sim/sim.h"
#endif

namespace reliability {
namespace {

// Together with kRounds this fixes the number of requests written: 8 * 40 = 320, which the final
// check compares with the number of distinct paths.
constexpr int kThreads = 8;
constexpr int kRounds = 40;

#ifdef _WIN32
std::string ReadRequest(const std::wstring& path)
{
    return ReadFileBytes(path);
}
#else
std::string ReadRequest(const std::wstring& path)
{
    // A path without a file gives a text that no request can equal, so a lost request shows up as
    // a failed comparison with its path's expected bytes.
    return sim::FileBytes(path).value_or("<missing>");
}
#endif

// Errors found on the worker threads, read on the main thread.
struct Tally
{
    std::atomic<int> errors{0};
    // The workers only add to the atomic counter; the one gtest check of it runs on the main
    // thread after the joins.
    void Expect(bool condition) { errors += condition ? 0 : 1; }
};

// Reads the enumerator to its end in batches of three and returns how many entries it handed out.
// The last batch may be short, so it is added to the total before the result is looked at: eight
// entries come as 3, 3 and 2, and the 2 still count.
ULONG CountEntries(IEnumExplorerCommand* enumerator, Tally& tally)
{
    ULONG total = 0;
    for (;;) {
        IExplorerCommand* commands[3] = {};
        ULONG fetched = 0;
        const HRESULT hr = enumerator->Next(3, commands, &fetched);
        for (ULONG i = 0; i < fetched; ++i) {
            // Takes over the reference that Next handed out, so each command is released at the
            // end of its own pass.
            auto command = ComPtr<IExplorerCommand>::Adopt(commands[i]);
            GUID name{};
            tally.Expect(command->GetCanonicalName(&name) == S_OK);
            // Starts at the value that is not expected, so a GetState that returns S_OK without
            // writing the state counts as an error.
            EXPCMDSTATE state = ECS_ENABLED;
            tally.Expect(command->GetState(nullptr, FALSE, &state) == S_OK &&
                         state == ECS_DISABLED);
        }
        total += fetched;
        if (hr != S_OK) {
            return total;
        }
    }
}

void CommandRound(IExplorerCommand* sharedRoot, IEnumExplorerCommand* sharedEnumerator,
                  Tally& tally)
{
    ComPtr<IClassFactory> factory;
    tally.Expect(DllGetClassObject(CLSID_PdfToolsCommand, IID_IClassFactory, factory.PutVoid()) ==
                 S_OK);
    // Leaves before the server is locked, so the lock count stays balanced on this path too.
    if (!factory) {
        return;
    }
    tally.Expect(factory->LockServer(TRUE) == S_OK);
    ComPtr<IExplorerCommand> root;
    tally.Expect(factory->CreateInstance(nullptr, IID_IExplorerCommand, root.PutVoid()) == S_OK);
    if (root) {
        CoTaskMemString title;
        tally.Expect(root->GetTitle(nullptr, title.Put()) == S_OK);
        ComPtr<IEnumExplorerCommand> enumerator;
        tally.Expect(root->EnumSubCommands(enumerator.Put()) == S_OK);
        if (enumerator) {
            // The clone is taken at position 3, so both enumerators must still have 8 - 3 = 5
            // entries. The clone is read to its end first, which shows that reading it does not
            // move its source.
            tally.Expect(enumerator->Skip(3) == S_OK);
            ComPtr<IEnumExplorerCommand> clone;
            tally.Expect(enumerator->Clone(clone.Put()) == S_OK);
            tally.Expect(clone && CountEntries(clone.Get(), tally) == kTools.size() - 3);
            tally.Expect(CountEntries(enumerator.Get(), tally) == kTools.size() - 3);
        }
    }
    // The shared objects: references and read-only queries from every thread at once.
    ComPtr<IUnknown> unknown;
    tally.Expect(sharedRoot->QueryInterface(IID_IUnknown, unknown.PutVoid()) == S_OK);
    EXPCMDFLAGS flags = 0;
    tally.Expect(sharedRoot->GetFlags(&flags) == S_OK && flags == ECF_HASSUBCOMMANDS);
    ComPtr<IEnumExplorerCommand> sharedClone;
    // The shared enumerator is cloned and never advanced; its position stays at the start, so
    // every thread's clone lists the whole catalogue.
    tally.Expect(sharedEnumerator->Clone(sharedClone.Put()) == S_OK);
    tally.Expect(sharedClone && CountEntries(sharedClone.Get(), tally) == kTools.size());
    // References taken and given back, and objects made and destroyed, as fast as possible, so
    // that any lost update shows.
    for (int i = 0; i < 200; ++i) {
        // The results in this loop are not looked at. A lost update would show later, when the
        // main thread reads the reference counts, the object count and the lock count. Each of
        // them goes up and down 200 * 40 * 8 = 64000 times here.
        sharedRoot->AddRef();
        sharedEnumerator->AddRef();
        factory->LockServer(TRUE);
        IUnknown* command = nullptr;
        factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&command));
        sharedRoot->Release();
        sharedEnumerator->Release();
        factory->LockServer(FALSE);
        if (command != nullptr) {
            command->Release();
        }
    }
    // Gives back the lock taken at the start of the round; without it g_lockCount would not return
    // to zero.
    tally.Expect(factory->LockServer(FALSE) == S_OK);
}

class ConcurrencyTest : public ::testing::Test
{
protected:
#ifdef _WIN32
    // Requests go under a temporary directory of the test's own.
    TemporaryFolder temp;
    // Declared after the folder whose path it uses, and therefore destroyed before it.
    TemporaryDirectoryOverride tempOverride{temp.Path() + L"\\"};
    void SetUp() override
    {
        ASSERT_TRUE(tempOverride.Applied());
    }
    std::wstring Folder() const
    {
        return temp / L"ZanforPdfTools\\shell-launch";
    }
#else
    void SetUp() override
    {
        sim::Reset();
    }
    std::wstring Folder() const
    {
        return std::wstring(sim::kDefaultTempPath) + L"ZanforPdfTools\\shell-launch";
    }
#endif
};

TEST_F(ConcurrencyTest, ManyThreadsAtOnceLeaveTheModuleUnloadableAndEveryRequestIntact)
{
    // The module must be idle at the start, since the checks at the end compare the counts with
    // zero and not with an earlier value.
    ASSERT_HR(S_OK, DllCanUnloadNow());
    auto sharedRoot = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
    ComPtr<IEnumExplorerCommand> sharedEnumerator;
    ASSERT_HR(S_OK, sharedRoot->EnumSubCommands(sharedEnumerator.Put()));

    Tally tally;
    // One list per thread, all made before the threads start: each thread appends only to its own
    // list, so no lock is needed.
    std::vector<std::vector<std::wstring>> paths(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing its own while the
        // thread runs.
        threads.emplace_back([&, t] {
#ifdef _WIN32
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
#endif
            // Start together, so that the calls overlap.
            ++ready;
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            const std::string writer = WriterName("t", t);
            for (int round = 0; round < kRounds; ++round) {
                CommandRound(sharedRoot.Get(), sharedEnumerator.Get(), tally);
                std::wstring path;
                tally.Expect(WriteShellRequest(kTools[0], WriterSelection(writer, round), &path) ==
                             S_OK);
                // Appended even when the write failed, so that every list has kRounds elements and
                // the reading loop below can index them.
                paths[t].push_back(path);
            }
#ifdef _WIN32
            CoUninitialize();
#endif
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(tally.errors.load(), 0);

    EXPECT_HR(S_FALSE, DllCanUnloadNow()) << "the shared objects are still alive";
    // Each shared object holds exactly the one reference it started with.
    EXPECT_EQ(sharedRoot->AddRef(), 2u);
    EXPECT_EQ(sharedRoot->Release(), 1u);
    EXPECT_EQ(sharedEnumerator->AddRef(), 2u);
    EXPECT_EQ(sharedEnumerator->Release(), 1u);
    // With the last two objects gone, both counts must be back at zero and the module may unload.
    sharedEnumerator.Reset();
    sharedRoot.Reset();
    EXPECT_EQ(g_objectCount.load(), 0);
    EXPECT_EQ(g_lockCount.load(), 0);
    EXPECT_HR(S_OK, DllCanUnloadNow());

    std::set<std::wstring> distinct;
    for (int t = 0; t < kThreads; ++t) {
        for (int round = 0; round < kRounds; ++round) {
            const std::wstring& path = paths[t][static_cast<std::size_t>(round)];
            distinct.insert(path);
            EXPECT_EQ(ReadRequest(path), WriterRequestBytes(WriterName("t", t), round));
        }
    }
    // Two writes that were given the same path would leave fewer than 320 here.
    EXPECT_EQ(distinct.size(), std::size_t{kThreads * kRounds});
}

} // namespace
} // namespace reliability
