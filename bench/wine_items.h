// Real files for the Wine harness, and the two kinds of item arrays that it hands the extension
// over them: Wine's own Shell items, made from ID lists as Explorer makes them, and items that
// answer from memory.
#pragma once

#include "platform/com_ptr.h"
#include "platform/platform.h"

#include <string>
#include <vector>

namespace bench {

// A folder of the harness's own at the top of the system drive (C:\zpt-bench-<process id>),
// where Wine's Shell items are quicker than deeper down.
std::wstring BenchFolder();
// The folder of the harness's executable, where the locator looks for the application.
std::wstring ProgramFolder();
bool CreateEmptyFile(const std::wstring& path);
// Removes the files in `folder` whose names match `pattern`.
void DeleteMatching(const std::wstring& folder, const wchar_t* pattern);

// Absolute item ID lists for files, as Explorer holds them for a selection. Each folder is
// parsed once and its files relative to it, which is much quicker than parsing every full path.
class IdLists
{
public:
    IdLists() = default;
    IdLists(const IdLists&) = delete;
    IdLists& operator=(const IdLists&) = delete;
    ~IdLists();

    // The ID lists of `names`, files in `folder`, appended in order.
    bool AddFolder(const std::wstring& folder, const std::vector<std::wstring>& names);
    // The ID list of `path` itself (a folder, say), appended.
    bool AddPath(const std::wstring& path);
    // A Shell item array over `count` ID lists from `first`.
    ComPtr<IShellItemArray> MakeArray(std::size_t first, std::size_t count) const;

private:
    std::vector<PIDLIST_ABSOLUTE> m_idLists;
};

// An item array whose items answer GetAttributes and GetDisplayName from memory, with the
// attributes that the file system gave when they were made: the Shell's part of a query at
// the least it can be. Every other method answers E_NOTIMPL. Null when a path does not exist.
ComPtr<IShellItemArray> MakeMemoryItemArray(const std::vector<std::wstring>& paths);

} // namespace bench
