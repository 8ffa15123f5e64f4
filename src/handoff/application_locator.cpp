#include "handoff/application_locator.h"

#include "module/module_state.h"
#include "platform/platform.h"

#include <limits>
#include <vector>

namespace {

using PackageQuery = LONG(WINAPI*)(UINT32*, PWSTR);

// Asks for the length first, then for the text; any other answer than the expected one gives
// the empty string.
std::wstring QueryPackageString(PackageQuery query)
{
    UINT32 length = 0;
    if (query(&length, nullptr) != ERROR_INSUFFICIENT_BUFFER || length == 0) {
        return {};
    }
    std::vector<wchar_t> buffer(length);
    if (query(&length, buffer.data()) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring text(buffer.begin(), buffer.end());
    if (!text.empty() && text.back() == L'\0') {
        text.pop_back();
    }
    return text;
}

std::wstring JoinPath(const std::wstring& folder, const wchar_t* name)
{
    std::wstring path = folder;
    path += L'\\';
    path += name;
    return path;
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

std::wstring GetParentDirectory(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return {};
    }
    return path.substr(0, separator);
}

std::wstring GetModuleFilePath()
{
    std::size_t length = MAX_PATH;
    for (;;) {
        std::wstring buffer(length, L'\0');
        const DWORD written =
            GetModuleFileNameW(g_moduleHandle, buffer.data(), static_cast<DWORD>(length));
        if (written == 0) {
            return {};
        }
        if (written < length - 1) {
            buffer.resize(written);
            return buffer;
        }
        // Cut short, or filling the buffer to its last character: try a longer one. A length
        // that DWORD cannot carry is no path at all.
        if (length > std::numeric_limits<DWORD>::max() / 2) {
            return {};
        }
        length *= 2;
    }
}

std::wstring GetCurrentPackageFamilyNameString()
{
    return QueryPackageString(&GetCurrentPackageFamilyName);
}

std::wstring GetCurrentPackagePathString()
{
    return QueryPackageString(&GetCurrentPackagePath);
}

std::wstring GetApplicationExecutablePath()
{
    const std::wstring packagePath = GetCurrentPackagePathString();
    if (!packagePath.empty()) {
        std::wstring executable = JoinPath(packagePath, kApplicationExecutableName);
        if (IsExistingFile(executable)) {
            return executable;
        }
    }
    const std::wstring moduleFolder = GetParentDirectory(GetModuleFilePath());
    if (!moduleFolder.empty()) {
        return JoinPath(moduleFolder, kApplicationExecutableName);
    }
    return kApplicationExecutableName;
}

std::wstring GetContextMenuIconLocation()
{
    const std::wstring packagePath = GetCurrentPackagePathString();
    if (!packagePath.empty()) {
        std::wstring icon = JoinPath(packagePath, kContextMenuIconRelativePath);
        if (IsExistingFile(icon)) {
            return icon + kIconIndexSuffix;
        }
    }
    return GetApplicationExecutablePath() + kIconIndexSuffix;
}
