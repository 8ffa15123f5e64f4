// SPDX-License-Identifier: MIT
#include "shell_request_receiver.h"

#include <aclapi.h>
#include <shellapi.h>
#include <winternl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace reference_receiver {

namespace {

constexpr wchar_t kShellLaunchParent[] = L"ZanforPdfTools";
constexpr wchar_t kShellLaunchName[] = L"shell-launch";
constexpr std::wstring_view kRequestPrefix = L"shell-";
constexpr std::wstring_view kRequestSuffix = L".json";
constexpr std::size_t kGuidLength = 36;
constexpr std::array<std::wstring_view, 8> kToolKeys = {
    L"merge",   L"organize", L"split",          L"compress",
    L"convert", L"ocr",      L"sign-watermark", L"protect-clean"};
constexpr std::array<std::string_view, 3> kRequestToolKeys = {"merge", "compress", "ocr"};

// What the Windows headers declare only for later target versions, or only in the driver kit,
// with the values the platform documents.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionInfoEx
{
    DWORD flags;
};
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

constexpr ULONG kFileOpen = 1;
constexpr ULONG kDirectoryFile = 0x1;
constexpr ULONG kSequentialOnly = 0x4;
constexpr ULONG kSynchronousIoNonAlert = 0x20;
constexpr ULONG kNonDirectoryFile = 0x40;
constexpr ULONG kOpenForBackupIntent = 0x4000;
constexpr ULONG kOpenReparsePoint = 0x200000;
constexpr ULONG kCaseInsensitive = 0x40;
constexpr LONG kStatusNoSuchFile = static_cast<LONG>(0xC000000F);
constexpr LONG kStatusObjectNameNotFound = static_cast<LONG>(0xC0000034);
constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);
constexpr LONG kStatusObjectPathNotFound = static_cast<LONG>(0xC000003A);
constexpr LONG kStatusFileIsADirectory = static_cast<LONG>(0xC00000BA);
constexpr LONG kStatusNotADirectory = static_cast<LONG>(0xC0000103);

using NtCreateFileFunction = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*,
                                           IO_STATUS_BLOCK*, LARGE_INTEGER*, ULONG, ULONG, ULONG,
                                           ULONG, void*, ULONG);

// Owns a file handle: empty as INVALID_HANDLE_VALUE (CreateFileW) or null (NtCreateFile).
class FileHandle
{
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle()
    {
        if (IsValid()) {
            CloseHandle(m_handle);
        }
    }

    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE Get() const { return m_handle; }
    void Close()
    {
        if (IsValid()) {
            CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE));
        }
    }

private:
    HANDLE m_handle;
};

// Owns the argument array from CommandLineToArgvW.
class ArgumentList
{
public:
    explicit ArgumentList(const wchar_t* commandLine)
        : m_arguments(CommandLineToArgvW(commandLine, &m_count))
    {}
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    ~ArgumentList() { LocalFree(m_arguments); }

    int Count() const { return m_arguments != nullptr ? m_count : 0; }
    std::wstring_view operator[](int i) const { return m_arguments[i]; }

private:
    int m_count = 0;
    LPWSTR* m_arguments;
};

std::wstring FullPath(const std::wstring& path)
{
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return {};
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return {};
    }
    full.resize(length);
    return full;
}

// The long or short form of an existing path; empty when it cannot be resolved.
std::wstring ResolvedPath(const std::wstring& path, bool longForm)
{
    const auto resolve = longForm ? GetLongPathNameW : GetShortPathNameW;
    const DWORD size = resolve(path.c_str(), nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring resolved(size, L'\0');
    const DWORD length = resolve(path.c_str(), resolved.data(), size);
    if (length == 0 || length >= size) {
        return {};
    }
    resolved.resize(length);
    return resolved;
}

// The path that the file system gives the open handle, as \\?\C:\... or \\?\UNC\...; empty on
// failure.
std::wstring FinalPath(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= path.size()) {
        path.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= path.size()) {
        return {};
    }
    path.resize(length);
    return path;
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'\\') {
        path.pop_back();
    }
    return path;
}

