#include "commands/enum_explorer_command.h"

#include "module/module_state.h"

#include <new>
#include <vector>

namespace {

class EnumExplorerCommand final : public IEnumExplorerCommand
{
public:
    explicit EnumExplorerCommand(ULONG startCursor) noexcept : cursor(startCursor)
    {
        ObjectCreated();
    }
    // Only ReleaseObject destroys it; nothing outside this file can name the class.
    ~EnumExplorerCommand()
    {
        for (ComPtr<IExplorerCommand>& command : commands) {
            command.Reset();
        }
        ObjectDestroyed();
    }
    EnumExplorerCommand(const EnumExplorerCommand&) = delete;
    EnumExplorerCommand& operator=(const EnumExplorerCommand&) = delete;

    // Allocates the list once, so that appending to it can never fail.
    bool Reserve(std::size_t capacity) noexcept
    {
        try {
            commands.reserve(capacity);
            return true;
        } catch (...) {
            return false;
        }
    }

    bool Append(ComPtr<IExplorerCommand>&& command) noexcept
    {
        if (commands.size() == commands.capacity()) {
            return false;
        }
        commands.push_back(std::move(command));
        return true;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOwnInterface<IEnumExplorerCommand>(this, IID_IEnumExplorerCommand, riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(refCount); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(this, refCount); }

    HRESULT STDMETHODCALLTYPE Next(ULONG celt, IExplorerCommand** pUICommand,
                                   ULONG* pceltFetched) override
    {
        if (pUICommand == nullptr || (celt != 1 && pceltFetched == nullptr)) {
            return E_POINTER;
        }
        ULONG fetched = 0;
        while (fetched < celt && cursor < Size()) {
            IExplorerCommand* command = commands[cursor].Get();
            pUICommand[fetched] = command;
            command->AddRef();
            ++cursor;
            ++fetched;
        }
        if (pceltFetched != nullptr) {
            *pceltFetched = fetched;
        }
        return fetched == celt ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override
    {
        const ULONG remainder = Size() - cursor;
        const ULONG step = celt < remainder ? celt : remainder;
        cursor += step;
        return step == celt ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Reset() override
    {
        cursor = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IEnumExplorerCommand** ppenum) override
    {
        if (ppenum == nullptr) {
            return E_POINTER;
        }
        *ppenum = nullptr;
        auto clone =
            ComPtr<EnumExplorerCommand>::Adopt(new (std::nothrow) EnumExplorerCommand(cursor));
        if (!clone) {
            return E_OUTOFMEMORY;
        }
        try {
            clone->commands = commands; // each copy takes its own reference
        } catch (...) {
            return E_OUTOFMEMORY; // the partial clone gives back what it took
        }
        *ppenum = clone.Detach();
        return S_OK;
    }

private:
    ULONG Size() const { return static_cast<ULONG>(commands.size()); }

    std::atomic<ULONG> refCount{1};
    ULONG cursor;
    std::vector<ComPtr<IExplorerCommand>> commands;
};

} // namespace

IEnumExplorerCommand* NewEnumExplorerCommand(std::size_t capacity) noexcept
{
    auto enumerator = ComPtr<EnumExplorerCommand>::Adopt(new (std::nothrow) EnumExplorerCommand(0));
    if (!enumerator || !enumerator->Reserve(capacity)) {
        return nullptr;
    }
    return enumerator.Detach();
}

bool AppendCommand(IEnumExplorerCommand* enumerator, ComPtr<IExplorerCommand>&& command) noexcept
{
    return static_cast<EnumExplorerCommand*>(enumerator)->Append(std::move(command));
}
