// The operations that the fault and allocation sweeps run again and again: each arranges a
// simulated machine, runs one operation that reaches the platform, and says which results are
// acceptable when a given platform call fails.
#pragma once

#include "platform/com_ptr.h"
#include "platform/sim/sim.h"
#include "selection/selection_classifier.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace reliability {

// What a failure of one platform call must lead to.
enum class Expect
{
    Propagates, // the operation fails with that call's failure code
    Succeeds,   // a fallback takes over and the operation succeeds
    FailsLater, // a fallback takes over, and a later step fails the operation
};

// The platform call that a run made fail, as the sweep saw it in the clean run.
struct InjectedFault
{
    std::string call;
    unsigned occurrence = 0; // of this name among the operation's calls, 1-based
    sim::Failure failure;
};

// What an operation holds while it runs. Everything here is released by Release().
struct Fixture
{
    ComPtr<IShellItemArray> items;
    ComPtr<IExplorerCommand> command;
    ComPtr<IEnumExplorerCommand> enumerator;
    ShellSelection selection;
    bool activationRegistered = false;
    // Results that the operation's own checks look at.
    ShellSelection classified;
    std::wstring text;
    EXPCMDSTATE state = ECS_ENABLED;
    ComPtr<IEnumExplorerCommand> produced; // from EnumSubCommands or Clone
    ComPtr<IClassFactory> factory;
    CoTaskMemString shellText;
    bool outWritten = false; // the call wrote its out-parameter

    void Release();
};

struct Scenario
{
    std::string name;
    // True for an operation whose outputs are COM interface methods or exports: no exception may
    // leave it. Logic functions may let std::bad_alloc through.
    bool comBoundary = false;
    // The operation may write a shell request that stays after a success.
    bool writesRequest = false;
    // A failed allocation may leave the operation successful (an entry dropped or hidden).
    bool absorbsAllocationFailure = false;
    std::function<void(Fixture&)> arrange;
    std::function<HRESULT(Fixture&)> act;
    // Which result a failure of this call brings. Calls not named fail the operation.
    std::function<Expect(const std::string& call, unsigned occurrence)> expect;
    // Further checks of the results; `fault` is null for the clean run, and `outOfMemory` says
    // that a heap allocation failed during the run.
    std::function<void(const Fixture&, HRESULT, const InjectedFault* fault, bool outOfMemory)>
        check;
    // Where its requests go; empty for the default temporary directory.
    std::wstring requestFolder = {};
};

std::vector<Scenario> AllScenarios();

// How GoogleTest names a scenario in its messages.
inline void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

// The folder where requests go under a temporary directory, by default the simulated one.
std::wstring ShellLaunchFolder(const std::wstring& tempPath = sim::kDefaultTempPath);

// Checks what every run must leave: no reference, string, handle or local block held, no
// module object alive beyond `objectCountBefore`, no temporary file, and a request file only
// after a success of an operation that writes one.
void ExpectNothingLeft(const Scenario& scenario, HRESULT hr, long objectCountBefore);

// A start that the platform accepted: a direct start, or an activation that was not made to
// fail.
bool ApplicationStarted(const Fixture& fixture, const InjectedFault* fault);

} // namespace reliability