bool SamePathIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool HasControlCharacter(std::wstring_view text)
{
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20; });
}

// A path into the device namespaces (\\.\, \??\, and \\?\ but for \\?\X:\ and \\?\UNC\): a
// pipe or a device there answers an open, so it is refused from its text alone. Either slash.
bool IsDeviceNamespacePath(std::wstring_view path)
{
    std::wstring head(path.substr(0, 8));
    std::replace(head.begin(), head.end(), L'/', L'\\');
    auto starts = [&head](std::wstring_view prefix) {
        return head.size() >= prefix.size() &&
               CompareStringOrdinal(head.data(), static_cast<int>(prefix.size()), prefix.data(),
                                    static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
    };
    if (starts(L"\\\\.\\") || starts(L"\\??\\")) {
        return true;
    }
    if (!starts(L"\\\\?\\")) {
        return false;
    }
    const wchar_t letter = head.size() >= 7 ? static_cast<wchar_t>(head[4] | 0x20) : L'\0';
    const bool drive = letter >= L'a' && letter <= L'z' && head[5] == L':' && head[6] == L'\\';
    return !drive && !starts(L"\\\\?\\UNC\\");
}

// A share (\\host\share), a device or a \\?\ path: only text may be looked at, since opening it
// can reach another machine.
bool IsShareOrDevicePath(std::wstring_view path)
{
    return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
           (path[1] == L'\\' || path[1] == L'/');
}

// A final path on a drive of this machine: \\?\X:\ and not a network drive.
// Whether this process's user owns the folder: the owner is the user, or the Administrators
// group when the user belongs to it (enabled or, without elevation, for deny only), which is
// how Windows may own what an administrator creates. A folder that another user made in a
// shared temporary folder (TMP=C:\Temp) is theirs, and so are the requests in it.
bool IsOwnedByThisUser(HANDLE folder)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const std::unique_ptr<void, decltype(&LocalFree)> heldDescriptor(descriptor, &LocalFree);
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        return false;
    }
    const FileHandle token(opened);
    auto query = [&token](TOKEN_INFORMATION_CLASS kind) {
        DWORD size = 0;
        GetTokenInformation(token.Get(), kind, nullptr, 0, &size);
        std::vector<unsigned char> bytes(size);
        if (size == 0 || !GetTokenInformation(token.Get(), kind, bytes.data(), size, &size)) {
            bytes.clear();
        }
        return bytes;
    };
    const std::vector<unsigned char> user = query(TokenUser);
    if (user.empty()) {
        return false;
    }
    if (EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) {
        return true;
    }
    if (!IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
        return false;
    }
    const std::vector<unsigned char> groups = query(TokenGroups);
    if (groups.empty()) {
        return false;
    }
    const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
    for (DWORD i = 0; i < list->GroupCount; ++i) {
        if (EqualSid(owner, list->Groups[i].Sid)) {
            return true;
        }
    }
    return false;
}

bool IsOnLocalDrive(const std::wstring& finalPath)
{
    const std::wstring_view path = finalPath;
    if (path.size() < 7 || path.substr(0, 4) != L"\\\\?\\" || path[5] != L':' || path[6] != L'\\') {
        return false;
    }
    const wchar_t root[] = {path[4], L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    return type != DRIVE_REMOTE && type != DRIVE_NO_ROOT_DIR && type != DRIVE_UNKNOWN;
}

std::wstring ParentOf(const std::wstring& fullPath)
{
    const std::size_t separator = fullPath.find_last_of(L'\\');
    return separator == std::wstring::npos ? std::wstring() : fullPath.substr(0, separator);
}

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        text.data(), size);
    return text;
}

std::wstring ErrorText(const wchar_t* what, DWORD error)
{
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return std::wstring(what) + L" does not exist";
    }
    return std::wstring(what) + L" cannot be opened (Windows error " + std::to_wstring(error) +
           L")";
}

