// The simulation's kernel handles: one table for every kind, so that CloseHandle serves all.
#include "platform/sim/sim_state.h"

#include <cstdint>
#include <map>

namespace sim {
namespace {

std::map<HANDLE, HandleKind> g_openHandles;
std::vector<HANDLE> g_closedHandles;
unsigned g_badCloses = 0;
// Handle values keep growing across Reset, so a handle from an earlier test is never open.
std::uintptr_t g_nextHandleValue = 0x100;
std::map<HandleKind, void (*)(HANDLE)> g_closeHandlers;

} // namespace

void ResetHandles()
{
    g_openHandles.clear();
    g_closedHandles.clear();
    g_badCloses = 0;
}

HANDLE OpenHandle(HandleKind kind)
{
    std::lock_guard lock(StateMutex());
    // Multiples of four, as Windows hands them out.
    const auto handle = reinterpret_cast<HANDLE>(g_nextHandleValue);
    g_nextHandleValue += 4;
    g_openHandles.emplace(handle, kind);
    return handle;
}

std::optional<HandleKind> OpenHandleKind(HANDLE handle)
{
    std::lock_guard lock(StateMutex());
    const auto it = g_openHandles.find(handle);
    if (it == g_openHandles.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::size_t OpenHandleCount()
{
    std::lock_guard lock(StateMutex());
    return g_openHandles.size();
}

std::vector<HANDLE> ClosedHandles()
{
    std::lock_guard lock(StateMutex());
    return g_closedHandles;
}

unsigned BadCloseHandles()
{
    std::lock_guard lock(StateMutex());
    return g_badCloses;
}

void SetCloseHandler(HandleKind kind, void (*handler)(HANDLE))
{
    std::lock_guard lock(StateMutex());
    g_closeHandlers[kind] = handler;
}

} // namespace sim

// A failure chosen by a test leaves the handle open, as a close that did not happen.
extern "C" BOOL CloseHandle(HANDLE hObject)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("CloseHandle")) {
        sim::SetFailureLastError(*failure);
        return FALSE;
    }
    std::lock_guard lock(sim::StateMutex());
    const auto it = sim::g_openHandles.find(hObject);
    if (it == sim::g_openHandles.end() && sim::CloseFileHandle(hObject)) {
        sim::g_closedHandles.push_back(hObject);
        return TRUE;
    }
    if (it == sim::g_openHandles.end()) {
        ++sim::g_badCloses;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const sim::HandleKind kind = it->second;
    sim::g_openHandles.erase(it);
    sim::g_closedHandles.push_back(hObject);
    if (const auto handler = sim::g_closeHandlers.find(kind);
        handler != sim::g_closeHandlers.end() && handler->second != nullptr) {
        handler->second(hObject);
    }
    return TRUE;
}
