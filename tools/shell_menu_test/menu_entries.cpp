/*
 * Flattens the menu's tree by depth: the entries belonging to a root are the items after it, up to
 * the first that is no deeper. Both finders walk the same list of indices, so the titles gathered
 * and the item looked up come from the same root. Nothing is kept between calls.
 */
#include "menu_entries.h"

#include "commands/tool_catalogue.h"

namespace shell_menu {

namespace {

bool IsRoot(const MenuItem& item)
{
    return !item.separator && WithoutAccelerators(item.title) == kRootTitle;
}

// The indices of the first root's own entries, separators left out.
std::vector<std::size_t> RootEntries(const std::vector<MenuItem>& menu)
{
    std::size_t root = 0;
    while (root < menu.size() && !IsRoot(menu[root])) {
        ++root;
    }
    std::vector<std::size_t> entries;
    // With no root, `root` is `menu.size()`, so the bound fails before `menu[root]` is read. For
    // depths 0, 1, 2, 1, 0 with the root first, indices 1 and 3 are kept.
    for (std::size_t i = root + 1; i < menu.size() && menu[i].depth > menu[root].depth; ++i) {
        if (menu[i].depth == menu[root].depth + 1 && !menu[i].separator) {
            entries.push_back(i);
        }
    }
    return entries;
}

} // namespace

std::wstring WithoutAccelerators(const std::wstring& title)
{
    std::wstring shown;
    for (std::size_t i = 0; i < title.size() && title[i] != L'\t'; ++i) {
        if (title[i] == L'&') {
            // The character after '&' is copied untested, so "A&&B" gives "A&B"; an '&' at the end
            // or before a tab is dropped.
            ++i;
            if (i == title.size() || title[i] == L'\t') {
                break;
            }
        }
        shown.push_back(title[i]);
    }
    return shown;
}

ToolEntries FindToolEntries(const std::vector<MenuItem>& menu)
{
    ToolEntries entries;
    for (const MenuItem& item : menu) {
        entries.roots += IsRoot(item) ? 1u : 0u;
    }
    for (const std::size_t i : RootEntries(menu)) {
        entries.titles.push_back(WithoutAccelerators(menu[i].title) +
                                 (menu[i].disabled ? L" (disabled)" : L""));
    }
    return entries;
}

std::vector<std::wstring> ExpectedToolTitles(SelectionKind kind)
{
    std::vector<std::wstring> titles;
    for (const ToolDescriptor& tool : kTools) {
        if (ToolAppliesTo(tool, kind)) {
            titles.emplace_back(tool.title);
        }
    }
    return titles;
}

std::size_t FindToolItem(const std::vector<MenuItem>& menu, const std::wstring& title)
{
    for (const std::size_t i : RootEntries(menu)) {
        // Compared without the " (disabled)" suffix, so a greyed entry is found by its plain
        // title; among duplicates the first wins.
        if (WithoutAccelerators(menu[i].title) == title) {
            return i;
        }
    }
    return menu.size();
}

} // namespace shell_menu