std::wstring StatusText(const wchar_t* what, LONG status)
{
    if (status == kStatusObjectNameNotFound || status == kStatusObjectPathNotFound ||
        status == kStatusNoSuchFile) {
        return std::wstring(what) + L" does not exist";
    }
    wchar_t hex[11] = {};
    const unsigned long value = static_cast<unsigned long>(status);
    for (int i = 0; i < 8; ++i) {
        hex[7 - i] = L"0123456789ABCDEF"[(value >> (4 * i)) & 0xF];
    }
    return std::wstring(what) + L" cannot be opened (NTSTATUS 0x" + hex + L")";
}

bool IsPlainFolder(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
           FILE_ATTRIBUTE_DIRECTORY;
}

bool IsPlainFile(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Opens `name` inside the folder `root` without following a reparse point at `name`: the name
// is looked up in that folder, whatever its path is called meanwhile.
LONG OpenRelative(HANDLE root, const std::wstring& name, ACCESS_MASK access, ULONG share,
                  ULONG options, HANDLE& opened)
{
    opened = INVALID_HANDLE_VALUE;
    const auto ntCreateFile = reinterpret_cast<NtCreateFileFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
    if (ntCreateFile == nullptr || name.size() * sizeof(wchar_t) > 0xFFFE) {
        return kStatusObjectNameNotFound;
    }
    UNICODE_STRING objectName{};
    objectName.Buffer = const_cast<wchar_t*>(name.c_str());
    objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = root;
    attributes.ObjectName = &objectName;
    attributes.Attributes = kCaseInsensitive; // as CreateFileW looks names up
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const LONG status =
        ntCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share, kFileOpen,
                     options | kOpenReparsePoint | kSynchronousIoNonAlert, nullptr, 0);
    if (status >= 0) {
        opened = handle;
    }
    return status;
}

// Whether `name` is gone from `folder`, or going: the name may outlive a delete that reported
// success (under Wine it goes only when the last handle closes, and not at all from a folder
// whose names cannot be removed).
bool NameIsGone(HANDLE folder, const std::wstring& name)
{
    HANDLE probe = INVALID_HANDLE_VALUE;
    const LONG status = OpenRelative(folder, name, FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     kNonDirectoryFile, probe);
    const FileHandle opened(probe);
    return status == kStatusObjectNameNotFound || status == kStatusDeletePending;
}

// Reads the whole file, of `expected` bytes when it does not grow meanwhile, but never more than
// `limit` + 1 bytes.
bool ReadAtMost(HANDLE file, std::size_t expected, std::size_t limit, std::string& bytes)
{
    bytes.reserve(expected);
    char buffer[65536];
    while (bytes.size() <= limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
        DWORD read = 0;
        if (!ReadFile(file, buffer, static_cast<DWORD>(wanted), &read, nullptr)) {
            return false;
        }
        if (read == 0) {
            break;
        }
        bytes.append(buffer, read);
    }
    return true;
}

