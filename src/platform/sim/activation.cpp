// The class registry behind CoCreateInstance, and the application activation manager.
#include "platform/sim/sim_state.h"

namespace sim {
namespace {

std::optional<HRESULT> g_activationResult; // no value: the class is not registered
std::vector<ComCreation> g_creations;
std::vector<Activation> g_activations;
unsigned g_managersCreated = 0;
// Atomic because Release counts without taking StateMutex.
std::atomic<unsigned> g_managerReleases{0};
// Grows by 4 for each successful activation: 5000, then 5004.
DWORD g_nextActivatedProcessId = 5000;

// The object that CreateRegisteredInstance hands out. It carries the registered result, so
// registering another one later does not change managers that already exist.
class ActivationManager : public SimComObject<IApplicationActivationManager>
{
public:
    explicit ActivationManager(HRESULT result) : m_result(result) {}

    // Counts the caller's releases before the base class drops the reference, since that may
    // destroy the object.
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++g_managerReleases;
        return SimComObject::Release();
    }

    HRESULT STDMETHODCALLTYPE ActivateApplication(LPCWSTR appUserModelId, LPCWSTR arguments,
                                                  ACTIVATEOPTIONS options,
                                                  DWORD* processId) override
    {
        const sim::SimulatedCallScope simulatedCall;
        // EnterCall locks StateMutex itself and has let it go before the lock below is taken.
        const auto failure = EnterCall("IApplicationActivationManager::ActivateApplication");
        std::lock_guard lock(StateMutex());
        // Recorded before the checks, so failed and rejected calls show up too. Null strings are
        // stored as empty, and the value that processId held on entry is kept.
        g_activations.push_back({appUserModelId != nullptr ? appUserModelId : L"",
                                 arguments != nullptr ? arguments : L"", options,
                                 processId != nullptr, processId != nullptr ? *processId : 0});
        if (failure) {
            return failure->result;
        }
        if (appUserModelId == nullptr || processId == nullptr) {
            return E_INVALIDARG;
        }
        // The id is written and used up only on success; with a failing registered result
        // *processId keeps its old value.
        if (SUCCEEDED(m_result)) {
            *processId = g_nextActivatedProcessId;
            g_nextActivatedProcessId += 4;
        }
        return m_result;
    }
    HRESULT STDMETHODCALLTYPE ActivateForFile(LPCWSTR, IShellItemArray*, LPCWSTR, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ActivateForProtocol(LPCWSTR, IShellItemArray*, DWORD*) override
    {
        return E_NOTIMPL;
    }

protected:
    const IID& InterfaceId() const override { return IID_IApplicationActivationManager; }

private:
    HRESULT m_result;
};

} // namespace

// Takes no lock itself, so the caller has to keep other threads out. It also unregisters the
// class.
void ResetActivation()
{
    g_activationResult.reset();
    g_creations.clear();
    g_activations.clear();
    g_managersCreated = 0;
    g_managerReleases = 0;
}

// Makes the class creatable. A failing result still lets creation succeed; the failure appears
// when ActivateApplication is called.
void RegisterActivationManager(HRESULT result)
{
    std::lock_guard lock(StateMutex());
    g_activationResult = result;
}

std::vector<ComCreation> ComCreations()
{
    std::lock_guard lock(StateMutex());
    return g_creations;
}

std::vector<Activation> Activations()
{
    std::lock_guard lock(StateMutex());
    return g_activations;
}

unsigned ActivationManagersCreated()
{
    std::lock_guard lock(StateMutex());
    return g_managersCreated;
}

unsigned ActivationManagerReleases()
{
    return g_managerReleases.load();
}

// The manager is registered for in-process activation only and does not aggregate.
HRESULT CreateRegisteredInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                 void** object)
{
    std::lock_guard lock(StateMutex());
    // The request is noted before it is judged, so refused creations are listed as well.
    g_creations.push_back({clsid, outer != nullptr, context, iid});
    if (object == nullptr) {
        return E_POINTER;
    }
    // Testing the bit accepts a context that names further servers besides the in-process one.
    if (!g_activationResult || !IsEqualCLSID(clsid, CLSID_ApplicationActivationManager) ||
        (context & CLSCTX_INPROC_SERVER) == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    auto* manager = new ActivationManager(*g_activationResult);
    // The creation reference is dropped without counting as the caller's release.
    const HRESULT hr = manager->QueryInterface(iid, object);
    // The qualified name bypasses the virtual override, so the release counter stays put. If
    // QueryInterface refused the iid, this drops the last reference and the object goes away.
    manager->SimComObject<IApplicationActivationManager>::Release();
    if (SUCCEEDED(hr)) {
        // Counts only managers that reached the caller.
        ++g_managersCreated;
    }
    return hr;
}

} // namespace sim
