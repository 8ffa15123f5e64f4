// The context menu as the Shell built it, item by item, and what of it is the extension's: the
// tool entries under the root entry, which the checks compare with the catalogue. Text only, no
// Windows calls, so that it is tested in every build.
#pragma once

#include "selection/selection_classifier.h"

#include <cstddef>
#include <string>
#include <vector>

namespace shell_menu {

// One item of the menu; a submenu's items follow its item, one level deeper.
struct MenuItem
{
    std::wstring title; // as the menu holds it, with its '&' accelerators
    std::wstring verb;  // what GetCommandString(GCS_VERBW) gave; empty when it gave nothing
    unsigned depth = 0;
    bool separator = false;
    bool disabled = false;
    bool submenu = false;
    bool hasOffset = false; // the item's identifier lies in the range given to QueryContextMenu
    unsigned offset = 0;    // its identifier less the first one of that range
};

// The title as shown: "&&" is a literal '&', any other '&' marks the next letter, and a tab
// starts the shortcut text, which is dropped.
std::wstring WithoutAccelerators(const std::wstring& title);

// The extension's part of a menu.
struct ToolEntries
{
    unsigned roots = 0;               // items titled like the root entry, at any depth
    std::vector<std::wstring> titles; // the first root's entries, without accelerators;
                                      // " (disabled)" follows a greyed one
};
ToolEntries FindToolEntries(const std::vector<MenuItem>& menu);

// The titles of the tools that the extension shows for a selection of this kind, in the
// catalogue's order: none for a selection that it does not take (SelectionKind::None).
std::vector<std::wstring> ExpectedToolTitles(SelectionKind kind);

// The index in `menu` of the root's entry titled `title`; `menu.size()` when there is none.
std::size_t FindToolItem(const std::vector<MenuItem>& menu, const std::wstring& title);

} // namespace shell_menu
