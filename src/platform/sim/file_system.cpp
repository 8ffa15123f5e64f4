/*
 * Simulates the Windows file calls on an in-memory map, with no access to the real disk. Paths
 * become keys through PathKey, and g_entries maps a key to attributes and bytes, while g_openFiles
 * holds the access, sharing and position of each open handle. A simulated call first asks
 * EnterCall for a planned fault, then locks StateMutex, checks its arguments and changes the maps.
 * Setup functions such as AddFile write the maps directly, without those checks, and the recorded
 * opens, moves and write sizes can be read back afterwards.
 */
#include "platform/sim/sim_state.h"

#include <algorithm>
#include <map>
#include <memory>

namespace sim {
namespace {

// One file or folder. FILE_ATTRIBUTE_DIRECTORY in the attributes tells them apart; folders leave
// bytes empty.
struct Entry
{
    DWORD attributes;
    std::string bytes;
    // Kept separately because the map key is upper-cased and would lose the spelling.
    std::wstring name; // the last component as it was created, for listings
};

// State of one handle. It refers to its file by key, not by pointer, so the entry may disappear
// while the handle stays open.
struct OpenFile
{
    std::wstring key;
    DWORD access;
    DWORD shareMode;
    // Offset of the next write; it starts at 0 and moves on by what was actually written.
    std::size_t position = 0;
};

// Flat map from the full key to the entry; the tree exists only in the key prefixes. Drive roots
// count as folders without an entry.
std::map<std::wstring, Entry> g_entries;
// A handle is the address of its record, so it can never be mistaken for another live handle.
std::map<HANDLE, std::unique_ptr<OpenFile>> g_openFiles;

// Answers for successive GetTempPathW calls; the last one repeats once the list is used up.
std::vector<std::wstring> g_tempPaths;
std::vector<DWORD> g_tempPathBufferSizes;
std::size_t g_tempPathCallsSinceSet = 0;
// Entry i caps the i-th WriteFile since the reset; calls beyond the list are not capped.
std::vector<DWORD> g_writeLimits;
std::vector<DWORD> g_writeRequests;
std::vector<FileOpen> g_fileOpens;
std::vector<FileMove> g_fileMoves;

// The attributes that a newly created file takes over from dwFlagsAndAttributes. Other bits of
// that argument, such as FILE_ATTRIBUTE_NORMAL, are masked out.
constexpr DWORD kStoredAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_TEMPORARY;

// Folds only a to z, so names that differ in the case of other letters remain different files.
wchar_t UpperAscii(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Expects a PathKey result, where only backslashes separate. C:\A\B gives C:\A, C:\A gives C:, and
// C: gives an empty string.
std::wstring ParentKey(const std::wstring& key)
{
    const auto slash = key.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : key.substr(0, slash);
}

std::wstring LastComponent(const std::wstring& path)
{
    std::wstring trimmed = path;
    while (!trimmed.empty() && IsSeparator(trimmed.back())) {
        trimmed.pop_back();
    }
    const auto slash = trimmed.find_last_of(L"\\/");
    return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

// PathKey strips the final backslash, so a drive root arrives here as two characters, such as C:.
bool IsDriveRoot(const std::wstring& key)
{
    return key.size() == 2 && key[1] == L':';
}

bool IsDirectoryKey(const std::wstring& key)
{
    if (IsDriveRoot(key)) {
        return true;
    }
    const auto it = g_entries.find(key);
    return it != g_entries.end() && (it->second.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The separator check keeps siblings apart: C:\AB starts with C:\A but is not below it. The folder
// itself does not count either.
bool IsUnder(const std::wstring& key, const std::wstring& folderKey)
{
    return key.size() > folderKey.size() && key.compare(0, folderKey.size(), folderKey) == 0 &&
           key[folderKey.size()] == L'\\';
}

// The handle is only looked up, never dereferenced, so a closed or made-up value yields null.
OpenFile* FindOpenFile(HANDLE handle)
{
    const auto it = g_openFiles.find(handle);
    return it == g_openFiles.end() ? nullptr : it->second.get();
}

// Whether an open of `key` with this access and sharing conflicts with a handle already open.
bool SharingConflict(const std::wstring& key, DWORD access, DWORD shareMode)
{
    for (const auto& [handle, open] : g_openFiles) {
        if (open->key != key) {
            continue;
        }
        // Sharing must agree in both directions: the new access with what the earlier handle
        // shares, and the earlier access with what the new open shares. If a file is open for
        // writing, a reader that offers only FILE_SHARE_READ is refused, even if the writer shares
        // reading.
        const bool conflict =
            ((access & GENERIC_READ) != 0 && (open->shareMode & FILE_SHARE_READ) == 0) ||
            ((access & GENERIC_WRITE) != 0 && (open->shareMode & FILE_SHARE_WRITE) == 0) ||
            ((open->access & GENERIC_READ) != 0 && (shareMode & FILE_SHARE_READ) == 0) ||
            ((open->access & GENERIC_WRITE) != 0 && (shareMode & FILE_SHARE_WRITE) == 0);
        if (conflict) {
            return true;
        }
    }
    return false;
}

// Whether a handle open on `key` or below it forbids deleting or renaming it.
bool OpenWithoutDeleteSharing(const std::wstring& key)
{
    for (const auto& [handle, open] : g_openFiles) {
        // Handles below the key count too, so one open file can keep its whole folder from being
        // renamed.
        if ((open->key == key || IsUnder(open->key, key)) &&
            (open->shareMode & FILE_SHARE_DELETE) == 0) {
            return true;
        }
    }
    return false;
}

// Accepts C:\x and c:/x. Relative paths, C:x without a separator and UNC paths fail.
bool IsAbsoluteDrivePath(const std::wstring& path)
{
    return path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]) &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

} // namespace

std::wstring PathKey(const std::wstring& path)
{
    // Runs of separators count as one, as Windows normalises them; a leading "\\" (UNC) stays.
    std::wstring key;
    key.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = path[i];
        if (IsSeparator(c)) {
            // The index test spares position 1, so the second backslash of a UNC prefix survives;
            // from position 2 on, a repeated separator is dropped.
            if (i > 1 && !key.empty() && key.back() == L'\\') {
                continue;
            }
            key.push_back(L'\\');
        } else {
            key.push_back(UpperAscii(c));
        }
    }
    // At least one character is kept, so a lone backslash does not turn into an empty key.
    while (key.size() > 1 && key.back() == L'\\') {
        key.pop_back();
    }
    return key;
}

// Takes no lock itself, so the caller must keep other threads out. Handles still open become
// invalid, because their records are destroyed.
void ResetFileSystem()
{
    g_entries.clear();
    g_openFiles.clear();
    g_tempPaths = {kDefaultTempPath};
    g_tempPathBufferSizes.clear();
    g_tempPathCallsSinceSet = 0;
    g_writeLimits.clear();
    g_writeRequests.clear();
    g_fileOpens.clear();
    g_fileMoves.clear();
}

// Replaces an entry that has the same key and does not create missing parents; a file created
// below still needs its direct parent present.
void AddDirectory(const std::wstring& path, DWORD attributes)
{
    std::lock_guard lock(StateMutex());
    g_entries[PathKey(path)] =
        Entry{attributes | FILE_ATTRIBUTE_DIRECTORY, {}, LastComponent(path)};
}

void AddFile(const std::wstring& path, std::string bytes, DWORD attributes)
{
    std::lock_guard lock(StateMutex());
    // The directory bit is masked out so that the entry cannot pass for a folder.
    g_entries[PathKey(path)] =
        Entry{attributes & ~DWORD{FILE_ATTRIBUTE_DIRECTORY}, std::move(bytes), LastComponent(path)};
}

// Removes just this entry, whatever its attributes or open handles. Entries below a removed folder
// stay in the map.
void RemovePath(const std::wstring& path)
{
    std::lock_guard lock(StateMutex());
    g_entries.erase(PathKey(path));
}

// Looks for an entry only, so a drive root that was not added reports false, although the
// simulated calls accept it as a parent.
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

// Returns the direct children, subfolders included, by their original names but in the order of
// the upper-cased keys.
std::vector<std::wstring> ListFiles(const std::wstring& folder)
{
    std::lock_guard lock(StateMutex());
    const std::wstring folderKey = PathKey(folder);
    std::vector<std::wstring> names;
    for (const auto& [key, entry] : g_entries) {
        if (ParentKey(key) == folderKey) {
            names.push_back(entry.name);
        }
    }
    return names;
}

// No value means missing or a folder; an empty file yields an empty string.
std::optional<std::string> FileBytes(const std::wstring& path)
{
    std::lock_guard lock(StateMutex());
    const auto it = g_entries.find(PathKey(path));
    if (it == g_entries.end() || (it->second.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    return it->second.bytes;
}

DWORD PathAttributes(const std::wstring& path)
{
    std::lock_guard lock(StateMutex());
    const auto it = g_entries.find(PathKey(path));
    return it == g_entries.end() ? INVALID_FILE_ATTRIBUTES : it->second.attributes;
}

void SetTempPath(const std::wstring& path)
{
    SetTempPaths({path});
}

void SetTempPaths(std::vector<std::wstring> paths)
{
    std::lock_guard lock(StateMutex());
    g_tempPaths = std::move(paths);
    // Restarts the sequence, so the next GetTempPathW call gets the first new path.
    g_tempPathCallsSinceSet = 0;
}

std::vector<DWORD> TempPathBufferSizes()
{
    std::lock_guard lock(StateMutex());
    return g_tempPathBufferSizes;
}

std::size_t OpenFileHandles()
{
    std::lock_guard lock(StateMutex());
    return g_openFiles.size();
}

// Erasing destroys the record and with it the sharing limits that it put on other opens. False
// means that the handle was not open.
bool CloseFileHandle(HANDLE handle)
{
    std::lock_guard lock(StateMutex());
    return g_openFiles.erase(handle) != 0;
}

// The position in the list is matched with the number of writes already recorded, which this call
// does not set back.
void LimitWrites(std::vector<DWORD> maxBytesPerCall)
{
    std::lock_guard lock(StateMutex());
    g_writeLimits = std::move(maxBytesPerCall);
}

std::vector<DWORD> WriteRequests()
{
    std::lock_guard lock(StateMutex());
    return g_writeRequests;
}

std::vector<FileOpen> FileOpens()
{
    std::lock_guard lock(StateMutex());
    return g_fileOpens;
}

std::vector<FileMove> FileMoves()
{
    std::lock_guard lock(StateMutex());
    return g_fileMoves;
}

// Reports ERROR_FILE_NOT_FOUND when the parent folder exists (or is a drive root) and
// ERROR_PATH_NOT_FOUND when it does not, as Windows does.
DWORD MissingPathError(const std::wstring& key)
{
    const std::wstring parent = ParentKey(key);
    // A key without a backslash has no parent to examine.
    if (parent.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    return IsDirectoryKey(parent) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

} // namespace sim

// Returns the stored attributes; the last error changes only on failure. Setting it under the lock
// is fine, as SetLastError takes none.
extern "C" DWORD GetFileAttributesW(LPCWSTR lpFileName)
{
    const sim::SimulatedCallScope simulatedCall;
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

extern "C" DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("GetTempPathW")) {
        sim::SetFailureLastError(*failure);
        return 0;
    }
    std::lock_guard lock(sim::StateMutex());
    // Calls that fail by plan have returned already and do not use up a path.
    const std::size_t call = sim::g_tempPathCallsSinceSet++;
    sim::g_tempPathBufferSizes.push_back(nBufferLength);
    // The index is clamped to the last path: with two paths, calls 0, 1 and 2 get the first, the
    // second and the second again.
    const std::wstring& path = sim::g_tempPaths.empty()
                                   ? std::wstring()
                                   : sim::g_tempPaths[std::min(call, sim::g_tempPaths.size() - 1)];
    const auto length = static_cast<DWORD>(path.size());
    // A path of 8 characters needs a buffer of 9. With 8 the result is 9, and with 9 it is 8, so a
    // result below the buffer size means success.
    if (lpBuffer == nullptr || nBufferLength <= length) {
        // Too small: the size needed, counting the terminating NUL.
        return length + 1;
    }
    std::copy(path.begin(), path.end(), lpBuffer);
    lpBuffer[length] = L'\0';
    return length;
}

// Creates a folder along with its missing parents. The error is the return value itself and is
// also stored as the last error, while success leaves the last error alone.
extern "C" int SHCreateDirectoryExW(HWND, LPCWSTR pszPath, const SECURITY_ATTRIBUTES*)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("SHCreateDirectoryExW")) {
        sim::SetFailureLastError(*failure);
        return static_cast<int>(failure->lastError);
    }
    std::lock_guard lock(sim::StateMutex());
    const auto finish = [](DWORD result) {
        if (result != ERROR_SUCCESS) {
            SetLastError(result);
        }
        return static_cast<int>(result);
    };
    if (pszPath == nullptr || !sim::IsAbsoluteDrivePath(pszPath)) {
        return finish(ERROR_BAD_PATHNAME);
    }
    const std::wstring path = pszPath;
    const std::wstring key = sim::PathKey(path);
    if (sim::g_entries.count(key) != 0) {
        // A file of that name counts as well: the directory cannot be made.
        return finish(ERROR_ALREADY_EXISTS);
    }
    // Each missing folder from the drive down, in order; a file on the way stops it there.
    for (std::size_t end = 3; end <= path.size(); ++end) {
        // Only positions at a separator or at the end form a prefix: C:\A\B gives C:\A at 4 and
        // C:\A\B at 6.
        if (end < path.size() && !sim::IsSeparator(path[end])) {
            continue;
        }
        const std::wstring prefix = path.substr(0, end);
        const std::wstring prefixKey = sim::PathKey(prefix);
        // A doubled separator after the drive yields the root again, which needs no entry.
        if (sim::IsDriveRoot(prefixKey)) {
            continue;
        }
        const auto it = sim::g_entries.find(prefixKey);
        if (it == sim::g_entries.end()) {
            sim::g_entries[prefixKey] =
                sim::Entry{FILE_ATTRIBUTE_DIRECTORY, {}, sim::LastComponent(prefix)};
        } else if ((it->second.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return finish(ERROR_PATH_NOT_FOUND);
        }
    }
    return finish(ERROR_SUCCESS);
}

// Opens or creates a file and returns a handle that must be closed with CloseHandle. The checks
// run before the maps change, so a refused open leaves the file untouched.
extern "C" HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes, HANDLE)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("CreateFileW")) {
        sim::SetFailureLastError(*failure);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(sim::StateMutex());
    const auto fail = [](DWORD error) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    if (lpFileName == nullptr || *lpFileName == L'\0') {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    // Recorded ahead of the remaining checks, so opens that fail below are listed too.
    sim::g_fileOpens.push_back(
        {lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes});
    const std::wstring key = sim::PathKey(lpFileName);
    // The parent has to exist already. A bare file name has an empty parent key and normally ends
    // here.
    if (!sim::IsDirectoryKey(sim::ParentKey(key))) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    const auto it = sim::g_entries.find(key);
    const bool exists = it != sim::g_entries.end();
    switch (dwCreationDisposition) {
    case CREATE_NEW:
        if (exists) {
            return fail(ERROR_FILE_EXISTS);
        }
        break;
    case CREATE_ALWAYS:
    case OPEN_EXISTING:
        // The two dispositions differ only for a missing file: CREATE_ALWAYS goes on to create it.
        if (dwCreationDisposition == OPEN_EXISTING && !exists) {
            return fail(ERROR_FILE_NOT_FOUND);
        }
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (exists && (it->second.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(ERROR_ACCESS_DENIED);
    }
    // A read-only file can still be opened for reading.
    if (exists && (it->second.attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (dwDesiredAccess & GENERIC_WRITE) != 0) {
        return fail(ERROR_ACCESS_DENIED);
    }
    // Has to come before the entry is replaced, or a refused CREATE_ALWAYS would already have
    // emptied a file that someone else has open.
    if (sim::SharingConflict(key, dwDesiredAccess, dwShareMode)) {
        return fail(ERROR_SHARING_VIOLATION);
    }
    // OPEN_EXISTING keeps the entry; CREATE_ALWAYS replaces an existing one, so its old bytes and
    // attributes are lost.
    if (!exists || dwCreationDisposition == CREATE_ALWAYS) {
        // A new file is marked for archiving, as the file system does.
        sim::g_entries[key] =
            sim::Entry{(dwFlagsAndAttributes & sim::kStoredAttributes) | FILE_ATTRIBUTE_ARCHIVE,
                       {},
                       sim::LastComponent(lpFileName)};
    }
    auto open = std::make_unique<sim::OpenFile>(sim::OpenFile{key, dwDesiredAccess, dwShareMode});
    // Read before the move below empties the pointer; the record itself stays at the same address
    // inside the map.
    HANDLE handle = open.get();
    sim::g_openFiles.emplace(handle, std::move(open));
    return handle;
}

// Writes at the handle's position and moves it on. A limit can make the write short while it still
// returns TRUE, so callers must compare the written count with the request.
extern "C" BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                          LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    if (lpNumberOfBytesWritten != nullptr) {
        *lpNumberOfBytesWritten = 0;
    }
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("WriteFile")) {
        sim::SetFailureLastError(*failure);
        return FALSE;
    }
    std::lock_guard lock(sim::StateMutex());
    // Taken before the push, so the first write has index 0. Writes rejected below also use up an
    // index.
    const std::size_t call = sim::g_writeRequests.size();
    sim::g_writeRequests.push_back(nNumberOfBytesToWrite);
    sim::OpenFile* open = sim::FindOpenFile(hFile);
    if (open == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Overlapped writes are not simulated.
    if (lpOverlapped != nullptr || lpNumberOfBytesWritten == nullptr ||
        (lpBuffer == nullptr && nNumberOfBytesToWrite != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((open->access & GENERIC_WRITE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto entry = sim::g_entries.find(open->key);
    // The file can be gone although the handle is open, for example after a delete that
    // FILE_SHARE_DELETE permitted.
    if (entry == sim::g_entries.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    DWORD count = nNumberOfBytesToWrite;
    if (call < sim::g_writeLimits.size()) {
        // With a limit of 3, a request for 10 bytes stores 3 and reports 3; the caller has to send
        // the other 7 again.
        count = std::min(count, sim::g_writeLimits[call]);
    }
    std::string& bytes = entry->second.bytes;
    // Only ever grows the file: writing over the start of a longer one keeps its tail.
    if (bytes.size() < open->position + count) {
        bytes.resize(open->position + count);
    }
    std::copy_n(static_cast<const char*>(lpBuffer), count, bytes.begin() + open->position);
    open->position += count;
    *lpNumberOfBytesWritten = count;
    return TRUE;
}

// Written bytes are in the entry at once, so nothing is left to flush; only the handle and its
// write access are checked.
extern "C" BOOL FlushFileBuffers(HANDLE hFile)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("FlushFileBuffers")) {
        sim::SetFailureLastError(*failure);
        return FALSE;
    }
    std::lock_guard lock(sim::StateMutex());
    const sim::OpenFile* open = sim::FindOpenFile(hFile);
    if (open == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if ((open->access & GENERIC_WRITE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

// Renames a file, or a folder with everything below it. The maps stay unchanged until the last
// check has passed.
extern "C" BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("MoveFileExW")) {
        sim::SetFailureLastError(*failure);
        return FALSE;
    }
    std::lock_guard lock(sim::StateMutex());
    const auto fail = [](DWORD error) {
        SetLastError(error);
        return FALSE;
    };
    if (lpExistingFileName == nullptr || lpNewFileName == nullptr) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    // Recorded before the paths are looked up, so failed moves appear as well.
    sim::g_fileMoves.push_back({lpExistingFileName, lpNewFileName, dwFlags});
    const std::wstring fromKey = sim::PathKey(lpExistingFileName);
    const std::wstring toKey = sim::PathKey(lpNewFileName);
    const auto from = sim::g_entries.find(fromKey);
    if (from == sim::g_entries.end()) {
        return fail(sim::MissingPathError(fromKey));
    }
    if (sim::OpenWithoutDeleteSharing(fromKey)) {
        return fail(ERROR_SHARING_VIOLATION);
    }
    if (!sim::IsDirectoryKey(sim::ParentKey(toKey))) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    const bool isDirectory = (from->second.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto to = sim::g_entries.find(toKey);
    // Equal keys mean that only the spelling changes, as from a.txt to A.TXT; the target is then
    // the source itself and does not block the move.
    if (to != sim::g_entries.end() && toKey != fromKey) {
        // Replacing needs the flag and a file on both sides; a folder neither replaces nor is
        // replaced.
        const bool replaceable = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0 && !isDirectory &&
                                 (to->second.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        if (!replaceable) {
            return fail(ERROR_ALREADY_EXISTS);
        }
        // A target in use gives ERROR_ACCESS_DENIED, whereas a source in use gave
        // ERROR_SHARING_VIOLATION above.
        if (sim::OpenWithoutDeleteSharing(toKey) ||
            (to->second.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return fail(ERROR_ACCESS_DENIED);
        }
    }
    // The entry is taken out before the erase, which invalidates the iterator.
    sim::Entry moved = std::move(from->second);
    moved.name = sim::LastComponent(lpNewFileName);
    sim::g_entries.erase(from);
    if (isDirectory) {
        // Children are set aside and inserted after the loop, so the walk cannot meet a key it has
        // just added.
        std::vector<std::pair<std::wstring, sim::Entry>> children;
        for (auto it = sim::g_entries.begin(); it != sim::g_entries.end();) {
            if (sim::IsUnder(it->first, fromKey)) {
                // Swaps the prefix only: moving C:\A to C:\B turns C:\A\X into C:\B\X. The child's
                // own name stays as it was.
                children.emplace_back(toKey + it->first.substr(fromKey.size()),
                                      std::move(it->second));
                it = sim::g_entries.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [key, child] : children) {
            sim::g_entries[key] = std::move(child);
        }
    }
    // Assignment also overwrites a replaced target, so the old file's bytes vanish in the same
    // step.
    sim::g_entries[toKey] = std::move(moved);
    return TRUE;
}

// Removes a file. Folders and read-only files are refused with ERROR_ACCESS_DENIED.
extern "C" BOOL DeleteFileW(LPCWSTR lpFileName)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("DeleteFileW")) {
        sim::SetFailureLastError(*failure);
        return FALSE;
    }
    std::lock_guard lock(sim::StateMutex());
    const auto fail = [](DWORD error) {
        SetLastError(error);
        return FALSE;
    };
    if (lpFileName == nullptr || *lpFileName == L'\0') {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    const std::wstring key = sim::PathKey(lpFileName);
    const auto it = sim::g_entries.find(key);
    if (it == sim::g_entries.end()) {
        return fail(sim::MissingPathError(key));
    }
    if ((it->second.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return fail(ERROR_ACCESS_DENIED);
    }
    // Succeeds only if every handle open on the file shares deletion.
    if (sim::OpenWithoutDeleteSharing(key)) {
        return fail(ERROR_SHARING_VIOLATION);
    }
    // The name is free at once, even while such handles remain open.
    sim::g_entries.erase(it);
    return TRUE;
}
