/*
 * Builds the table of operations that the allocation and fault sweeps run, and the checks both
 * share. Each scenario pairs a function that arranges a simulated machine in a Fixture with one
 * that runs a single operation, a rule that says what a failing platform call must lead to, and a
 * check of the outcome. A sweep arranges, arms its fault, runs, checks, calls Fixture::Release and
 * only then ExpectNothingLeft, since the fixture's own references would otherwise count as leaks.
 * The scenarios outlive the functions that build them, so their lambdas hold copies of the table
 * values.
 */
#include "reliability/scenarios.h"

#include "commands/enum_explorer_command.h"
#include "commands/explorer_command.h"
#include "commands/tool_catalogue.h"
#include "handoff/application_locator.h"
#include "handoff/shell_request_store.h"
#include "handoff/tool_handoff.h"
#include "module/module_state.h"
#include "support/hresult_format.h"
#include "support/platform_call_failures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace reliability {
namespace {

constexpr wchar_t kFamilyName[] = L"Zanfor.PdfTools_4k7x2m9q1p0rz";
constexpr wchar_t kInstallFolder[] = L"C:\\Program Files\\WindowsApps\\Zanfor.PdfTools";
constexpr wchar_t kModuleFolder[] = L"C:\\Extension";
constexpr wchar_t kPdfA[] = L"C:\\Docs\\a.pdf";
// The space and the quotes make the name pass through the escaping of command lines and requests.
constexpr wchar_t kPdfB[] = L"C:\\Docs\\b \"quoted\".pdf";
// The extension in capitals must count as a PDF file too: the clean runs expect this path among
// the classified ones.
constexpr wchar_t kPdfC[] = L"C:\\Docs\\c.PDF";
constexpr wchar_t kFolder[] = L"C:\\Docs\\Scans";

std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    return folder + L"\\" + name;
}

std::wstring PackageExecutable()
{
    return Join(kInstallFolder, kApplicationExecutableName);
}
std::wstring ModuleFolderExecutable()
{
    return Join(kModuleFolder, kApplicationExecutableName);
}
std::wstring PackageIcon()
{
    return Join(kInstallFolder, kContextMenuIconRelativePath);
}

// The two switches are independent. Both are on by default; {true, false} is an installed package
// whose application cannot be activated, so that the direct start has to do the work.
struct Machine
{
    bool packaged = true;
    bool activation = true;
};

// The documents, the installed package with its executable and icon, and a copy of the
// executable beside the module, so that each fallback finds something to start.
void Arrange(Fixture& fixture, Machine machine)
{
    sim::AddDirectory(L"C:\\Docs");
    sim::AddDirectory(kFolder);
    for (const wchar_t* pdf : {kPdfA, kPdfB, kPdfC}) {
        sim::AddFile(pdf, "%PDF-1.7");
    }
    sim::AddDirectory(kInstallFolder);
    sim::AddFile(PackageExecutable());
    sim::AddDirectory(Join(kInstallFolder, L"Assets"));
    sim::AddFile(PackageIcon());
    sim::AddDirectory(kModuleFolder);
    sim::AddFile(ModuleFolderExecutable());
    sim::SetModulePath(g_moduleHandle, Join(kModuleFolder, L"ZanforPdfTools.ShellExtension.dll"));
    // The package's files exist in either case; without the identity the package path cannot be
    // asked for, and the locator has to use the copy beside the module.
    if (machine.packaged) {
        sim::SetPackageIdentity(sim::PackageIdentity{kFamilyName, kInstallFolder});
    }
    if (machine.activation) {
        sim::RegisterActivationManager(S_OK);
    }
    // Kept for the checks, which must know whether an activation could have happened at all.
    fixture.activationRegistered = machine.activation;
}

// A plain machine and a new command: the root for a null tool.
std::function<void(Fixture&)> ArrangeCommand(const ToolDescriptor* tool)
{
    return [tool](Fixture& f) {
        Arrange(f, {});
        // Made while arranging, so that neither the command's allocations nor its platform calls
        // count as points of the operation under test.
        f.command = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(tool));
    };
}

