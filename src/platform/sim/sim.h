// The simulated platform of the host build: the state behind the Windows functions declared in
// platform/host, and the controls through which tests drive it.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// Restores a fresh machine: empty file system, no faults, no recorded calls. Objects that a test
// still holds stay valid but no longer count as live.
void Reset();

// ---- Fault injection -------------------------------------------------------------------------
// Every simulated call that can fail counts as one platform call. A fault makes one chosen call
// fail: the call sets `lastError` as the thread's last error and fails the way that function
// fails (FALSE, INVALID_FILE_ATTRIBUTES, ...); functions that return an HRESULT return `result`,
// and those that return a Win32 code return `lastError`.
struct Failure
{
    DWORD lastError = ERROR_GEN_FAILURE;
    HRESULT result = E_FAIL;
};

// Fails the `occurrence`-th call (1-based) of the function with this name, e.g.
// "GetFileAttributesW" or "IShellItem::GetAttributes".
void FailCall(const std::string& name, unsigned occurrence, Failure failure = {});
// Fails the n-th platform call (1-based), whatever it is.
void FailNthCall(unsigned n, Failure failure = {});
// Platform calls made since Reset, in order.
const std::vector<std::string>& Calls();
unsigned CallCount(const std::string& name);

// Called by each simulated function on entry: records the call and says whether it must fail.
std::optional<Failure> EnterCall(const char* name);

// ---- File system ------------------------------------------------------------------------------
// Paths are compared without regard to case, as on NTFS; "\" and "/" both separate.
void AddDirectory(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_DIRECTORY);
void AddFile(const std::wstring& path, std::string bytes = {},
             DWORD attributes = FILE_ATTRIBUTE_ARCHIVE);
void RemovePath(const std::wstring& path);
bool PathExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);

// ---- COM memory and references ----------------------------------------------------------------
// Blocks from CoTaskMemAlloc (and SHStrDupW) not yet freed.
std::size_t LiveCoTaskMemBlocks();
// CoTaskMemFree calls with a pointer that is not a live block: double frees and strays.
unsigned BadCoTaskMemFrees();
// Simulated COM objects alive now, and Release calls on objects whose count was already zero.
int LiveComObjects();
unsigned OverReleases();

// ---- Shell items ------------------------------------------------------------------------------
struct ShellItemTraits
{
    // What GetAttributes reports among the requested bits.
    SFGAOF attributes = 0;
    // What GetDisplayName(SIGDN_FILESYSPATH) returns; no value: it fails with E_INVALIDARG.
    std::optional<std::wstring> fileSystemPath;
    // A string that GetDisplayName hands out even when it fails (a Shell bug worth surviving).
    std::optional<std::wstring> nameOnFailure;
};

// An item as the Shell makes it for a path: a file-system item, and a folder when the simulated
// file system holds a directory at the path now. The caller owns the one reference.
IShellItem* MakeFileSystemItem(const std::wstring& path);
// An item outside the file system, such as the Control Panel.
IShellItem* MakeVirtualItem();
IShellItem* MakeItem(ShellItemTraits traits);
// The current reference count of a simulated item.
ULONG ItemReferences(IShellItem* item);

// An array over the given items; it takes its own reference on each. The caller owns the one
// reference to the array.
IShellItemArray* MakeItemArray(const std::vector<IShellItem*>& items);
// An array of file-system items for the paths.
IShellItemArray* MakeItemArray(const std::vector<std::wstring>& paths);
// An array that reports `count` items but holds none: GetItemAt fails for every index.
IShellItemArray* MakeItemArrayOfCount(DWORD count);

// ---- Handles ----------------------------------------------------------------------------------
// Kernel handles handed out by the simulation, one table for every kind. CloseHandle closes an
// open handle of any kind; closing one that is not open fails with ERROR_INVALID_HANDLE.
enum class HandleKind
{
    File,
    Process,
    Thread,
};

// A new open handle: never null, never INVALID_HANDLE_VALUE, and never handed out again.
HANDLE OpenHandle(HandleKind kind);
// The kind of an open handle; no value once it is closed or when it was never handed out.
std::optional<HandleKind> OpenHandleKind(HANDLE handle);
std::size_t OpenHandleCount();
// Handles that CloseHandle closed since Reset, in the order it closed them.
std::vector<HANDLE> ClosedHandles();
// CloseHandle calls with a handle that was not open: double closes and strays.
unsigned BadCloseHandles();

// ---- Modules and package identity -------------------------------------------------------------
// The path that GetModuleFileNameW gives for `module`. A null module stands for the process's
// executable, "C:\Windows\explorer.exe" after Reset; other modules are unknown until set
// (ERROR_MOD_NOT_FOUND).
void SetModulePath(HMODULE module, std::wstring path);
// The buffer lengths that GetModuleFileNameW calls were given since Reset, in order.
std::vector<DWORD> ModuleFileNameBufferLengths();

struct PackageIdentity
{
    std::wstring familyName;
    std::wstring installPath;
};
// The process's package identity; none after Reset (APPMODEL_ERROR_NO_PACKAGE).
void SetPackageIdentity(std::optional<PackageIdentity> identity);

