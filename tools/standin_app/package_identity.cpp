#include "package_identity.h"

#include "platform/platform.h"
#include "utf8_conversion.h"

#include <string>

namespace {

// Asks `query(length, buffer)` for the length first, then for the text.
template <class Query> std::wstring QueryPackageString(Query query, LONG* error)
{
    UINT32 length = 0;
    LONG result = query(&length, nullptr);
    std::wstring text;
    if (result == ERROR_INSUFFICIENT_BUFFER && length > 0) {
        text.resize(length);
        result = query(&length, text.data());
        text.resize(result == ERROR_SUCCESS && length > 0 ? length - 1 : 0);
    }
    if (error != nullptr) {
        *error = result;
    }
    return text;
}

} // namespace

std::wstring CurrentPackageFamilyName(LONG* error)
{
    return QueryPackageString(&GetCurrentPackageFamilyName, error);
}

std::wstring CurrentPackagePath()
{
    return QueryPackageString(&GetCurrentPackagePath, nullptr);
}

std::string CurrentPackageEffectiveExternalPath()
{
    // PackagePathType_EffectiveExternal, of a function that older Windows lack.
    constexpr int kEffectiveExternal = 5;
    using PathOfType = LONG(WINAPI*)(int, UINT32*, PWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto pathOfType = kernel == nullptr
                                ? nullptr
                                : reinterpret_cast<PathOfType>(reinterpret_cast<void*>(
                                      GetProcAddress(kernel, "GetCurrentPackagePath2")));
    if (pathOfType == nullptr) {
        return "(GetCurrentPackagePath2 is not on this Windows)";
    }
    LONG error = ERROR_SUCCESS;
    const std::wstring path = QueryPackageString(
        [pathOfType](UINT32* length, PWSTR buffer) {
            return pathOfType(kEffectiveExternal, length, buffer);
        },
        &error);
    return error == ERROR_SUCCESS ? Utf8(path) : "(error " + std::to_string(error) + ")";
}