// Returns a reference into the catalogue itself, so a command may keep a pointer to the result. An
// unknown key throws, so that a mistyped scenario does not run with a wrong tool.
const ToolDescriptor& ToolByKey(const wchar_t* key)
{
    for (const ToolDescriptor& tool : kTools) {
        if (std::wstring(tool.key) == key) {
            return tool;
        }
    }
    throw std::logic_error("no such tool");
}

ComPtr<IShellItemArray> Items(const std::vector<std::wstring>& paths)
{
    return ComPtr<IShellItemArray>::Adopt(sim::MakeItemArray(paths));
}

bool IsPrefix(const std::vector<std::wstring>& prefix, const std::vector<std::wstring>& whole)
{
    // The size is compared first, because std::equal would otherwise read past the end of the
    // shorter list. An empty prefix fits every list.
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// The rule of the operations that have no fallback: whatever platform call fails, its failure is
// the result.
Expect AlwaysPropagates(const std::string&, unsigned)
{
    return Expect::Propagates;
}

// The hand-off's rule: activation failing in any way leads to the direct start, and the
// locator's queries fall back to the next rule; the direct start's own failure and every
// failure before the start end the operation. `storeProbes` counts the GetFileAttributesW calls
// that come before the locator's (the classifier's and the request store's).
std::function<Expect(const std::string&, unsigned)> HandOffRule(unsigned storeProbes)
{
    // For Merge on three PDF files storeProbes is 4: one probe for each file and one by the
    // request store. A failure of the fourth GetFileAttributesW call must therefore be the result,
    // while the fifth belongs to the locator and is made up for by its next rule.
    return [storeProbes](const std::string& call, unsigned occurrence) {
        if (IsActivationCall(call) || call == "GetCurrentPackagePath") {
            return Expect::Succeeds;
        }
        if (call == "GetModuleFileNameW") {
            return Expect::FailsLater; // the bare name, which the direct start cannot find
        }
        if (call == "GetFileAttributesW" && occurrence > storeProbes) {
            return Expect::Succeeds;
        }
        return Expect::Propagates;
    };
}

// After a failure at the item with index i the paths are those of items 0 to i - 1; every call
// but GetCount belongs to one item, the occurrence-th.
void CheckClassified(const Fixture& fixture, HRESULT hr, const InjectedFault* fault,
                     const std::vector<std::wstring>& paths, SelectionKind kind)
{
    if (SUCCEEDED(hr)) {
        EXPECT_EQ(fixture.classified.kind, kind);
        EXPECT_EQ(fixture.classified.paths, paths);
        return;
    }
    // A failure leaves no kind behind, so a caller that overlooks the result has no selection to
    // act on.
    EXPECT_EQ(fixture.classified.kind, SelectionKind::None);
    EXPECT_TRUE(IsPrefix(fixture.classified.paths, paths))
        << "paths after a failure must be those of the items before it";
    // Only a platform fault tells which item failed. If the second GetFileAttributesW call fails,
    // one path must be there; if GetCount fails, none. After a failed allocation the prefix check
    // above is all that can be said.
    if (fault != nullptr) {
        const std::size_t before =
            fault->call == "IShellItemArray::GetCount" ? 0 : fault->occurrence - 1;
        EXPECT_EQ(fixture.classified.paths.size(), before);
    }
}

// After an activation fault the direct start must have run, with the same arguments.
void CheckFallbackStart(const Fixture& fixture, HRESULT hr, const InjectedFault* fault)
{
    if (SUCCEEDED(hr)) {
        EXPECT_TRUE(ApplicationStarted(fixture, fault)) << "success without a start";
    }
    // Without a registered manager the direct start is the normal way, and a fault in an
    // activation call says nothing more.
    if (fault != nullptr && IsActivationCall(fault->call) && fixture.activationRegistered) {
        const auto starts = sim::ProcessStarts();
        ASSERT_EQ(starts.size(), 1u) << "no direct start after the activation failed";
        const auto activations = sim::Activations();
        // Empty when the fault struck before ActivateApplication was reached; then there are no
        // arguments to compare with.
        if (!activations.empty()) {
            ASSERT_TRUE(starts[0].commandLine.has_value());
            const std::wstring& line = *starts[0].commandLine;
            const std::wstring& arguments = activations[0].arguments;
            // The command line must end with the activation's arguments, and be longer than them,
            // since the executable comes first.
            EXPECT_TRUE(line.size() > arguments.size() &&
                        line.compare(line.size() - arguments.size(), arguments.size(), arguments) ==
                            0)
                << "the direct start got other arguments than the activation";
        }
    }
}

// Holds both ways: a failing call hands out nothing, and a successful one must hand out something.
void CheckNullOnFailure(HRESULT hr, bool received)
{
    if (FAILED(hr)) {
        EXPECT_FALSE(received) << "a failing call handed out an object or string";
    } else {
        EXPECT_TRUE(received);
    }
}

// The address 1 stands for an out-pointer nobody wrote to. It is never dereferenced, and it
// differs from null, so a call that clears its out-value can be told from one that leaves it
// alone.
template <class T> T* Sentinel()
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(1));
}