bool SetDeleteDisposition(HANDLE file)
{
    // Initialised by position: the Windows headers turn the member's name into a macro.
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

// Deletes the open file through its handle, read-only or not. The extended call (Windows 10
// 1809 and later) removes the name when the handle closes, even while others hold the file
// open; without it (older Windows, Wine) the plain one, after clearing a read-only attribute.
// Returns 0 or the Windows error.
DWORD DeleteThroughHandle(HANDLE file)
{
    const DispositionInfoEx extended{kDispositionDelete | kDispositionPosixSemantics |
                                     kDispositionIgnoreReadOnly};
    if (SetFileInformationByHandle(file, kFileDispositionInfoEx,
                                   const_cast<DispositionInfoEx*>(&extended), sizeof extended)) {
        return 0;
    }
    if (SetDeleteDisposition(file)) {
        return 0;
    }
    const DWORD error = GetLastError();
    FILE_BASIC_INFO basic{};
    if (error != ERROR_ACCESS_DENIED ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return error;
    }
    // Zero times leave the times as they are.
    FILE_BASIC_INFO writable{};
    writable.FileAttributes = WritableAttributes(basic.FileAttributes);
    if (!SetFileInformationByHandle(file, FileBasicInfo, &writable, sizeof writable)) {
        return error;
    }
    if (SetDeleteDisposition(file)) {
        return 0;
    }
    const DWORD lastError = GetLastError();
    FILE_BASIC_INFO restored{};
    restored.FileAttributes = basic.FileAttributes;
    SetFileInformationByHandle(file, FileBasicInfo, &restored, sizeof restored);
    return lastError;
}

bool IsOneOf(std::string_view value, const std::array<std::string_view, 3>& allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Builds the request from the parser's events and refuses, as soon as it is seen, nesting
// deeper than the Paths array and more paths than a request holds: neither is ever stored. The
// first rule broken is kept; the parse goes on, storing nothing more, so that a document that
// is not JSON is told apart from one that breaks the rules.
class RequestBuilder : public nlohmann::json_sax<nlohmann::json>
{
public:
    static constexpr int kMaxDepth = 2; // the object, and the Paths array in it

    explicit RequestBuilder(ShellRequest& request) : m_request(request) {}

    bool TooDeep() const { return m_tooDeep; }
    bool NotJson() const { return m_notJson; }
    const wchar_t* Broken() const { return m_broken; }

    // The rules that only the whole document shows.
    void Finish()
    {
        if (m_seen.size() != 4) {
            Break(L"its members are not exactly Version, ToolKey, ItemKind and Paths");
        } else if (m_request.itemKind == L"Files" && m_request.paths.size() < 2) {
            Break(L"Files needs 2 to 10000 paths");
        } else if (m_request.itemKind == L"Folder" && m_request.paths.size() != 1) {
            Break(L"Folder needs exactly one path");
        }
    }

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t value) override { return Number(value == 1); }
    bool number_unsigned(number_unsigned_t value) override { return Number(value == 1); }
    bool number_float(number_float_t value, const string_t&) override
    {
        return Number(value == 1.0);
    }
    bool binary(binary_t&) override { return Value(); }

    bool string(string_t& value) override
    {
        if (m_depth == 2 && m_member == "Paths") {
            return Path(value);
        }
        if (m_depth != 1) {
            return Value();
        }
        if (m_member == "ToolKey") {
            if (IsOneOf(value, kRequestToolKeys)) {
                m_request.toolKey = Wide(value);
            } else {
                Break(L"ToolKey is not merge, compress or ocr");
            }
        } else if (m_member == "ItemKind") {
            if (value == "Files" || value == "Folder") {
                m_request.itemKind = Wide(value);
            } else {
                Break(L"ItemKind is not Files or Folder");
            }
        } else {
            Value();
        }
        return true;
    }

    bool start_object(std::size_t) override
    {
        if (m_depth > 0) {
            Value();
        }
        return Enter();
    }
    bool end_object() override { return Leave(); }

    bool start_array(std::size_t) override
    {
        if (m_depth != 1 || m_member != "Paths") {
            Value();
        }
        return Enter();
    }
    bool end_array() override { return Leave(); }

    bool key(string_t& name) override
    {
        if (m_depth != 1) {
            return true;
        }
        m_member = name;
        if (name != "Version" && name != "ToolKey" && name != "ItemKind" && name != "Paths") {
            Break(L"its members are not exactly Version, ToolKey, ItemKind and Paths");
        } else if (!m_seen.insert(name).second) {
            // The writer's meaning is unknown when a member comes twice.
            Break(L"a member appears twice");
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        m_notJson = true;
        return false;
    }

private:
    bool Enter()
    {
        if (++m_depth > kMaxDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }
    bool Leave()
    {
        --m_depth;
        return true;
    }

    void Break(const wchar_t* why)
    {
        if (m_broken == nullptr) {
            m_broken = why;
        }
    }

    // A value where the member's kind of value does not go.
    bool Value()
    {
        if (m_depth == 0) {
            Break(L"it is not a JSON object");
        } else if (m_depth == 1 && m_member == "Version") {
            Break(L"Version is not 1");
        } else if (m_depth == 1 && m_member == "ToolKey") {
            Break(L"ToolKey is not merge, compress or ocr");
        } else if (m_depth == 1 && m_member == "ItemKind") {
            Break(L"ItemKind is not Files or Folder");
        } else if (m_depth == 1 && m_member == "Paths") {
            Break(L"Paths is not an array");
        } else if (m_depth == 2 && m_member == "Paths") {
            Break(L"a path is not a non-empty string");
        } else if (m_depth == 1) {
            Break(L"its members are not exactly Version, ToolKey, ItemKind and Paths");
        }
        return true;
    }

    bool Number(bool isOne)
    {
        if (m_depth == 1 && m_member == "Version") {
            if (!isOne) {
                Break(L"Version is not 1");
            }
            return true;
        }
        return Value();
    }

    bool Path(const std::string& value)
    {
        // Once a rule is broken nothing more is stored: what follows may not even be Paths.
        if (m_broken != nullptr) {
            return true;
        }
        if (value.empty()) {
            Break(L"a path is not a non-empty string");
        } else if (std::any_of(value.begin(), value.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            Break(L"a path holds a control character, which no file name holds");
        } else if (m_request.paths.size() == kMaxShellRequestPaths) {
            Break(L"Files needs 2 to 10000 paths");
        } else {
            m_request.paths.push_back(Wide(value));
        }
        return true;
    }

    ShellRequest& m_request;
    int m_depth = 0;
    std::string m_member; // the member of the object whose value is being read
    std::set<std::string> m_seen;
    bool m_tooDeep = false;
    bool m_notJson = false;
    const wchar_t* m_broken = nullptr;
};

ReceivedLaunch Refused(ReceivedLaunch launch, ReceiveStatus status, std::wstring message)
{
    launch.status = status;
    launch.message = std::move(message);
    return launch;
}

ReceivedLaunch ReceiveFile(ReceivedLaunch launch, const LaunchCommand& command)
{
    bool knownTool = false;
    for (std::wstring_view key : kToolKeys) {
        knownTool = knownTool || command.toolKey == key;
    }
    if (!knownTool) {
        return Refused(std::move(launch), ReceiveStatus::NotALaunch,
                       L"unknown tool key \"" + command.toolKey + L"\"");
    }
    if (command.path.empty() || HasControlCharacter(command.path)) {
        return Refused(std::move(launch), ReceiveStatus::FileRefused,
                       L"the path holds a control character, which no file name holds");
    }
    if (IsDeviceNamespacePath(command.path)) {
        return Refused(std::move(launch), ReceiveStatus::FileRefused,
                       L"the path names a device, not a file on disk");
    }
    // Read-only, sharing everything: the file belongs to the user, not to this hand-off. A pipe
    // that a share's name still reaches may identify this process, never act as it.
    const FileHandle file(CreateFileW(
        command.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!file.IsValid()) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(command.path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return Refused(std::move(launch), ReceiveStatus::FileRefused, L"the file is a folder");
        }
        return Refused(std::move(launch), ReceiveStatus::FileRefused,
                       ErrorText(L"the file", error));
    }
    // NUL, CON and pipes open too.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return Refused(std::move(launch), ReceiveStatus::FileRefused,
                       L"the file is a device or a pipe, not a file on disk");
    }
    launch.status = ReceiveStatus::Taken;
    launch.toolKey = command.toolKey;
    launch.paths.push_back(command.path);
    return launch;
}

ReceivedLaunch ReceiveRequest(ReceivedLaunch launch, const LaunchCommand& command)
{
    launch.requestPath = command.path;
    const std::wstring folder = GetShellLaunchFolder();
    if (folder.empty()) {
        return Refused(std::move(launch), ReceiveStatus::RequestPathRefused,
                       L"the temporary directory is unknown");
    }
    if (IsShareOrDevicePath(folder)) {
        return Refused(std::move(launch), ReceiveStatus::ShellLaunchFolderRefused,
                       L"the shell-launch folder " + folder + L" is not on a local drive");
    }
    if (!IsRequestPathAllowed(command.path, folder)) {
        return Refused(std::move(launch), ReceiveStatus::RequestPathRefused,
                       L"the path is not a file shell-<GUID>.json directly in " + folder);
    }
    const std::wstring full = FullPath(command.path);
    std::string bytes;
    std::wstring message;
    ReceiveStatus status =
        ReadShellRequest(folder, full.substr(full.find_last_of(L'\\') + 1), kMaxShellRequestBytes,
                         bytes, launch.requestDeleted, message);
    if (status != ReceiveStatus::Taken) {
        return Refused(std::move(launch), status, std::move(message));
    }
    ShellRequest request;
    status = ValidateShellRequest(bytes, request, message);
    if (status != ReceiveStatus::Taken) {
        return Refused(std::move(launch), status, std::move(message));
    }
    launch.status = ReceiveStatus::Taken;
    launch.toolKey = std::move(request.toolKey);
    launch.itemKind = std::move(request.itemKind);
    launch.paths = std::move(request.paths);
    return launch;
}

} // namespace

LaunchCommand ParseLaunchCommandLine(const wchar_t* commandLine)
{
    LaunchCommand command;
    if (commandLine == nullptr || *commandLine == L'\0') {
        return command;
    }
    const ArgumentList arguments(commandLine);
    if (arguments.Count() == 5 && arguments[1] == L"--tool" && arguments[3] == L"--file") {
        command.form = LaunchForm::File;
        command.toolKey = arguments[2];
        command.path = arguments[4];
    } else if (arguments.Count() == 3 && arguments[1] == L"--shell-request") {
        command.form = LaunchForm::ShellRequest;
        command.path = arguments[2];
    }
    return command;
}

std::wstring GetShellLaunchFolder()
{
    std::wstring temp(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length >= temp.size()) {
        temp.assign(length + 1, L'\0');
        length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    }
    if (length == 0 || length >= temp.size()) {
        return {};
    }
    temp.resize(length);
    if (temp.back() != L'\\') {
        temp.push_back(L'\\');
    }
    return temp + kShellLaunchParent + L"\\" + kShellLaunchName;
}

bool IsRequestFileName(const std::wstring& name)
{
    const std::wstring_view text = name;
    if (text.size() != kRequestPrefix.size() + kGuidLength + kRequestSuffix.size() ||
        text.substr(0, kRequestPrefix.size()) != kRequestPrefix ||
        text.substr(text.size() - kRequestSuffix.size()) != kRequestSuffix) {
        return false;
    }
    const std::wstring_view guid = text.substr(kRequestPrefix.size(), kGuidLength);
    for (std::size_t i = 0; i < guid.size(); ++i) {
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? guid[i] != L'-' : !IsHexDigit(guid[i])) {
            return false;
        }
    }
    return true;
}

