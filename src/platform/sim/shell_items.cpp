#include "platform/sim/sim_state.h"

namespace sim {
namespace {

class SimShellItem final : public SimComObject<IShellItem>
{
public:
    explicit SimShellItem(ShellItemTraits traits) : m_traits(std::move(traits)) {}

    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppv) override
    {
        if (ppv != nullptr) {
            *ppv = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetParent(IShellItem** ppsi) override
    {
        if (ppsi != nullptr) {
            *ppsi = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) override
    {
        if (ppszName == nullptr) {
            return E_POINTER;
        }
        *ppszName = nullptr;
        const sim::SimulatedCallScope simulatedCall;
        if (const auto failure = EnterCall("IShellItem::GetDisplayName")) {
            if (m_traits.nameOnFailure) {
                *ppszName = DuplicateTrackedString(*m_traits.nameOnFailure);
            }
            return failure->result;
        }
        if (sigdnName != SIGDN_FILESYSPATH || !m_traits.fileSystemPath) {
            return E_INVALIDARG;
        }
        *ppszName = DuplicateTrackedString(*m_traits.fileSystemPath);
        return *ppszName != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) override
    {
        if (psfgaoAttribs == nullptr) {
            return E_POINTER;
        }
        const sim::SimulatedCallScope simulatedCall;
        if (const auto failure = EnterCall("IShellItem::GetAttributes")) {
            *psfgaoAttribs = 0;
            return failure->result;
        }
        *psfgaoAttribs = m_traits.attributes & sfgaoMask;
        return *psfgaoAttribs == sfgaoMask ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Compare(IShellItem*, SICHINTF, int* piOrder) override
    {
        if (piOrder != nullptr) {
            *piOrder = 0;
        }
        return E_NOTIMPL;
    }

protected:
    const IID& InterfaceId() const override { return IID_IShellItem; }

private:
    ShellItemTraits m_traits;
};

class SimShellItemArray final : public SimComObject<IShellItemArray>
{
public:
    SimShellItemArray(std::vector<IShellItem*> items, DWORD count)
        : m_items(std::move(items)), m_count(count)
    {
        for (IShellItem* item : m_items) {
            item->AddRef();
        }
    }

    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void** ppvOut) override
    {
        if (ppvOut != nullptr) {
            *ppvOut = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyStore(int, REFIID, void** ppv) override
    {
        if (ppv != nullptr) {
            *ppv = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY, REFIID,
                                                         void** ppv) override
    {
        if (ppv != nullptr) {
            *ppv = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SIATTRIBFLAGS, SFGAOF, SFGAOF* psfgaoAttribs) override
    {
        if (psfgaoAttribs != nullptr) {
            *psfgaoAttribs = 0;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* pdwNumItems) override
    {
        if (pdwNumItems == nullptr) {
            return E_POINTER;
        }
        const sim::SimulatedCallScope simulatedCall;
        if (const auto failure = EnterCall("IShellItemArray::GetCount")) {
            *pdwNumItems = 0;
            return failure->result;
        }
        *pdwNumItems = m_count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetItemAt(DWORD dwIndex, IShellItem** ppsi) override
    {
        if (ppsi == nullptr) {
            return E_POINTER;
        }
        *ppsi = nullptr;
        const sim::SimulatedCallScope simulatedCall;
        if (const auto failure = EnterCall("IShellItemArray::GetItemAt")) {
            return failure->result;
        }
        if (dwIndex >= m_items.size()) {
            return E_INVALIDARG;
        }
        *ppsi = m_items[dwIndex];
        (*ppsi)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumItems(IEnumShellItems** ppenumShellItems) override
    {
        if (ppenumShellItems != nullptr) {
            *ppenumShellItems = nullptr;
        }
        return E_NOTIMPL;
    }

protected:
    ~SimShellItemArray() override
    {
        for (IShellItem* item : m_items) {
            item->Release();
        }
    }
    const IID& InterfaceId() const override { return IID_IShellItemArray; }

private:
    std::vector<IShellItem*> m_items;
    DWORD m_count;
};

} // namespace

IShellItem* MakeItem(ShellItemTraits traits)
{
    return new SimShellItem(std::move(traits));
}

IShellItem* MakeFileSystemItem(const std::wstring& path)
{
    const SFGAOF attributes = SFGAO_FILESYSTEM | (IsDirectory(path) ? SFGAO_FOLDER : 0);
    return MakeItem({attributes, path, std::nullopt});
}

IShellItem* MakeVirtualItem()
{
    return MakeItem({SFGAO_FOLDER, std::nullopt, std::nullopt});
}

ULONG ItemReferences(IShellItem* item)
{
    return static_cast<SimShellItem*>(item)->References();
}

IShellItemArray* MakeItemArray(const std::vector<IShellItem*>& items)
{
    return new SimShellItemArray(items, static_cast<DWORD>(items.size()));
}

IShellItemArray* MakeItemArray(const std::vector<std::wstring>& paths)
{
    std::vector<IShellItem*> items;
    for (const std::wstring& path : paths) {
        items.push_back(MakeFileSystemItem(path));
    }
    IShellItemArray* array = MakeItemArray(items);
    for (IShellItem* item : items) {
        item->Release();
    }
    return array;
}

IShellItemArray* MakeItemArrayOfCount(DWORD count)
{
    return new SimShellItemArray({}, count);
}

} // namespace sim