// Runs a getter that hands out a Shell string; only the call itself, since a test that makes
// allocations fail must not fail its own.
HRESULT ReadString(Fixture& f,
                   HRESULT (STDMETHODCALLTYPE IExplorerCommand::*getter)(IShellItemArray*, LPWSTR*))
{
    LPWSTR raw = Sentinel<wchar_t>();
    const HRESULT hr = (f.command.Get()->*getter)(nullptr, &raw);
    f.outWritten = raw != Sentinel<wchar_t>();
    // Only a value the getter wrote is handed to the owner; the sentinel would otherwise be freed
    // as if it were a Shell string.
    if (f.outWritten) {
        *f.shellText.Put() = raw;
    }
    return hr;
}

// Clearing the out-string is required on failure as well, so that is checked before the result is
// considered.
void CheckShellText(const Fixture& f, HRESULT hr)
{
    EXPECT_TRUE(f.outWritten) << "the out-string was not cleared";
    CheckNullOnFailure(hr, f.shellText.Get() != nullptr);
}

// Takes over the reference a call handed out, and notes whether the out-pointer was written. An
// untouched sentinel is not adopted, since releasing it would call through the address 1. With
// several calls in one operation, outWritten tells of the last one received.
template <class T> void Receive(Fixture& f, T* raw, ComPtr<T>& into)
{
    f.outWritten = raw != Sentinel<T>();
    if (f.outWritten) {
        into = ComPtr<T>::Adopt(raw);
    }
}

// Reads the canonical names from the current position to the end. This moves the enumerator, so a
// check can drain it only once.
std::vector<GUID> DrainNames(IEnumExplorerCommand* enumerator)
{
    std::vector<GUID> names;
    for (;;) {
        // Declared inside the loop, so each command is released before the next one is fetched.
        ComPtr<IExplorerCommand> command;
        ULONG fetched = 0;
        if (enumerator->Next(1, command.Put(), &fetched) != S_OK || fetched != 1) {
            break;
        }
        GUID name{};
        command->GetCanonicalName(&name);
        names.push_back(name);
    }
    return names;
}

// The enumerator lists the catalogue in order: all eight commands, or, when an allocation
// failed, all but one.
void CheckMenuEntries(const std::vector<GUID>& names, bool outOfMemory)
{
    std::size_t listed = 0;
    std::size_t leftOut = 0;
    // Walks the catalogue and moves on in the names only at a match. Without row 2, rows 0 and 1
    // match, row 2 is counted as left out, and rows 3 to 7 match: 7 listed, 1 left out. A name out
    // of order or unknown is never matched, so listed stays below the number of names.
    for (const ToolDescriptor& tool : kTools) {
        if (listed < names.size() && IsEqualGUID(names[listed], tool.canonicalName)) {
            ++listed;
        } else {
            ++leftOut;
        }
    }
    EXPECT_EQ(listed, names.size()) << "an entry out of catalogue order or unknown";
    EXPECT_EQ(leftOut, outOfMemory ? 1u : 0u) << "entries left out of the menu";
}