DWORD WritableAttributes(DWORD attributes)
{
    const DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    return writable == 0 ? FILE_ATTRIBUTE_NORMAL : writable;
}

bool IsRequestPathAllowed(const std::wstring& requestPath, const std::wstring& shellLaunchFolder)
{
    if (requestPath.empty() || shellLaunchFolder.empty() ||
        requestPath.find(L'\0') != std::wstring::npos || HasControlCharacter(requestPath) ||
        IsShareOrDevicePath(requestPath) || IsShareOrDevicePath(shellLaunchFolder)) {
        return false;
    }
    const std::wstring full = FullPath(requestPath);
    const std::wstring parent = ParentOf(full);
    if (parent.empty() || !IsRequestFileName(full.substr(parent.size() + 1))) {
        return false;
    }
    const std::wstring folder = WithoutTrailingBackslash(FullPath(shellLaunchFolder));
    if (folder.empty()) {
        return false;
    }
    // The temporary directory may be reported in 8.3 form, or the argument may spell it so.
    for (const std::wstring& spelling :
         {folder, ResolvedPath(folder, true), ResolvedPath(folder, false)}) {
        if (!spelling.empty() && SamePathIgnoringCase(WithoutTrailingBackslash(parent),
                                                      WithoutTrailingBackslash(spelling))) {
            return true;
        }
    }
    return false;
}

