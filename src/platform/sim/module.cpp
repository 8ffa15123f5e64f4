// The loader's view of this module in the simulation.
#include "platform/sim/sim_state.h"

extern "C" BOOL DisableThreadLibraryCalls(HMODULE)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("DisableThreadLibraryCalls")) {
        sim::SetFailureLastError(*failure);
        return FALSE;
    }
    return TRUE;
}
