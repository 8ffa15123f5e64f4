// What shell-menu-test.exe reads out of the menu that the Shell built: the titles as shown, the
// extension's entries under its root wherever the root lies, and the Merge entry to invoke,
// never another extension's item of the same title.
#include "menu_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell_menu::MenuItem;

MenuItem Item(const wchar_t* title, unsigned depth = 0, bool disabled = false)
{
    MenuItem item;
    item.title = title;
    item.depth = depth;
    item.disabled = disabled;
    return item;
}

MenuItem Separator(unsigned depth)
{
    MenuItem item;
    item.separator = true;
    item.depth = depth;
    return item;
}

TEST(ShellMenuEntries, TitlesAreComparedAsShown)
{
    const struct
    {
        const wchar_t* title;
        const wchar_t* shown;
    } cases[] = {
        {L"&Open", L"Open"},
        {L"C&ut", L"Cut"},
        {L"Sign && Watermark", L"Sign & Watermark"},
        {L"&Sign && Watermark", L"Sign & Watermark"},
        {L"&&&Merge", L"&Merge"},
        {L"&Properties\tAlt+Enter", L"Properties"},
        {L"Open &\tCtrl+O", L"Open "},
        {L"Trailing&", L"Trailing"},
        {L"Zanfor PDF Tools", L"Zanfor PDF Tools"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_menu::WithoutAccelerators(c.title), c.shown) << c.title;
    }
}

TEST(ShellMenuEntries, TakesOnlyTheRootsOwnEntries)
{
    const std::vector<MenuItem> menu = {
        Item(L"&Open"),
        Item(L"Merge"), // another extension's, before the root
        Item(L"&Zanfor PDF Tools"),
        Item(L"&Merge", 1),
        Separator(1),
        Item(L"C&ompress", 1),
        Item(L"More", 1),
        Item(L"Nested", 2),
        Item(L"&OCR", 1, true),
        Item(L"&Properties"),
        Item(L"Split", 1), // under a later submenu of someone else's
    };
    const shell_menu::ToolEntries entries = shell_menu::FindToolEntries(menu);
    EXPECT_EQ(entries.roots, 1u);
    EXPECT_EQ(entries.titles,
              (std::vector<std::wstring>{L"Merge", L"Compress", L"More", L"OCR (disabled)"}));
    EXPECT_EQ(shell_menu::FindToolItem(menu, L"Merge"), 3u);
    EXPECT_EQ(shell_menu::FindToolItem(menu, L"Split"), menu.size());
}

TEST(ShellMenuEntries, FindsTheRootInsideAnotherSubmenu)
{
    const std::vector<MenuItem> menu = {
        Item(L"Show more"), Item(L"Zanfor PDF Tools", 1), Item(L"Merge", 2), Item(L"Compress", 2),
        Item(L"OCR", 2),    Item(L"Send to", 1),          Item(L"Mail", 2),
    };
    const shell_menu::ToolEntries entries = shell_menu::FindToolEntries(menu);
    EXPECT_EQ(entries.roots, 1u);
    EXPECT_EQ(entries.titles, shell_menu::ExpectedToolTitles(SelectionKind::MultipleFiles));
    EXPECT_EQ(shell_menu::FindToolItem(menu, L"Merge"), 2u);
}

TEST(ShellMenuEntries, ARootMissingEmptyOrTwiceIsSeen)
{
    const std::vector<MenuItem> absent = {Item(L"&Open"), Item(L"Merge", 0)};
    EXPECT_EQ(shell_menu::FindToolEntries(absent).roots, 0u);
    EXPECT_TRUE(shell_menu::FindToolEntries(absent).titles.empty());
    EXPECT_EQ(shell_menu::FindToolItem(absent, L"Merge"), absent.size());

    const std::vector<MenuItem> empty = {Item(L"Zanfor PDF Tools"), Item(L"&Open")};
    EXPECT_EQ(shell_menu::FindToolEntries(empty).roots, 1u);
    EXPECT_EQ(shell_menu::FindToolEntries(empty).titles,
              shell_menu::ExpectedToolTitles(SelectionKind::None));

    const std::vector<MenuItem> twice = {Item(L"Zanfor PDF Tools"), Item(L"Merge", 1),
                                         Item(L"Zanfor &PDF Tools"), Item(L"Merge", 1)};
    EXPECT_EQ(shell_menu::FindToolEntries(twice).roots, 2u);
}

TEST(ShellMenuEntries, ExpectsTheCatalogueOrderForEachKind)
{
    const std::vector<std::wstring> all = {
        L"Merge", L"Organize",         L"Split",          L"Compress", L"Convert",
        L"OCR",   L"Sign & Watermark", L"Protect & Clean"};
    const std::vector<std::wstring> several = {L"Merge", L"Compress", L"OCR"};
    EXPECT_EQ(shell_menu::ExpectedToolTitles(SelectionKind::SingleFile), all);
    EXPECT_EQ(shell_menu::ExpectedToolTitles(SelectionKind::MultipleFiles), several);
    EXPECT_EQ(shell_menu::ExpectedToolTitles(SelectionKind::Folder), several);
    EXPECT_TRUE(shell_menu::ExpectedToolTitles(SelectionKind::None).empty());
}

} // namespace
