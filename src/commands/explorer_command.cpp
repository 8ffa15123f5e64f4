#include "commands/explorer_command.h"

#include "commands/enum_explorer_command.h"
#include "handoff/application_locator.h"
#include "handoff/tool_handoff.h"
#include "module/module_state.h"
#include "platform/com_ptr.h"

#include <new>

namespace {

class ExplorerCommand final : public IExplorerCommand
{
public:
    explicit ExplorerCommand(const ToolDescriptor* boundTool) noexcept : tool(boundTool)
    {
        ObjectCreated();
    }
    // Only ReleaseObject destroys it; nothing outside this file can name the class.
    ~ExplorerCommand() { ObjectDestroyed(); }
    ExplorerCommand(const ExplorerCommand&) = delete;
    ExplorerCommand& operator=(const ExplorerCommand&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOwnInterface<IExplorerCommand>(this, IID_IExplorerCommand, riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(refCount); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(this, refCount); }

    HRESULT STDMETHODCALLTYPE GetTitle(IShellItemArray*, LPWSTR* ppszName) override
    {
        if (ppszName == nullptr) {
            return E_POINTER;
        }
        *ppszName = nullptr;
        return SHStrDupW(tool != nullptr ? tool->title : kRootTitle, ppszName);
    }

    HRESULT STDMETHODCALLTYPE GetIcon(IShellItemArray*, LPWSTR* ppszIcon) override
    {
        if (ppszIcon == nullptr) {
            return E_POINTER;
        }
        *ppszIcon = nullptr;
        try {
            return SHStrDupW(GetContextMenuIconLocation().c_str(), ppszIcon);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT STDMETHODCALLTYPE GetToolTip(IShellItemArray*, LPWSTR* ppszInfotip) override
    {
        if (ppszInfotip == nullptr) {
            return E_POINTER;
        }
        *ppszInfotip = nullptr;
        return SHStrDupW(kCommandToolTip, ppszInfotip);
    }

    HRESULT STDMETHODCALLTYPE GetCanonicalName(GUID* pguidCommandName) override
    {
        if (pguidCommandName == nullptr) {
            return E_POINTER;
        }
        *pguidCommandName = tool != nullptr ? tool->canonicalName : CLSID_PdfToolsCommand;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetState(IShellItemArray* psiItemArray, BOOL,
                                       EXPCMDSTATE* pCmdState) override
    {
        if (pCmdState == nullptr) {
            return E_POINTER;
        }
        if (psiItemArray == nullptr) {
            *pCmdState = ECS_DISABLED;
            return S_OK;
        }
        try {
            *pCmdState = StateFor(psiItemArray);
        } catch (...) {
            *pCmdState = ECS_HIDDEN; // out of memory: an entry that cannot be judged is not shown
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Invoke(IShellItemArray* psiItemArray, IBindCtx*) override
    {
        if (tool == nullptr) {
            return S_OK;
        }
        try {
            ShellSelection selection;
            const HRESULT hr = ClassifySelection(psiItemArray, &selection);
            if (FAILED(hr)) {
                return hr;
            }
            if (!ToolAppliesTo(*tool, selection.kind)) {
                return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
            }
            return LaunchTool(*tool, selection);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

    HRESULT STDMETHODCALLTYPE GetFlags(EXPCMDFLAGS* pFlags) override
    {
        if (pFlags == nullptr) {
            return E_POINTER;
        }
        *pFlags = tool != nullptr ? ECF_DEFAULT : ECF_HASSUBCOMMANDS;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EnumSubCommands(IEnumExplorerCommand** ppEnum) override
    {
        if (ppEnum == nullptr) {
            return E_POINTER;
        }
        *ppEnum = nullptr;
        if (tool != nullptr) {
            return E_NOTIMPL;
        }
        auto enumerator =
            ComPtr<IEnumExplorerCommand>::Adopt(NewEnumExplorerCommand(kTools.size()));
        if (!enumerator) {
            return E_OUTOFMEMORY;
        }
        for (const ToolDescriptor& row : kTools) {
            // A command that cannot be allocated is left out of the menu, and only that one.
            auto command = ComPtr<IExplorerCommand>::Adopt(NewExplorerCommand(&row));
            if (command) {
                AppendCommand(enumerator.Get(), std::move(command));
            }
        }
        *ppEnum = enumerator.Detach();
        return S_OK;
    }

private:
    EXPCMDSTATE StateFor(IShellItemArray* items) const
    {
        ShellSelection selection;
        if (FAILED(ClassifySelection(items, &selection))) {
            return ECS_HIDDEN;
        }
        if (tool == nullptr) {
            return ECS_ENABLED;
        }
        return ToolAppliesTo(*tool, selection.kind) ? ECS_ENABLED : ECS_HIDDEN;
    }

    std::atomic<ULONG> refCount{1};
    const ToolDescriptor* const tool; // null for the root command
};

} // namespace

IExplorerCommand* NewExplorerCommand(const ToolDescriptor* tool) noexcept
{
    return new (std::nothrow) ExplorerCommand(tool);
}
