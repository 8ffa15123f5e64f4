#include "handoff/shell_request_store.h"

#include "handoff/shell_request_document.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr DWORD kTempPathBufferSize = MAX_PATH + 1;
constexpr wchar_t kShellLaunchSubfolder[] = L"ZanforPdfTools\\shell-launch";
constexpr std::uint64_t kMaxWriteChunk = 0xFFFFFFFFu;

// Owns a file handle from CreateFileW.
class FileHandle
{
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }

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

HRESULT GetTempDirectory(std::wstring& path)
{
    std::wstring buffer(kTempPathBufferSize, L'\0');
    DWORD length = GetTempPathW(kTempPathBufferSize, buffer.data());
    if (length == 0) {
        return HResultFromLastError();
    }
    if (length >= kTempPathBufferSize) {
        // `length` is the size needed, NUL included.
        const DWORD size = length + 1;
        buffer.assign(size, L'\0');
        // Reporting a still larger size sets no error of its own.
        SetLastError(ERROR_SUCCESS);
        length = GetTempPathW(size, buffer.data());
        if (length == 0 || length >= size) {
            return HResultFromLastError();
        }
    }
    buffer.resize(length);
    path = std::move(buffer);
    return S_OK;
}

} // namespace

HRESULT GetShellLaunchDirectory(std::wstring* dir)
{
    if (dir == nullptr) {
        return E_POINTER;
    }
    std::wstring path;
    HRESULT hr = GetTempDirectory(path);
    if (FAILED(hr)) {
        return hr;
    }
    if (!path.empty() && path.back() != L'\\') {
        path.push_back(L'\\');
    }
    path += kShellLaunchSubfolder;
    *dir = std::move(path);

    const int created = SHCreateDirectoryExW(nullptr, dir->c_str(), nullptr);
    if (created != ERROR_SUCCESS && created != ERROR_FILE_EXISTS &&
        created != ERROR_ALREADY_EXISTS) {
        return HRESULT_FROM_WIN32(static_cast<unsigned long>(created));
    }
    const DWORD attributes = GetFileAttributesW(dir->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return HResultFromLastError();
    }
    // A junction or link could send the requests anywhere.
    const DWORD kind = attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    return kind == FILE_ATTRIBUTE_DIRECTORY ? S_OK : E_ACCESSDENIED;
}

HRESULT MakeShellRequestFileNames(const std::wstring& dir, std::wstring* finalPath,
                                  std::wstring* tempPath)
{
    if (finalPath == nullptr || tempPath == nullptr) {
        return E_POINTER;
    }
    GUID guid{};
    const HRESULT hr = CoCreateGuid(&guid);
    if (FAILED(hr)) {
        return hr;
    }
    wchar_t text[40] = {};
    if (StringFromGUID2(guid, text, 40) == 0) {
        return E_FAIL;
    }
    std::wstring guidText = text;
    std::erase(guidText, L'{');
    std::erase(guidText, L'}');

    std::wstring finalName = dir + L"\\shell-" + guidText + L".json";
    std::wstring tempName = finalName + L".tmp";
    *finalPath = std::move(finalName);
    *tempPath = std::move(tempName);
    return S_OK;
}

HRESULT WriteNewFile(const std::wstring& path, const std::string& bytes)
{
    // CREATE_NEW never opens an existing file, so a failure here has made nothing to delete.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!file.IsValid()) {
        return HResultFromLastError();
    }
    HRESULT hr = S_OK;
    std::uint64_t written = 0;
    while (written < bytes.size()) {
        const auto chunk =
            static_cast<DWORD>(std::min<std::uint64_t>(bytes.size() - written, kMaxWriteChunk));
        DWORD done = 0;
        // A write that reports no progress sets no error of its own.
        SetLastError(ERROR_SUCCESS);
        if (!WriteFile(file.Get(), bytes.data() + written, chunk, &done, nullptr) || done == 0) {
            hr = HResultFromLastError();
            break;
        }
        written += done;
    }
    if (SUCCEEDED(hr) && !FlushFileBuffers(file.Get())) {
        hr = HResultFromLastError();
    }
    file.Close();
    if (FAILED(hr)) {
        DeleteFileW(path.c_str());
    }
    return hr;
}

HRESULT WriteShellRequest(const ToolDescriptor& tool, const ShellSelection& selection,
                          std::wstring* requestPath)
{
    if (requestPath == nullptr) {
        return E_INVALIDARG;
    }
    requestPath->clear();
    const bool kindAllowed =
        selection.kind == SelectionKind::MultipleFiles || selection.kind == SelectionKind::Folder;
    if (selection.paths.empty() || selection.paths.size() > kMaxShellRequestPaths || !kindAllowed) {
        return E_INVALIDARG;
    }

    std::string bytes;
    HRESULT hr = EncodeShellRequestUtf8(BuildShellRequestJson(tool, selection), bytes);
    if (FAILED(hr)) {
        return hr;
    }
    std::wstring dir;
    hr = GetShellLaunchDirectory(&dir);
    if (FAILED(hr)) {
        return hr;
    }
    std::wstring tempPath;
    hr = MakeShellRequestFileNames(dir, requestPath, &tempPath);
    if (FAILED(hr)) {
        return hr;
    }
    hr = WriteNewFile(tempPath, bytes);
    if (FAILED(hr)) {
        requestPath->clear();
        return hr;
    }
    // Without MOVEFILE_REPLACE_EXISTING a file of the final name, however it came there, stays.
    if (!MoveFileExW(tempPath.c_str(), requestPath->c_str(), MOVEFILE_WRITE_THROUGH)) {
        hr = HResultFromLastError();
        DeleteFileW(tempPath.c_str());
        requestPath->clear();
        return hr;
    }
    return S_OK;
}
