/*
 * Makes CoCreateGuid predictable: queued GUIDs come out first, in the order they were given, then
 * a numbered sequence takes over.
 */
#include "platform/sim/sim_state.h"

#include <deque>

namespace sim {
namespace {

std::deque<GUID> g_queuedGuids;
unsigned g_sequenceIssued = 0;

} // namespace

// Takes no lock itself, unlike the other functions that touch this state.
void ResetGuids()
{
    g_queuedGuids.clear();
    g_sequenceIssued = 0;
}

GUID SequenceGuid(unsigned n)
{
    // Letters in every group, so that the text form shows its case.
    return GUID{0x5EC0'0000u + n, 0xA1B2, 0x4C3D, {0x9E, 0x8F, 0x70, 0x61, 0x52, 0x43, 0x34, 0x25}};
}

void QueueGuids(std::vector<GUID> guids)
{
    std::lock_guard lock(StateMutex());
    g_queuedGuids.insert(g_queuedGuids.end(), guids.begin(), guids.end());
}

} // namespace sim

extern "C" HRESULT CoCreateGuid(GUID* pguid)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("CoCreateGuid")) {
        return failure->result;
    }
    if (pguid == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard lock(sim::StateMutex());
    // The sequence number advances only when the queue is empty, so the first unqueued GUID after
    // a reset has Data1 0x5EC00001.
    if (!sim::g_queuedGuids.empty()) {
        *pguid = sim::g_queuedGuids.front();
        sim::g_queuedGuids.pop_front();
    } else {
        *pguid = sim::SequenceGuid(++sim::g_sequenceIssued);
    }
    return S_OK;
}
