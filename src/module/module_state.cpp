#include "module/module_state.h"

HINSTANCE g_moduleHandle = nullptr;
std::atomic<LONG> g_objectCount{0};
std::atomic<LONG> g_lockCount{0};

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_moduleHandle = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    if (g_objectCount.load() != 0) {
        return S_FALSE;
    }
    if (g_lockCount.load() != 0) {
        return S_FALSE;
    }
    return S_OK;
}