ReceiveStatus ReadShellRequest(const std::wstring& shellLaunchFolder, const std::wstring& name,
                               std::size_t limit, std::string& bytes, bool& deleted,
                               std::wstring& message)
{
    bytes.clear();
    deleted = false;
    if (!IsRequestFileName(name)) {
        message = L"the name is not shell-<GUID>.json";
        return ReceiveStatus::RequestPathRefused;
    }
    const std::wstring folderPath = WithoutTrailingBackslash(FullPath(shellLaunchFolder));
    const std::wstring parentPath = ParentOf(folderPath);
    const std::wstring folderName = folderPath.substr(parentPath.size() + 1);
    if (parentPath.empty() || IsShareOrDevicePath(folderPath)) {
        message = L"the shell-launch folder is not on a local drive";
        return ReceiveStatus::ShellLaunchFolderRefused;
    }

    // The folders above are followed, as the extension follows them when it writes. Both
    // handles deny delete sharing, so that neither folder can be renamed away meanwhile.
    const ULONG folderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const ACCESS_MASK folderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE;
    const FileHandle parent(CreateFileW(parentPath.c_str(), folderAccess, folderShare, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent.IsValid()) {
        message = ErrorText(L"the shell-launch folder", GetLastError());
        return ReceiveStatus::RequestUnreadable;
    }
    HANDLE opened = INVALID_HANDLE_VALUE;
    LONG status = OpenRelative(parent.Get(), folderName, folderAccess | READ_CONTROL, folderShare,
                               kDirectoryFile | kOpenForBackupIntent, opened);
    const FileHandle folder(opened);
    if (status == kStatusNotADirectory) {
        message = L"the shell-launch folder is not a plain folder";
        return ReceiveStatus::ShellLaunchFolderRefused;
    }
    if (status < 0) {
        message = StatusText(L"the shell-launch folder", status);
        return ReceiveStatus::RequestUnreadable;
    }
    // Attributes show a junction or a symbolic link; the final path shows also a link that
    // the file system does not report as one (a Unix symbolic link under Wine), and a folder
    // whose name differs from shell-launch in case.
    BY_HANDLE_FILE_INFORMATION info{};
    const std::wstring parentFinal = FinalPath(parent.Get());
    const std::wstring folderFinal = FinalPath(folder.Get());
    if (!GetFileInformationByHandle(folder.Get(), &info) || !IsPlainFolder(info) ||
        parentFinal.empty() || folderFinal != parentFinal + L"\\" + folderName) {
        message = L"the shell-launch folder is not a plain folder";
        return ReceiveStatus::ShellLaunchFolderRefused;
    }
    if (!IsOnLocalDrive(folderFinal)) {
        message = L"the shell-launch folder is not on a local drive";
        return ReceiveStatus::ShellLaunchFolderRefused;
    }
    if (!IsOwnedByThisUser(folder.Get())) {
        message = L"the shell-launch folder belongs to another user";
        return ReceiveStatus::ShellLaunchFolderRefused;
    }

    status = OpenRelative(folder.Get(), name, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ, kNonDirectoryFile | kSequentialOnly, opened);
    FileHandle file(opened);
    if (status < 0) {
        message = status == kStatusFileIsADirectory ? L"the request file is a folder"
                                                    : StatusText(L"the request file", status);
        return ReceiveStatus::RequestUnreadable;
    }
    if (!GetFileInformationByHandle(file.Get(), &info) || !IsPlainFile(info)) {
        message = L"the request file is not a plain file";
        return ReceiveStatus::RequestUnreadable;
    }
    // A second name is a hard link: the same bytes may be another file of the user's.
    if (info.nNumberOfLinks != 1) {
        message = L"the request file has more than one name";
        return ReceiveStatus::RequestUnreadable;
    }
    if (FinalPath(file.Get()) != folderFinal + L"\\" + name) {
        message = L"the request file is not the file of that name in the shell-launch folder";
        return ReceiveStatus::RequestUnreadable;
    }

    // From here on the file is the one checked: it goes, whatever it holds.
    LARGE_INTEGER size{};
    ReceiveStatus result = ReceiveStatus::Taken;
    if (!GetFileSizeEx(file.Get(), &size)) {
        message = L"the request file's size cannot be read";
        result = ReceiveStatus::RequestUnreadable;
    } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        result = ReceiveStatus::RequestTooLarge;
    } else if (!ReadAtMost(file.Get(), static_cast<std::size_t>(size.QuadPart), limit, bytes)) {
        message = L"the request file cannot be read (Windows error " +
                  std::to_wstring(GetLastError()) + L")";
        result = ReceiveStatus::RequestUnreadable;
    } else if (bytes.size() > limit) {
        result = ReceiveStatus::RequestTooLarge;
    }
    if (result == ReceiveStatus::RequestTooLarge) {
        bytes.clear();
        message = L"the request file is larger than " + std::to_wstring(limit) + L" bytes";
    }
    const DWORD deleteError = DeleteThroughHandle(file.Get());
    file.Close();
    deleted = deleteError == 0 && NameIsGone(folder.Get(), name);
    if (deleteError == 0 && !deleted) {
        bytes.clear();
        message = L"the request file was marked for deletion, but its name still opens: not taken";
        return ReceiveStatus::RequestNotDeleted;
    }
    if (!deleted) {
        // Kept, it could be handed over again: not taken, whatever it holds.
        bytes.clear();
        message = L"the request file cannot be deleted (Windows error " +
                  std::to_wstring(deleteError) + L")";
        return ReceiveStatus::RequestNotDeleted;
    }
    return result;
}

