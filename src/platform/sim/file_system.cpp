#include "platform/sim/sim_state.h"

#include <map>

namespace sim {
namespace {

struct Entry
{
    DWORD attributes;
    std::string bytes;
};

std::map<std::wstring, Entry> g_entries;

wchar_t UpperAscii(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

std::wstring ParentKey(const std::wstring& key)
{
    const auto slash = key.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : key.substr(0, slash);
}

} // namespace

std::wstring PathKey(const std::wstring& path)
{
    std::wstring key;
    key.reserve(path.size());
    for (wchar_t c : path) {
        key.push_back(c == L'/' ? L'\\' : UpperAscii(c));
    }
    while (key.size() > 1 && key.back() == L'\\') {
        key.pop_back();
    }
    return key;
}

void ResetFileSystem()
{
    g_entries.clear();
}

void AddDirectory(const std::wstring& path, DWORD attributes)
{
    std::lock_guard lock(StateMutex());
    g_entries[PathKey(path)] = Entry{attributes | FILE_ATTRIBUTE_DIRECTORY, {}};
}

void AddFile(const std::wstring& path, std::string bytes, DWORD attributes)
{
    std::lock_guard lock(StateMutex());
    g_entries[PathKey(path)] =
        Entry{attributes & ~DWORD{FILE_ATTRIBUTE_DIRECTORY}, std::move(bytes)};
}

void RemovePath(const std::wstring& path)
{
    std::lock_guard lock(StateMutex());
    g_entries.erase(PathKey(path));
}

bool PathExists(const std::wstring& path)
{
    std::lock_guard lock(StateMutex());
    return g_entries.count(PathKey(path)) != 0;
}

bool IsDirectory(const std::wstring& path)
{
    std::lock_guard lock(StateMutex());
    const auto it = g_entries.find(PathKey(path));
    return it != g_entries.end() && (it->second.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Reports ERROR_FILE_NOT_FOUND when the parent folder exists (or is a drive root) and
// ERROR_PATH_NOT_FOUND when it does not, as Windows does.
DWORD MissingPathError(const std::wstring& key)
{
    const std::wstring parent = ParentKey(key);
    const bool parentIsRoot = parent.size() == 2 && parent[1] == L':';
    if (parent.empty() || parentIsRoot) {
        return ERROR_FILE_NOT_FOUND;
    }
    const auto it = g_entries.find(parent);
    return (it != g_entries.end() && (it->second.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
               ? ERROR_FILE_NOT_FOUND
               : ERROR_PATH_NOT_FOUND;
}

} // namespace sim

extern "C" DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    if (const auto failure = sim::EnterCall("GetFileAttributesW")) {
        sim::SetFailureLastError(*failure);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::lock_guard lock(sim::StateMutex());
    if (lpFileName == nullptr || *lpFileName == L'\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::wstring key = sim::PathKey(lpFileName);
    const auto it = sim::g_entries.find(key);
    if (it == sim::g_entries.end()) {
        SetLastError(sim::MissingPathError(key));
        return INVALID_FILE_ATTRIBUTES;
    }
    return it->second.attributes;
}