void AddSelectionScenarios(std::vector<Scenario>& scenarios)
{
    // Three files, so that a fault can strike at the first, a middle and the last item, and the
    // number of paths kept differs each time.
    const std::vector<std::wstring> files{kPdfA, kPdfB, kPdfC};
    scenarios.push_back({
        "ClassifySelection of three PDF files",
        false,
        false,
        false,
        [files](Fixture& f) {
            Arrange(f, {});
            // The item array belongs to the fixture, which has to release it before the simulated
            // COM objects are counted.
            f.items = Items(files);
        },
        [](Fixture& f) { return ClassifySelection(f.items.Get(), &f.classified); },
        AlwaysPropagates,
        [files](const Fixture& f, HRESULT hr, const InjectedFault* fault, bool) {
            CheckClassified(f, hr, fault, files, SelectionKind::MultipleFiles);
        },
    });
    scenarios.push_back({
        "ClassifySelection of one folder",
        false,
        false,
        false,
        [](Fixture& f) {
            Arrange(f, {});
            f.items = Items({kFolder});
        },
        [](Fixture& f) { return ClassifySelection(f.items.Get(), &f.classified); },
        AlwaysPropagates,
        [](const Fixture& f, HRESULT hr, const InjectedFault* fault, bool) {
            // With a single item there is no item before it, so a fault at any call must leave the
            // paths empty.
            CheckClassified(f, hr, fault, {kFolder}, SelectionKind::Folder);
        },
    });
}

void AddHandOffScenarios(std::vector<Scenario>& scenarios)
{
    scenarios.push_back({
        "WriteShellRequest of two PDF files",
        false,
        true,
        false,
        [](Fixture& f) {
            Arrange(f, {});
            // The selection is given ready made; the classifier does not run, and each call in the
            // sweep comes from the request store.
            f.selection = {SelectionKind::MultipleFiles, {kPdfA, kPdfB}};
        },
        [](Fixture& f) { return WriteShellRequest(ToolByKey(L"merge"), f.selection, &f.text); },
        AlwaysPropagates,
        [](const Fixture& f, HRESULT hr, const InjectedFault*, bool) {
            if (FAILED(hr)) {
                // A caller may take a path that is not empty for a request that exists, so a
                // failed write must leave it empty.
                EXPECT_TRUE(f.text.empty()) << "a failed write gave out a path";
            } else {
                EXPECT_TRUE(sim::FileBytes(f.text).has_value()) << "the path names no file";
            }
        },
    });

    // A temporary directory longer than the first buffer takes a second GetTempPathW call;
    // writes that each take only part of the bytes take several WriteFile calls.
    const std::wstring longTemp = L"C:\\" + std::wstring(300, L't') + L"\\";
    // The last field names the folder under the long directory. Without it ExpectNothingLeft would
    // look in the default folder and miss the request, or a temporary file left behind.
    scenarios.push_back({
        "WriteShellRequest under a long temporary directory, in short writes",
        false,
        true,
        false,
        [longTemp](Fixture& f) {
            Arrange(f, {});
            sim::SetTempPath(longTemp);
            // The first two writes take at most 16 bytes each and the third takes the rest, which
            // gives the three write requests checked below. Each of them is a fault point of its
            // own.
            sim::LimitWrites({16, 16});
            f.selection = {SelectionKind::Folder, {kFolder}};
        },
        [](Fixture& f) { return WriteShellRequest(ToolByKey(L"ocr"), f.selection, &f.text); },
        AlwaysPropagates,
        [longTemp](const Fixture& f, HRESULT hr, const InjectedFault*, bool) {
            if (SUCCEEDED(hr)) {
                // A search from the end limited to position 0 finds the folder only at the very
                // start of the path.
                EXPECT_EQ(f.text.rfind(ShellLaunchFolder(longTemp), 0), 0u) << "not in the folder";
                EXPECT_EQ(sim::WriteRequests().size(), 3u) << "the writes were not split";
            } else {
                EXPECT_TRUE(f.text.empty()) << "a failed write gave out a path";
            }
        },
        ShellLaunchFolder(longTemp),
    });

    struct HandOff
    {
        const char* name;
        Machine machine;
        const wchar_t* tool;
        ShellSelection selection;
    };
    // The machines cover the ways to a start: activation, the package's executable started
    // directly, and the copy beside the module when there is no package. The selections cover both
    // a single file, which needs no request, and those that are handed over in a request file.
    const HandOff handOffs[] = {
        {"LaunchTool of one PDF file, activated",
         {true, true},
         L"split",
         {SelectionKind::SingleFile, {kPdfB}}},
        {"LaunchTool of one PDF file, started directly",
         {true, false},
         L"ocr",
         {SelectionKind::SingleFile, {kPdfA}}},
        {"LaunchTool of one PDF file, no package",
         {false, false},
         L"protect-clean",
         {SelectionKind::SingleFile, {kPdfA}}},
        {"LaunchTool of three PDF files, activated",
         {true, true},
         L"merge",
         {SelectionKind::MultipleFiles, {kPdfA, kPdfB, kPdfC}}},
        {"LaunchTool of a folder, started directly",
         {true, false},
         L"compress",
         {SelectionKind::Folder, {kFolder}}},
    };
    for (const HandOff& handOff : handOffs) {
        // Must match what the operation does, since ExpectNothingLeft wants exactly one request
        // after a success that writes and none otherwise. It also sets the number of probes before
        // the locator's: one by the request store, or none.
        const bool writes = handOff.selection.kind != SelectionKind::SingleFile;
        // Copying the pointer is enough, because it points to a string literal; the machine and
        // the selection are copied whole.
        const wchar_t* key = handOff.tool;
        const Machine machine = handOff.machine;
        const ShellSelection selection = handOff.selection;
        scenarios.push_back({
            handOff.name,
            false,
            writes,
            false,
            [machine, selection](Fixture& f) {
                Arrange(f, machine);
                f.selection = selection;
            },
            [key](Fixture& f) { return LaunchTool(ToolByKey(key), f.selection); },
            HandOffRule(writes ? 1 : 0),
            [](const Fixture& f, HRESULT hr, const InjectedFault* fault, bool) {
                CheckFallbackStart(f, hr, fault);
            },
        });
    }
}