ReceiveStatus ValidateShellRequest(const std::string& bytes, ShellRequest& request,
                                   std::wstring& message)
{
    request = ShellRequest();
    // The parser would take a 0x00 byte for the end of the document.
    if (bytes.find('\0') != std::string::npos) {
        message = L"the request is not JSON in UTF-8: it holds a 0x00 byte";
        return ReceiveStatus::RequestNotJson;
    }
    RequestBuilder builder(request);
    const bool parsed = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &builder);
    if (builder.TooDeep()) {
        request = ShellRequest();
        message = L"the request is invalid: it is nested deeper than a request";
        return ReceiveStatus::RequestInvalid;
    }
    if (!parsed || builder.NotJson()) {
        request = ShellRequest();
        message = L"the request is not JSON in UTF-8";
        return ReceiveStatus::RequestNotJson;
    }
    builder.Finish();
    if (builder.Broken() != nullptr) {
        request = ShellRequest();
        message = std::wstring(L"the request is invalid: ") + builder.Broken();
        return ReceiveStatus::RequestInvalid;
    }
    return ReceiveStatus::Taken;
}

ReceivedLaunch ReceiveLaunch(const wchar_t* commandLine)
{
    const LaunchCommand command = ParseLaunchCommandLine(commandLine);
    ReceivedLaunch launch;
    launch.form = command.form;
    switch (command.form) {
    case LaunchForm::File:
        return ReceiveFile(std::move(launch), command);
    case LaunchForm::ShellRequest:
        return ReceiveRequest(std::move(launch), command);
    case LaunchForm::None:
        break;
    }
    return Refused(std::move(launch), ReceiveStatus::NotALaunch,
                   L"the command line is neither --tool KEY --file PATH nor --shell-request PATH");
}

} // namespace reference_receiver
