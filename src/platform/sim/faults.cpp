/*
 * Records simulated calls and decides which of them fail. A simulated function asks EnterCall,
 * which logs the name and returns a planned Failure or nothing; with a Failure the function stops
 * early. StateMutex guards the log and the plan, while the last error belongs to each thread.
 */
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"

#include <map>

namespace sim {
namespace {

struct PlannedFault
{
    std::string name; // empty: the n-th call of any name
    unsigned occurrence;
    Failure failure;
};

std::vector<std::string> g_calls;
std::map<std::string, unsigned, std::less<>> g_callsByName;
std::vector<PlannedFault> g_faults;

thread_local DWORD t_lastError = 0;
thread_local unsigned t_simulatedCallDepth = 0;

} // namespace

// Occurrences count from 1, per name.
void FailCall(const std::string& name, unsigned occurrence, Failure failure)
{
    std::lock_guard lock(StateMutex());
    g_faults.push_back({name, occurrence, failure});
}

void FailNthCall(unsigned n, Failure failure)
{
    std::lock_guard lock(StateMutex());
    g_faults.push_back({std::string(), n, failure});
}

// Refers to the live list without a lock, so later calls change it.
const std::vector<std::string>& Calls()
{
    return g_calls;
}

unsigned CallCount(const std::string& name)
{
    std::lock_guard lock(StateMutex());
    const auto it = g_callsByName.find(name);
    return it == g_callsByName.end() ? 0 : it->second;
}

std::optional<Failure> EnterCall(const char* name)
{
    std::lock_guard lock(StateMutex());
    g_calls.emplace_back(name);
    const auto total = static_cast<unsigned>(g_calls.size());
    const unsigned ofName = ++g_callsByName[name];
    // The first matching fault in planning order wins and stays planned. The total already
    // includes this call, so FailNthCall(1, ...) hits the very first one.
    for (const PlannedFault& fault : g_faults) {
        const bool hit = fault.name.empty() ? fault.occurrence == total
                                            : (fault.name == name && fault.occurrence == ofName);
        if (hit) {
            return fault.failure;
        }
    }
    return std::nullopt;
}

SimulatedCallScope::SimulatedCallScope() noexcept
{
    ++t_simulatedCallDepth;
}

SimulatedCallScope::~SimulatedCallScope()
{
    --t_simulatedCallDepth;
}

bool InsideSimulatedCall() noexcept
{
    return t_simulatedCallDepth != 0;
}

// Planned faults remain, and their occurrences count from 1 again.
void ForgetCalls()
{
    std::lock_guard lock(StateMutex());
    g_calls.clear();
    g_callsByName.clear();
}

// Clears the last error of the calling thread only.
void ResetFaults()
{
    g_calls.clear();
    g_callsByName.clear();
    g_faults.clear();
    t_lastError = 0;
}

} // namespace sim

extern "C" DWORD GetLastError()
{
    return sim::t_lastError;
}

extern "C" void SetLastError(DWORD dwErrCode)
{
    sim::t_lastError = dwErrCode;
}
