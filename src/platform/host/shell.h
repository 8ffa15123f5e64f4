/*
 * Declares the COM interfaces through which the shell talks to a context menu command and through
 * which an application is activated. The shell passes the selection as an IShellItemArray to an
 * IExplorerCommand, which reads IShellItem entries from it. Objects are reached through IUnknown
 * and live by reference counts. Methods stand in vtable order, so they must not be reordered.
 */
#pragma once

#include "platform/host/com.h"

using SFGAOF = ULONG;
/* Single bits of an SFGAOF mask: GetAttributes takes the bits asked about and hands back those
   that hold. */
#define SFGAO_FOLDER 0x20000000ul
#define SFGAO_FILESYSTEM 0x40000000ul

/* The values with the top bit set do not fit a positive 32-bit int, so they need the cast to
   become the negative enumerators of the same bit pattern. */
enum SIGDN : int
{
    SIGDN_NORMALDISPLAY = 0,
    SIGDN_PARENTRELATIVEPARSING = static_cast<int>(0x80018001),
    SIGDN_DESKTOPABSOLUTEPARSING = static_cast<int>(0x80028000),
    SIGDN_FILESYSPATH = static_cast<int>(0x80058000),
};

using SICHINTF = DWORD;
/* Chooses how an array merges its items' attributes: AND keeps the bits that all items share, OR
   those that at least one has. */
enum SIATTRIBFLAGS : int
{
    SIATTRIBFLAGS_AND = 0x1,
    SIATTRIBFLAGS_OR = 0x2,
};

/* Left incomplete, which is enough because it is used only through a reference. */
struct PROPERTYKEY;
using REFPROPERTYKEY = const PROPERTYKEY&;
struct IEnumShellItems;

struct IShellItem : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx* pbc, REFGUID bhid, REFIID riid,
                                                    void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParent(IShellItem** ppsi) = 0;
    /* On success the string belongs to the caller, who frees it with CoTaskMemFree. */
    virtual HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compare(IShellItem* psi, SICHINTF hint, int* piOrder) = 0;

protected:
    /* Protected and not virtual: a delete through the interface does not compile, so Release ends
       the lifetime, and no destructor slot is added to the vtable. */
    ~IShellItem() = default;
};

struct IShellItemArray : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx* pbc, REFGUID bhid, REFIID riid,
                                                    void** ppvOut) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyStore(int flags, REFIID riid, void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyDescriptionList(REFPROPERTYKEY keyType,
                                                                 REFIID riid, void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributes(SIATTRIBFLAGS AttribFlags, SFGAOF sfgaoMask,
                                                    SFGAOF* psfgaoAttribs) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* pdwNumItems) = 0;
    /* The index starts at 0 and must stay below the GetCount result; the returned item carries a
       reference for the caller to release. */
    virtual HRESULT STDMETHODCALLTYPE GetItemAt(DWORD dwIndex, IShellItem** ppsi) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumItems(IEnumShellItems** ppenumShellItems) = 0;

protected:
    ~IShellItemArray() = default;
};

using EXPCMDSTATE = DWORD;
/* These are bits to combine: a ticked check box is ECS_CHECKBOX | ECS_CHECKED, 0x4 | 0x8 = 0xC. */
enum _EXPCMDSTATE : int
{
    ECS_ENABLED = 0x0,
    ECS_DISABLED = 0x1,
    ECS_HIDDEN = 0x2,
    ECS_CHECKBOX = 0x4,
    ECS_CHECKED = 0x8,
    ECS_RADIOCHECK = 0x10,
};

using EXPCMDFLAGS = DWORD;
enum _EXPCMDFLAGS : int
{
    ECF_DEFAULT = 0x0,
    ECF_HASSUBCOMMANDS = 0x1,
    ECF_HASSPLITBUTTON = 0x2,
    ECF_HIDELABEL = 0x4,
    ECF_ISSEPARATOR = 0x8,
    ECF_HASLUASHIELD = 0x10,
};

/* Declared ahead because IExplorerCommand and its enumerator refer to each other. */
struct IEnumExplorerCommand;

struct IExplorerCommand : IUnknown
{
    /* The title, icon and tooltip strings pass to the caller, so they must come from the COM task
       allocator, as SHStrDupW provides. */
    virtual HRESULT STDMETHODCALLTYPE GetTitle(IShellItemArray* psiItemArray, LPWSTR* ppszName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIcon(IShellItemArray* psiItemArray, LPWSTR* ppszIcon) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetToolTip(IShellItemArray* psiItemArray,
                                                 LPWSTR* ppszInfotip) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCanonicalName(GUID* pguidCommandName) = 0;
    /* With fOkToBeSlow FALSE the caller cannot wait, so slow work has to be put off rather than
       done here. */
    virtual HRESULT STDMETHODCALLTYPE GetState(IShellItemArray* psiItemArray, BOOL fOkToBeSlow,
                                               EXPCMDSTATE* pCmdState) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(IShellItemArray* psiItemArray, IBindCtx* pbc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFlags(EXPCMDFLAGS* pFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumSubCommands(IEnumExplorerCommand** ppEnum) = 0;

protected:
    ~IExplorerCommand() = default;
};

struct IEnumExplorerCommand : IUnknown
{
    /* S_OK means that celt commands were delivered and S_FALSE that fewer were left; pceltFetched
       tells how many. */
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, IExplorerCommand** pUICommand,
                                           ULONG* pceltFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumExplorerCommand** ppenum) = 0;

protected:
    ~IEnumExplorerCommand() = default;
};

enum ACTIVATEOPTIONS : int
{
    AO_NONE = 0x0,
    AO_DESIGNMODE = 0x1,
    AO_NOERRORUI = 0x2,
    AO_NOSPLASHSCREEN = 0x4,
};

struct IApplicationActivationManager : IUnknown
{
    /* On success processId receives the id of the process that serves the activation. */
    virtual HRESULT STDMETHODCALLTYPE ActivateApplication(LPCWSTR appUserModelId, LPCWSTR arguments,
                                                          ACTIVATEOPTIONS options,
                                                          DWORD* processId) = 0;
    virtual HRESULT STDMETHODCALLTYPE ActivateForFile(LPCWSTR appUserModelId,
                                                      IShellItemArray* itemArray, LPCWSTR verb,
                                                      DWORD* processId) = 0;
    virtual HRESULT STDMETHODCALLTYPE ActivateForProtocol(LPCWSTR appUserModelId,
                                                          IShellItemArray* itemArray,
                                                          DWORD* processId) = 0;

protected:
    ~IApplicationActivationManager() = default;
};

/* Defined once in com_runtime.cpp; interface lookup compares these values, not the type names. */
extern const IID IID_IShellItem;
extern const IID IID_IShellItemArray;
extern const IID IID_IExplorerCommand;
extern const IID IID_IEnumExplorerCommand;
extern const IID IID_IApplicationActivationManager;
extern const CLSID CLSID_ApplicationActivationManager;

extern "C" {
HRESULT SHStrDupW(LPCWSTR psz, LPWSTR* ppwsz);
/* Returns a pointer into pszPath itself, at the dot or at the terminating NUL when there is no
   extension, so there is nothing to free. */
LPWSTR PathFindExtensionW(LPCWSTR pszPath);
}