void AddCommandScenarios(std::vector<Scenario>& scenarios)
{
    struct Invocation
    {
        const char* name;
        Machine machine;
        const wchar_t* tool;
        std::vector<std::wstring> paths;
        // One probe by the classifier for each path, and one by the request store if a request is
        // written: 3 + 1 for Merge, 1 + 0 for Organize on one file, 1 + 1 for OCR on a folder. A
        // wrong number here would shift the point from which HandOffRule expects a fallback.
        unsigned probesBeforeLocator;
    };
    const Invocation invocations[] = {
        {"Invoke of Merge on three PDF files, started directly",
         {true, false},
         L"merge",
         {kPdfA, kPdfB, kPdfC},
         4},
        {"Invoke of Organize on one PDF file, activated", {true, true}, L"organize", {kPdfC}, 1},
        {"Invoke of OCR on a folder, activated", {true, true}, L"ocr", {kFolder}, 2},
    };
    for (const Invocation& invocation : invocations) {
        const wchar_t* key = invocation.tool;
        const Machine machine = invocation.machine;
        const std::vector<std::wstring> paths = invocation.paths;
        // Several paths or a folder are handed over in a request file; a single PDF file is not.
        // The path is compared with kFolder by its text.
        scenarios.push_back({
            invocation.name,
            true,
            paths.size() > 1 || paths.front() == kFolder,
            false,
            [machine, paths, key](Fixture& f) {
                Arrange(f, machine);
                f.items = Items(paths);
                f.command = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(&ToolByKey(key)));
            },
            [](Fixture& f) { return f.command->Invoke(f.items.Get(), nullptr); },
            HandOffRule(invocation.probesBeforeLocator),
            [](const Fixture& f, HRESULT hr, const InjectedFault* fault, bool) {
                CheckFallbackStart(f, hr, fault);
            },
        });
    }

    // GetState never fails: a selection that cannot be judged hides the entry.
    struct StateQuery
    {
        const char* name;
        const wchar_t* tool; // null: the root
        std::vector<std::wstring> paths;
    };
    // Each entry accepts its selection, so the clean run gives ECS_ENABLED and a fault has to
    // change the state to be noticed.
    const StateQuery queries[] = {
        {"GetState of Compress on two PDF files", L"compress", {kPdfA, kPdfC}},
        {"GetState of the root on a folder", nullptr, {kFolder}},
        {"GetState of Sign & Watermark on one PDF file", L"sign-watermark", {kPdfB}},
    };
    for (const StateQuery& query : queries) {
        // Null for the root; the arranging function must test it before it looks up a tool.
        const wchar_t* key = query.tool;
        const std::vector<std::wstring> paths = query.paths;
        scenarios.push_back({
            query.name,
            true,
            false,
            true,
            [paths, key](Fixture& f) {
                Arrange(f, {});
                f.items = Items(paths);
                f.command = ComPtr<IExplorerCommand>::Adopt(
                    NewExplorerCommand(key != nullptr ? &ToolByKey(key) : nullptr));
            },
            [](Fixture& f) {
                // A value that neither outcome expects, so a GetState that returns without writing
                // the state fails the check.
                f.state = static_cast<EXPCMDSTATE>(0x7F);
                return f.command->GetState(f.items.Get(), FALSE, &f.state);
            },
            [](const std::string&, unsigned) { return Expect::Succeeds; },
            [](const Fixture& f, HRESULT hr, const InjectedFault* fault, bool outOfMemory) {
                // Holds for platform faults and for failed allocations alike; the failure shows in
                // the state alone.
                EXPECT_HR(S_OK, hr);
                // An entry whose selection could not be judged to the end is not shown.
                const EXPCMDSTATE expected =
                    fault != nullptr || outOfMemory ? ECS_HIDDEN : ECS_ENABLED;
                EXPECT_EQ(f.state, expected);
            },
        });
    }

    // Only the copy of the finished text can make GetIcon fail. A fault in any call before it
    // costs the package's icon and nothing more, and the text then names the executable.
    scenarios.push_back({
        "GetIcon of the root",
        true,
        false,
        false,
        ArrangeCommand(nullptr),
        [](Fixture& f) { return ReadString(f, &IExplorerCommand::GetIcon); },
        [](const std::string& call, unsigned) {
            return call == "SHStrDupW" ? Expect::Propagates : Expect::Succeeds;
        },
        [](const Fixture& f, HRESULT hr, const InjectedFault* fault, bool) {
            CheckShellText(f, hr);
            // There is no string to compare after a failure; CheckShellText has already required
            // it to be null.
            if (FAILED(hr)) {
                return;
            }
            // Without the package's icon the executable's first icon stands in.
            const std::wstring expected =
                fault == nullptr ? PackageIcon() + L",0" : PackageExecutable() + L",0";
            EXPECT_EQ(f.shellText.Get(), expected);
        },
    });

    // The title needs no file or package, so there is nothing to fall back to and any failing call
    // is the result.
    scenarios.push_back({
        "GetTitle of a tool",
        true,
        false,
        false,
        ArrangeCommand(&kTools[6]),
        [](Fixture& f) { return ReadString(f, &IExplorerCommand::GetTitle); },
        AlwaysPropagates,
        [](const Fixture& f, HRESULT hr, const InjectedFault*, bool) {
            CheckShellText(f, hr);
            if (SUCCEEDED(hr)) {
                EXPECT_STREQ(f.shellText.Get(), kTools[6].title);
            }
        },
    });

    // A failed allocation may end in either of two ways here: E_OUTOFMEMORY with a null
    // out-pointer, or S_OK with an enumerator that lacks one entry. A failing platform call has no
    // such choice.
    scenarios.push_back({
        "EnumSubCommands of the root",
        true,
        false,
        true,
        ArrangeCommand(nullptr),
        [](Fixture& f) {
            IEnumExplorerCommand* raw = Sentinel<IEnumExplorerCommand>();
            const HRESULT hr = f.command->EnumSubCommands(&raw);
            Receive(f, raw, f.produced);
            return hr;
        },
        AlwaysPropagates,
        [](const Fixture& f, HRESULT hr, const InjectedFault*, bool outOfMemory) {
            EXPECT_TRUE(f.outWritten);
            CheckNullOnFailure(hr, f.produced.Get() != nullptr);
            // The enumerator is tested as well, so that a success without one is reported by the
            // check above and does not crash the drain.
            if (SUCCEEDED(hr) && f.produced) {
                CheckMenuEntries(DrainNames(f.produced.Get()), outOfMemory);
            }
        },
    });

    scenarios.push_back({
        "Clone of an enumerator after two entries",
        true,
        false,
        false,
        [](Fixture& f) {
            Arrange(f, {});
            f.command = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
            f.command->EnumSubCommands(f.enumerator.Put());
            // Moves off the start, so that a clone which begins at the first entry and not at its
            // source's position is noticed.
            f.enumerator->Skip(2);
        },
        [](Fixture& f) {
            IEnumExplorerCommand* raw = Sentinel<IEnumExplorerCommand>();
            const HRESULT hr = f.enumerator->Clone(&raw);
            Receive(f, raw, f.produced);
            return hr;
        },
        AlwaysPropagates,
        [](const Fixture& f, HRESULT hr, const InjectedFault*, bool) {
            // The source stands where it stood, whatever happened to the clone.
            ComPtr<IExplorerCommand> next;
            ULONG fetched = 0;
            // Moves the source on by one before the clone is read. The clone must still begin at
            // row 2, which shows that the two positions are separate.
            ASSERT_HR(S_OK, f.enumerator->Next(1, next.Put(), &fetched));
            GUID name{};
            next->GetCanonicalName(&name);
            EXPECT_TRUE(IsEqualGUID(name, kTools[2].canonicalName));
            EXPECT_TRUE(f.outWritten);
            CheckNullOnFailure(hr, f.produced.Get() != nullptr);
            if (SUCCEEDED(hr) && f.produced) {
                const std::vector<GUID> names = DrainNames(f.produced.Get());
                // Six of the eight entries remain, and the clone's entry 0 is the catalogue's row
                // 2.
                ASSERT_EQ(names.size(), kTools.size() - 2);
                for (std::size_t i = 0; i < names.size(); ++i) {
                    EXPECT_TRUE(IsEqualGUID(names[i], kTools[i + 2].canonicalName));
                }
            }
        },
    });

    scenarios.push_back({
        "DllGetClassObject and CreateInstance",
        true,
        false,
        false,
        [](Fixture& f) { Arrange(f, {}); },
        [](Fixture& f) {
            // Two calls in one operation, each with a sentinel of its own, so that a fault in
            // either must leave a null pointer.
            IClassFactory* rawFactory = Sentinel<IClassFactory>();
            HRESULT hr = DllGetClassObject(CLSID_PdfToolsCommand, IID_IClassFactory,
                                           reinterpret_cast<void**>(&rawFactory));
            Receive(f, rawFactory, f.factory);
            // Without a factory there is nothing to create from. The command stays null, so the
            // check accepts a failure here, while a success without a factory is reported as a
            // missing command.
            if (FAILED(hr) || !f.factory) {
                return hr;
            }
            IExplorerCommand* raw = Sentinel<IExplorerCommand>();
            hr = f.factory->CreateInstance(nullptr, IID_IExplorerCommand,
                                           reinterpret_cast<void**>(&raw));
            Receive(f, raw, f.command);
            return hr;
        },
        AlwaysPropagates,
        [](const Fixture& f, HRESULT hr, const InjectedFault*, bool) {
            EXPECT_TRUE(f.outWritten);
            CheckNullOnFailure(hr, f.command.Get() != nullptr);
            // The flag for subcommands shows that the class object makes the root and not the
            // command of a single tool.
            if (SUCCEEDED(hr) && f.command) {
                EXPCMDFLAGS flags = 0;
                f.command->GetFlags(&flags);
                EXPECT_EQ(flags, static_cast<EXPCMDFLAGS>(ECF_HASSUBCOMMANDS));
            }
        },
    });
}

