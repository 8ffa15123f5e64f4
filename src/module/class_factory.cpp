// The class factory of the module's one class, and the export through which COM reaches it.
#include "commands/explorer_command.h"
#include "module/module_state.h"
#include "platform/com_ptr.h"

#include <new>

namespace {

class ClassFactory final : public IClassFactory
{
public:
    ClassFactory() noexcept { ObjectCreated(); }
    // Only ReleaseObject destroys it; nothing outside this file can name the class.
    ~ClassFactory() { ObjectDestroyed(); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOwnInterface<IClassFactory>(this, IID_IClassFactory, riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(refCount); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(this, refCount); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                             void** ppvObject) override
    {
        if (ppvObject == nullptr) {
            return E_POINTER;
        }
        *ppvObject = nullptr;
        if (pUnkOuter != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        const auto command = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(nullptr));
        if (!command) {
            return E_OUTOFMEMORY;
        }
        return command->QueryInterface(riid, ppvObject);
    }

    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override
    {
        if (fLock) {
            ++g_lockCount;
        } else {
            --g_lockCount;
        }
        return S_OK;
    }

private:
    std::atomic<ULONG> refCount{1};
};

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_PdfToolsCommand)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    const auto factory = ComPtr<IClassFactory>::Adopt(new (std::nothrow) ClassFactory());
    if (!factory) {
        return E_OUTOFMEMORY;
    }
    return factory->QueryInterface(riid, ppv);
}
