// Internals shared by the simulation's source files.
#pragma once

#include "platform/sim/sim.h"

#include <atomic>
#include <mutex>

namespace sim {

// Guards all simulated state; simulated calls may come from several threads.
std::recursive_mutex& StateMutex();

void ResetFaults();
void ResetFileSystem();
void ResetComRuntime();
void ResetGuids();

// Fails the call as the given failure says, for a function that reports through the last error.
inline void SetFailureLastError(const Failure& failure)
{
    SetLastError(failure.lastError);
}

// Case-insensitive key of a path, with "/" read as "\" and no trailing separator.
std::wstring PathKey(const std::wstring& path);

} // namespace sim

namespace sim {

void CountComObject(int delta);
void CountOverRelease();

// Reference counting for the simulated COM objects: each counts in LiveComObjects() while it
// lives, and a Release past zero is recorded instead of freeing twice.
template <class Interface> class SimComObject : public Interface
{
public:
    SimComObject() { CountComObject(+1); }
    SimComObject(const SimComObject&) = delete;
    SimComObject& operator=(const SimComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, InterfaceId())) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG current = m_references.load();
        do {
            if (current == 0) {
                CountOverRelease();
                return 0;
            }
        } while (!m_references.compare_exchange_weak(current, current - 1));
        if (current == 1) {
            delete this;
        }
        return current - 1;
    }
    ULONG References() const { return m_references.load(); }

protected:
    virtual ~SimComObject() { CountComObject(-1); }
    virtual const IID& InterfaceId() const = 0;

private:
    std::atomic<ULONG> m_references{1};
};

} // namespace sim

namespace sim {

// A CoTaskMem block that the tracker knows, without counting as a platform call.
void* AllocateTrackedBlock(SIZE_T cb);
wchar_t* DuplicateTrackedString(const std::wstring& text);

} // namespace sim

namespace sim {

void ResetHandles();
void ResetModulesAndPackage();
void ResetProcesses();
void ResetActivation();
void ResetLocalMemory();

// Called by CloseHandle with each handle of `kind` that it closes, so that code keeping state per
// handle can drop it. Set once; Reset keeps it.
void SetCloseHandler(HandleKind kind, void (*handler)(HANDLE));

// The Win32 error for a path that is not in the simulated file system.
DWORD MissingPathError(const std::wstring& key);

// The arguments of a command line by the rules of CommandLineToArgvW; an empty line gives the
// process's executable path alone.
std::vector<std::wstring> SplitCommandLine(const wchar_t* line);
// The path GetModuleFileNameW gives for the null module.
std::wstring ProcessExecutablePath();

// CoCreateInstance past its fault check: creates an object of a registered class.
HRESULT CreateRegisteredInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                 void** object);

} // namespace sim

namespace sim {

// Marks the calling thread as inside a simulated platform function for the scope's lifetime.
// Each simulated function that can fail opens one before it enters its call.
class SimulatedCallScope
{
public:
    SimulatedCallScope() noexcept;
    ~SimulatedCallScope();
    SimulatedCallScope(const SimulatedCallScope&) = delete;
    SimulatedCallScope& operator=(const SimulatedCallScope&) = delete;
};

} // namespace sim
