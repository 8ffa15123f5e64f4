#include "selection/selection_classifier.h"

#include "platform/com_ptr.h"

namespace {

constexpr SFGAOF kRequestedItemAttributes = SFGAO_FILESYSTEM | SFGAO_FOLDER;

// The file-system path of the item at `index`. The item is released before the path is copied,
// and the Shell's string is freed before anyone asks the file system.
HRESULT GetItemFileSystemPath(IShellItemArray* items, DWORD index, std::wstring& path)
{
    ComPtr<IShellItem> item;
    HRESULT hr = items->GetItemAt(index, item.Put());
    if (FAILED(hr)) {
        return hr;
    }
    SFGAOF attributes = 0;
    hr = item->GetAttributes(kRequestedItemAttributes, &attributes);
    if (FAILED(hr)) {
        return hr;
    }
    if ((attributes & SFGAO_FILESYSTEM) == 0) {
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    CoTaskMemString name;
    hr = item->GetDisplayName(SIGDN_FILESYSPATH, name.Put());
    item.Reset();
    if (FAILED(hr)) {
        return hr;
    }
    if (name.Get() == nullptr || name.Get()[0] == L'\0') {
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    }
    // Constructed, not assigned: clang inlines the constructor but calls libstdc++'s
    // out-of-line assignment, which goes through its general replace.
    path = std::wstring(name.Get());
    name.Reset();
    return S_OK;
}

// Whether the path is a folder (true) or a PDF file (false); anything else is refused.
HRESULT CheckPath(const std::wstring& path, bool& isFolder)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return HResultFromLastError();
    }
    isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder) {
        // Junctions and directory links could lead anywhere.
        return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                   ? HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)
                   : S_OK;
    }
    const wchar_t* extension = PathFindExtensionW(path.c_str());
    return CompareStringOrdinal(extension, -1, L".pdf", -1, TRUE) == CSTR_EQUAL
               ? S_OK
               : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

} // namespace

HRESULT ClassifySelection(IShellItemArray* items, ShellSelection* out)
{
    if (items == nullptr || out == nullptr) {
        return E_INVALIDARG;
    }
    out->kind = SelectionKind::None;
    std::vector<std::wstring>().swap(out->paths);

    DWORD count = 0;
    HRESULT hr = items->GetCount(&count);
    if (FAILED(hr)) {
        return hr;
    }
    if (count == 0) {
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    if (count > kMaxSelectionItems) {
        return HRESULT_FROM_WIN32(ERROR_BUFFER_OVERFLOW);
    }
    out->paths.reserve(count);

    bool anyFolder = false;
    bool anyFile = false;
    for (DWORD index = 0; index < count; ++index) {
        std::wstring path;
        hr = GetItemFileSystemPath(items, index, path);
        if (FAILED(hr)) {
            return hr;
        }
        bool isFolder = false;
        hr = CheckPath(path, isFolder);
        if (FAILED(hr)) {
            return hr;
        }
        (isFolder ? anyFolder : anyFile) = true;
        out->paths.push_back(std::move(path));
    }

    if (!anyFolder) {
        out->kind =
            out->paths.size() == 1 ? SelectionKind::SingleFile : SelectionKind::MultipleFiles;
        return S_OK;
    }
    if (anyFile || out->paths.size() > 1) {
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    out->kind = SelectionKind::Folder;
    return S_OK;
}
