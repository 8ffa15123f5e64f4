// CloseHandle for the simulation's file handles, the only handles it hands out here.
#include "platform/sim/sim_state.h"

extern "C" BOOL CloseHandle(HANDLE hObject)
{
    if (sim::CloseFileHandle(hObject)) {
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
