#include "platform/sim/sim_state.h"

namespace sim {

std::recursive_mutex& StateMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void Reset()
{
    std::lock_guard lock(StateMutex());
    ResetFaults();
    ResetFileSystem();
    ResetComRuntime();
    ResetHandles();
    ResetModulesAndPackage();
    ResetProcesses();
    ResetActivation();
    ResetLocalMemory();
    ResetGuids();
}

} // namespace sim
