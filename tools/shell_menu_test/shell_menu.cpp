/*
 * Builds a real Shell context menu, flattens it into a list of items, and invokes one of them.
 * BuildMenu turns child names into ID lists, gets a handler for them, lets it fill a popup, and
 * has Walk record the popup and its submenus in depth-first order. InvokeItem goes back to the
 * same handler, so the ShellMenu must stay alive between the two calls. Command offsets tie the
 * steps together: ReadItem derives them from menu IDs and InvokeItem sends them back.
 */
#include "shell_menu.h"

#include "commands/tool_catalogue.h"
#include "utf8_conversion.h"

namespace shell_menu {

namespace {

// The ID range handed to QueryContextMenu. ReadItem uses the same bounds to turn an ID back into
// the handler's offset, so both uses must change together: ID 5 is offset 4.
constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 0x7FFF;

MenuItem ReadItem(IContextMenu* handler, HMENU popup, int position, unsigned depth, HMENU& submenu)
{
    MenuItem item;
    item.depth = depth;
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_ID | MIIM_FTYPE | MIIM_STATE;
    // TRUE makes the lookup go by position. No text buffer is set yet, so this call only reports
    // the title's length in cch.
    if (!GetMenuItemInfoW(popup, static_cast<UINT>(position), TRUE, &info)) {
        submenu = nullptr;
        return item;
    }
    item.separator = (info.fType & MFT_SEPARATOR) != 0;
    item.disabled = (info.fState & MFS_DISABLED) != 0;
    submenu = info.hSubMenu;
    item.submenu = submenu != nullptr;
    if (!item.separator && info.cch > 0) {
        // The second call wants a buffer size that counts the terminator and returns a length that
        // does not: "Open" gives 4, then a buffer of 5, then 4 again.
        std::wstring title(info.cch + 1, L'\0');
        info.dwTypeData = title.data();
        info.cch = static_cast<UINT>(title.size());
        if (GetMenuItemInfoW(popup, static_cast<UINT>(position), TRUE, &info)) {
            title.resize(info.cch);
            item.title = title;
        }
    }
    if (!item.separator && info.wID >= kFirstCommand && info.wID <= kLastCommand) {
        item.hasOffset = true;
        item.offset = info.wID - kFirstCommand;
        wchar_t verb[MAX_PATH] = {};
        // GCS_VERBW writes wide characters through the LPSTR parameter, hence the cast, and the
        // size counts characters. On failure the verb stays empty and InvokeItem falls back to the
        // offset.
        if (SUCCEEDED(handler->GetCommandString(item.offset, GCS_VERBW, nullptr,
                                                reinterpret_cast<LPSTR>(verb), MAX_PATH))) {
            verb[MAX_PATH - 1] = L'\0';
            item.verb = verb;
        }
    }
    return item;
}

// Cascades from IExplorerCommand may be filled only when their submenu is about to open.
bool FillOnOpen(IContextMenu* handler, int position, HMENU submenu)
{
    const auto wParam = reinterpret_cast<WPARAM>(submenu);
    const LPARAM lParam = MAKELPARAM(position, FALSE);
    ComPtr<IContextMenu3> third;
    // The newest interface is tried first. A handler with neither interface cannot be told that
    // the submenu opens, so the result is false.
    if (SUCCEEDED(handler->QueryInterface(IID_IContextMenu3, third.PutVoid()))) {
        LRESULT result = 0;
        third->HandleMenuMsg2(WM_INITMENUPOPUP, wParam, lParam, &result);
    } else {
        ComPtr<IContextMenu2> second;
        if (FAILED(handler->QueryInterface(IID_IContextMenu2, second.PutVoid()))) {
            return false;
        }
        second->HandleMenuMsg(WM_INITMENUPOPUP, wParam, lParam);
    }
    return GetMenuItemCount(submenu) > 0;
}

void Walk(IContextMenu* handler, HMENU popup, unsigned depth, ShellMenu& menu)
{
    const int count = GetMenuItemCount(popup);
    for (int position = 0; position < count; ++position) {
        HMENU submenu = nullptr;
        menu.items.push_back(ReadItem(handler, popup, position, depth, submenu));
        if (submenu == nullptr) {
            continue;
        }
        // Read before the recursive call, which appends further items and so changes what back()
        // refers to.
        const std::wstring title = WithoutAccelerators(menu.items.back().title);
        if (GetMenuItemCount(submenu) == 0 && title == kRootTitle &&
            FillOnOpen(handler, position, submenu)) {
            menu.filledOnOpen = true;
        }
        Walk(handler, submenu, depth + 1, menu);
    }
}

} // namespace

ComPtr<IShellFolder> BindToFolder(const std::wstring& path, HRESULT& hr)
{
    ComPtr<IShellFolder> desktop;
    ComPtr<IShellFolder> folder;
    PIDLIST_ABSOLUTE parsed = nullptr;
    hr = SHParseDisplayName(path.c_str(), nullptr, &parsed, 0, nullptr);
    // Takes ownership before the result is checked, so that every return path frees the list.
    const IdList<PIDLIST_ABSOLUTE> list(parsed);
    if (SUCCEEDED(hr)) {
        hr = SHGetDesktopFolder(desktop.Put());
    }
    if (SUCCEEDED(hr)) {
        hr = desktop->BindToObject(list.get(), nullptr, IID_IShellFolder, folder.PutVoid());
    }
    return SUCCEEDED(hr) ? folder : ComPtr<IShellFolder>();
}

HRESULT BuildMenu(IShellFolder* folder, const std::vector<std::wstring>& names, ShellMenu& menu)
{
    std::vector<IdList<PIDLIST_RELATIVE>> lists;
    std::vector<PCUITEMID_CHILD> children;
    // Each name is copied because ParseDisplayName takes a non-const string.
    for (std::wstring name : names) {
        PIDLIST_RELATIVE child = nullptr;
        const HRESULT hr =
            folder->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &child, nullptr);
        if (FAILED(hr)) {
            return hr;
        }
        // `lists` owns the ID lists and `children` only borrows them, in the same order, so
        // `lists` must last until GetUIObjectOf returns.
        lists.emplace_back(child);
        children.push_back(reinterpret_cast<PCUITEMID_CHILD>(child));
    }
    HRESULT hr = folder->GetUIObjectOf(nullptr, static_cast<UINT>(children.size()), children.data(),
                                       IID_IContextMenu, nullptr, menu.handler.PutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    menu.popup.reset(CreatePopupMenu());
    if (!menu.popup) {
        return HResultFromLastError();
    }
    hr = menu.handler->QueryContextMenu(menu.popup.get(), 0, kFirstCommand, kLastCommand,
                                        CMF_NORMAL);
    if (FAILED(hr)) {
        return hr;
    }
    Walk(menu.handler.Get(), menu.popup.get(), 0, menu);
    // QueryContextMenu's success value carries a number in its low bits, so it is not passed on as
    // this function's result.
    return S_OK;
}

HRESULT InvokeItem(const ShellMenu& menu, const MenuItem& item, std::wstring& how)
{
    // Held in a local because `info` keeps a bare pointer to its text until InvokeCommand returns.
    const std::string verb = Utf8(item.verb);
    CMINVOKECOMMANDINFOEX info{};
    info.cbSize = sizeof info;
    // No one on a runner answers a dialog.
    info.fMask = CMIC_MASK_UNICODE | CMIC_MASK_FLAG_NO_UI;
    info.nShow = SW_SHOWNORMAL;
    if (!item.verb.empty()) {
        info.lpVerb = verb.c_str();
        info.lpVerbW = item.verb.c_str();
        how = L"by its verb '" + item.verb + L"'";
    } else {
        // Without a verb, the offset itself travels in the pointer's low word, in both the narrow
        // and the wide field.
        info.lpVerb = MAKEINTRESOURCEA(item.offset);
        info.lpVerbW = MAKEINTRESOURCEW(item.offset);
        how = L"by its offset " + std::to_wstring(item.offset) + L", as the Shell gave it no verb";
    }
    return menu.handler->InvokeCommand(reinterpret_cast<LPCMINVOKECOMMANDINFO>(&info));
}

} // namespace shell_menu
