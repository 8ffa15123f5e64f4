// The built DLL's version resource and the development package's manifest laid out beside it
// carry the version of project(VERSION), which the build writes into zpt_version.h; the resource
// also names the product and its copyright holder (module/product_strings.h).
#include "module/product_strings.h"
#include "support/windows_files.h"
#include "zpt_version.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// The resource's strings are ASCII.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// The DLL's version resource, as GetFileVersionInfoW reads it; empty when it has none.
std::vector<BYTE> ReadDllVersionInfo()
{
    const std::wstring path = ExecutableFolder() + L"\\ZanforPdfTools.ShellExtension.dll";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data())) {
        data.clear();
    }
    return data;
}

// The string `name` of the resource's one language block, or nullopt when it has none.
std::optional<std::wstring> QueryVersionString(std::vector<BYTE>& data, const wchar_t* name)
{
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &length)) {
        return std::nullopt;
    }
    return std::wstring(text);
}

TEST(ReleaseVersion, DllResourceIsTheProjectVersion)
{
    std::vector<BYTE> data = ReadDllVersionInfo();
    ASSERT_FALSE(data.empty()) << "no version resource in the DLL";

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const DWORD most = (ZPT_VERSION_MAJOR << 16) | ZPT_VERSION_MINOR;
    const DWORD least = (ZPT_VERSION_PATCH << 16) | ZPT_VERSION_TWEAK;
    EXPECT_EQ(fixed->dwFileVersionMS, most);
    EXPECT_EQ(fixed->dwFileVersionLS, least);
    EXPECT_EQ(fixed->dwProductVersionMS, most);
    EXPECT_EQ(fixed->dwProductVersionLS, least);

    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
        EXPECT_EQ(QueryVersionString(data, name), Widen(ZPT_VERSION_TEXT)) << name;
    }
}

TEST(ReleaseVersion, DllResourceNamesTheProductAndItsCopyrightHolder)
{
    std::vector<BYTE> data = ReadDllVersionInfo();
    ASSERT_FALSE(data.empty()) << "no version resource in the DLL";

    const struct
    {
        const wchar_t* name;
        std::wstring expected;
    } strings[] = {
        {L"ProductName", Widen(ZPT_PRODUCT_NAME)},
        {L"CompanyName", Widen(ZPT_COMPANY_NAME)},
        {L"LegalCopyright", Widen(ZPT_LEGAL_COPYRIGHT)},
    };
    for (const auto& string : strings) {
        EXPECT_EQ(QueryVersionString(data, string.name), string.expected) << string.name;
    }
    // The copyright names the company as its holder.
    const std::optional<std::wstring> copyright = QueryVersionString(data, L"LegalCopyright");
    ASSERT_TRUE(copyright.has_value());
    EXPECT_NE(copyright->find(Widen(ZPT_COMPANY_NAME)), std::wstring::npos) << *copyright;
}

TEST(ReleaseVersion, LaidOutManifestIsTheProjectVersion)
{
    // bin\ and package\ lie side by side in the build and in its staged copy.
    const std::string manifest =
        ReadFileBytes(ExecutableFolder() + L"\\..\\package\\AppxManifest.xml");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(manifest, match,
                                  std::regex("<Identity[^>]*[ \\t\\r\\n]Version=\"([^\"]*)\"")))
        << "no Identity with a Version in package\\AppxManifest.xml";
    EXPECT_EQ(match[1].str(), ZPT_VERSION_TEXT);
}

} // namespace