// ---- Processes --------------------------------------------------------------------------------
// What one CreateProcessW call was given, and what it handed out.
struct ProcessStart
{
    std::optional<std::wstring> applicationName; // no value: null was passed
    std::optional<std::wstring> commandLine;
    bool hasProcessAttributes = false;
    bool hasThreadAttributes = false;
    BOOL inheritHandles = FALSE;
    DWORD creationFlags = 0;
    bool hasEnvironment = false;
    std::optional<std::wstring> currentDirectory;
    DWORD startupInfoSize = 0; // the cb field
    bool startupInfoOtherwiseZero = false;
    bool processInformationZero = false; // all zero when the call was made
    bool started = false;
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
};

// Every CreateProcessW call since Reset, failed ones included. A start succeeds when the
// application (the application name, or else the command line's program name) is a file of the
// simulated file system; a missing one fails with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND,
// a directory with ERROR_ACCESS_DENIED.
std::vector<ProcessStart> ProcessStarts();

// Blocks from CommandLineToArgvW not yet given to LocalFree.
std::size_t LiveLocalBlocks();

// ---- Application activation -------------------------------------------------------------------
// Registers the activation manager class: CoCreateInstance of CLSID_ApplicationActivationManager
// in-process then creates a new simulated manager whose ActivateApplication answers `result`,
// success codes other than S_OK included. After Reset the class is not registered and
// CoCreateInstance answers REGDB_E_CLASSNOTREG.
void RegisterActivationManager(HRESULT result = S_OK);

// One CoCreateInstance call that reached the class registry.
struct ComCreation
{
    CLSID clsid;
    bool hasOuter;
    DWORD context;
    IID iid;
};
std::vector<ComCreation> ComCreations();

struct Activation
{
    std::wstring appUserModelId;
    std::wstring arguments;
    ACTIVATEOPTIONS options;
    bool hasProcessId;     // a process-id pointer was passed
    DWORD processIdBefore; // what it pointed to when the call was made
};
std::vector<Activation> Activations();
unsigned ActivationManagersCreated();
// Release calls on activation managers, releases past zero included.
unsigned ActivationManagerReleases();

// ---- File I/O: temporary directory, file handles, writes and renames --------------------------
// What GetTempPathW reports after Reset. Nothing exists on disk until a test or a call makes it.
inline constexpr wchar_t kDefaultTempPath[] = L"C:\\Users\\User\\AppData\\Local\\Temp\\";
// The text that GetTempPathW reports, exactly as given: any length, with or without a trailing
// backslash. With several, the n-th call from now on reports the n-th text, later calls the last.
void SetTempPath(const std::wstring& path);
void SetTempPaths(std::vector<std::wstring> paths);
// The buffer size passed to each GetTempPathW call, in order.
std::vector<DWORD> TempPathBufferSizes();

// Names of the files and folders directly in `folder`, as they were created, in path order.
std::vector<std::wstring> ListFiles(const std::wstring& folder);
// The content of the file at `path`; no value when no file is there.
std::optional<std::string> FileBytes(const std::wstring& path);
// The attributes of what is at `path`, or INVALID_FILE_ATTRIBUTES; not a platform call.
DWORD PathAttributes(const std::wstring& path);

// File handles from CreateFileW that are still open.
std::size_t OpenFileHandles();
// Closes a handle from CreateFileW; false when `handle` is no open file handle.
bool CloseFileHandle(HANDLE handle);

// The n-th WriteFile call writes at most maxBytesPerCall[n-1] bytes (0: it succeeds and
// reports 0 bytes written); calls past the list write all they are given.
void LimitWrites(std::vector<DWORD> maxBytesPerCall);
// The byte count asked of each WriteFile call, in order.
std::vector<DWORD> WriteRequests();

struct FileOpen
{
    std::wstring path;
    DWORD desiredAccess;
    DWORD shareMode;
    DWORD creationDisposition;
    DWORD flagsAndAttributes;
};
// Every CreateFileW call that got past fault injection, in order.
std::vector<FileOpen> FileOpens();

struct FileMove
{
    std::wstring from;
    std::wstring to;
    DWORD flags;
};
// Every MoveFileExW call that got past fault injection, in order.
std::vector<FileMove> FileMoves();

// ---- GUIDs ------------------------------------------------------------------------------------
// CoCreateGuid hands out the queued GUIDs first, then the sequence: its n-th GUID (1-based) is
// SequenceGuid(n).
GUID SequenceGuid(unsigned n);
void QueueGuids(std::vector<GUID> guids);

// ---- Allocation faults ------------------------------------------------------------------------
// Whether the calling thread is inside a simulated platform function now. The real platform
// never throws, so a test that makes heap allocations fail lets these allocations through.
bool InsideSimulatedCall() noexcept;

} // namespace sim

namespace sim {

// ---- Long runs --------------------------------------------------------------------------------
// Forgets the recorded calls (Calls, CallCount) but keeps the machine and any planned faults, so
// that a long-running loop does not grow the record without bound.
void ForgetCalls();

} // namespace sim