void AddLocatorScenarios(std::vector<Scenario>& scenarios)
{
    struct Lookup
    {
        const char* name;
        Machine machine;
    };
    // Activation plays no part in finding the executable, so it is off in both; only the package
    // identity differs.
    const Lookup lookups[] = {
        {"GetApplicationExecutablePath, packaged", {true, false}},
        {"GetApplicationExecutablePath, no package", {false, false}},
    };
    for (const Lookup& lookup : lookups) {
        const Machine machine = lookup.machine;
        scenarios.push_back({
            lookup.name,
            false,
            false,
            false,
            [machine](Fixture& f) { Arrange(f, machine); },
            [](Fixture& f) {
                // The locator gives back a path and no result, so a return at all counts as S_OK
                // and the path alone shows which rule was used.
                f.text = GetApplicationExecutablePath();
                return S_OK;
            },
            [](const std::string&, unsigned) { return Expect::Succeeds; },
            [machine](const Fixture& f, HRESULT hr, const InjectedFault* fault, bool) {
                if (FAILED(hr)) {
                    return; // out of memory: no path at all
                }
                // Each rule falls to the next: package folder, module folder, bare name.
                std::wstring expected =
                    machine.packaged ? PackageExecutable() : ModuleFolderExecutable();
                // With a package, a fault in its rule leads to the copy beside the module. Without
                // one that copy is already the clean answer, so a fault in an earlier query
                // changes nothing, and only a failing GetModuleFileNameW leaves the bare name.
                if (fault != nullptr) {
                    if (fault->call == "GetModuleFileNameW") {
                        expected = kApplicationExecutableName;
                    } else {
                        expected = ModuleFolderExecutable();
                    }
                }
                EXPECT_EQ(f.text, expected);
            },
        });
    }
}

} // namespace

