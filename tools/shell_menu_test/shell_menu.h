// A selection's context menu as the real Shell builds it for this process: from the folder's
// IShellFolder::GetUIObjectOf, filled by QueryContextMenu, and walked item by item.
#pragma once

#include "menu_entries.h"
#include "platform/com_ptr.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace shell_menu {

// An ID list that the Shell allocated, in its own pointer type (unaligned where it says so).
template <class Pointer> struct IdListDeleter
{
    using pointer = Pointer;
    void operator()(Pointer list) const { CoTaskMemFree(list); }
};
template <class Pointer>
using IdList = std::unique_ptr<std::remove_pointer_t<Pointer>, IdListDeleter<Pointer>>;

struct MenuDeleter
{
    using pointer = HMENU;
    void operator()(HMENU menu) const { DestroyMenu(menu); } // and its submenus with it
};
using MenuHandle = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

// The folder whose children the selections are; empty, with `hr` set, when the Shell cannot
// bind to it.
ComPtr<IShellFolder> BindToFolder(const std::wstring& path, HRESULT& hr);

// One selection's menu, kept alive so that one of its items can be invoked.
struct ShellMenu
{
    ComPtr<IContextMenu> handler;
    MenuHandle popup;
    std::vector<MenuItem> items;
    bool filledOnOpen = false; // the root's submenu was empty until WM_INITMENUPOPUP
};

// Asks `folder` for the context menu of its children named `names`, in that order, and walks it.
HRESULT BuildMenu(IShellFolder* folder, const std::vector<std::wstring>& names, ShellMenu& menu);

// Invokes `item` of `menu` as a click would: by its verb where the Shell gave one, else by its
// offset. `how` says which.
HRESULT InvokeItem(const ShellMenu& menu, const MenuItem& item, std::wstring& how);

} // namespace shell_menu
