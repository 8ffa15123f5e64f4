// The module's own state: its handle and the two counters that decide when it may unload.
#pragma once

#include "platform/platform.h"

#include <atomic>

extern HINSTANCE g_moduleHandle;
extern std::atomic<LONG> g_objectCount; // live COM objects of the module
extern std::atomic<LONG> g_lockCount;   // balance of LockServer calls

// The reference counting that the module's COM classes share. Each class keeps
// `std::atomic<ULONG> refCount{1}` as its first field, calls ObjectCreated() when it is
// constructed and ObjectDestroyed() when it is destroyed, and implements AddRef and Release with
// these two functions, deleting itself when Release reaches zero.
inline void ObjectCreated() noexcept
{
    ++g_objectCount;
}
inline void ObjectDestroyed() noexcept
{
    --g_objectCount;
}
inline ULONG AddReference(std::atomic<ULONG>& refCount) noexcept
{
    return ++refCount;
}
inline ULONG ReleaseReference(std::atomic<ULONG>& refCount) noexcept
{
    return --refCount;
}

// QueryInterface of a module class that answers for IUnknown and its one interface `own`.
template <class Interface>
HRESULT QueryOwnInterface(Interface* object, REFIID own, REFIID riid, void** ppv) noexcept
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, own)) {
        return E_NOINTERFACE;
    }
    *ppv = object;
    object->AddRef();
    return S_OK;
}

// Release of a module class: the last reference destroys the object.
template <class Object> ULONG ReleaseObject(Object* object, std::atomic<ULONG>& refCount) noexcept
{
    const ULONG count = ReleaseReference(refCount);
    if (count == 0) {
        delete object;
    }
    return count;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
#ifndef _WIN32
// The Windows SDK declares these; the host build has no SDK.
STDAPI DllCanUnloadNow();
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
#endif