// Gives up everything the fixture owns. It must run after the scenario's check, which still reads
// these objects, and before ExpectNothingLeft, which counts whatever is alive.
void Fixture::Release()
{
    items.Reset();
    command.Reset();
    enumerator.Reset();
    produced.Reset();
    factory.Reset();
    shellText.Reset();
}

// The one list from which both sweeps take their parameters, so an operation added to any of the
// groups is swept for failing allocations and failing platform calls alike.
std::vector<Scenario> AllScenarios()
{
    std::vector<Scenario> scenarios;
    AddSelectionScenarios(scenarios);
    AddHandOffScenarios(scenarios);
    AddCommandScenarios(scenarios);
    AddLocatorScenarios(scenarios);
    return scenarios;
}

std::wstring ShellLaunchFolder(const std::wstring& tempPath)
{
    // No separator is put in between, so the temporary path must end with a backslash, as the one
    // from GetTempPathW does.
    return tempPath + L"ZanforPdfTools\\shell-launch";
}

bool ApplicationStarted(const Fixture& fixture, const InjectedFault* fault)
{
    for (const sim::ProcessStart& start : sim::ProcessStarts()) {
        // An attempt to start a process is recorded even when it failed, so the mere presence of
        // an entry proves nothing.
        if (start.started) {
            return true;
        }
    }
    // An activation that was made to fail can still be in the record and must not pass for a
    // start.
    const bool activationFaulted =
        fault != nullptr && fault->call == "IApplicationActivationManager::ActivateApplication";
    return fixture.activationRegistered && !sim::Activations().empty() && !activationFaulted;
}

// The checks both sweeps make after every run, whether it succeeded or not. The simulation's
// counts are compared with zero, as it was reset before the run; the module's object count is
// compared with its value before arranging.
void ExpectNothingLeft(const Scenario& scenario, HRESULT hr, long objectCountBefore)
{
    EXPECT_EQ(sim::LiveComObjects(), 0) << "simulated COM objects leaked";
    EXPECT_EQ(sim::OverReleases(), 0u) << "a COM object was released too often";
    EXPECT_EQ(sim::LiveCoTaskMemBlocks(), 0u) << "Shell strings leaked";
    EXPECT_EQ(sim::BadCoTaskMemFrees(), 0u) << "a Shell string was freed twice or was stray";
    EXPECT_EQ(sim::OpenHandleCount(), 0u) << "kernel handles left open";
    EXPECT_EQ(sim::BadCloseHandles(), 0u) << "a handle was closed twice or was stray";
    EXPECT_EQ(sim::LiveLocalBlocks(), 0u) << "local memory leaked";
    EXPECT_EQ(g_objectCount.load(), objectCountBefore) << "module objects leaked";

    std::size_t requests = 0;
    const std::wstring folder =
        scenario.requestFolder.empty() ? ShellLaunchFolder() : scenario.requestFolder;
    for (const std::wstring& name : sim::ListFiles(folder)) {
        // The length is tested first, because for a name shorter than four characters size() - 4
        // would wrap around to a huge position.
        const bool temporary = name.size() >= 4 && name.compare(name.size() - 4, 4, L".tmp") == 0;
        EXPECT_FALSE(temporary) << "a temporary file remains";
        requests += temporary ? 0 : 1;
    }
    // After a successful write exactly one request must be there, as the application has yet to
    // read it. After a failure there must be none, even if the request was complete before a later
    // step failed.
    const bool mayRemain = scenario.writesRequest && SUCCEEDED(hr);
    EXPECT_EQ(requests, mayRemain ? 1u : 0u) << "request files in the shell-launch folder";
}

} // namespace reliability
