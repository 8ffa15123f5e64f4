#include "handoff/shell_request_document.h"

#include <climits>
#include <cstdint>

namespace {

constexpr wchar_t kOpeningPiece[] = L"{\"Version\":1,\"ToolKey\":\"";
constexpr wchar_t kKindPiece[] = L"\",\"ItemKind\":\"";
constexpr wchar_t kPathsPiece[] = L"\",\"Paths\":[";
constexpr wchar_t kClosingPiece[] = L"]}";

} // namespace

std::wstring EscapeJsonString(const std::wstring& text)
{
    static constexpr wchar_t kHexDigits[] = L"0123456789abcdef";
    std::wstring result;
    result.reserve(text.size() + 8);
    for (const wchar_t c : text) {
        switch (c) {
        case L'\b':
            result += L"\\b";
            break;
        case L'\t':
            result += L"\\t";
            break;
        case L'\n':
            result += L"\\n";
            break;
        case L'\f':
            result += L"\\f";
            break;
        case L'\r':
            result += L"\\r";
            break;
        case L'"':
            result += L"\\\"";
            break;
        case L'\\':
            result += L"\\\\";
            break;
        default:
            if (static_cast<std::uint32_t>(c) < 0x20) {
                result += L"\\u00";
                result.push_back(kHexDigits[(c >> 4) & 0xF]);
                result.push_back(kHexDigits[c & 0xF]);
            } else {
                result.push_back(c);
            }
            break;
        }
    }
    return result;
}

std::wstring BuildShellRequestJson(const ToolDescriptor& tool, const ShellSelection& selection)
{
    std::wstring json = kOpeningPiece;
    json += EscapeJsonString(tool.key);
    json += kKindPiece;
    json += selection.kind == SelectionKind::Folder ? L"Folder" : L"Files";
    json += kPathsPiece;
    for (std::size_t i = 0; i < selection.paths.size(); ++i) {
        if (i > 0) {
            json.push_back(L',');
        }
        json.push_back(L'"');
        json += EscapeJsonString(selection.paths[i]);
        json.push_back(L'"');
    }
    json += kClosingPiece;
    return json;
}

HRESULT EncodeShellRequestUtf8(const std::wstring& json, std::string& bytes)
{
    bytes.clear();
    if (json.empty()) {
        return S_OK;
    }
    // Every code unit takes at least one byte, so a text the platform cannot be given is over
    // the limit anyway.
    if (json.size() > static_cast<std::size_t>(INT_MAX)) {
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    }
    const int length = static_cast<int>(json.size());
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, json.data(), length,
                                           nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return HResultFromLastError();
    }
    bytes.resize(static_cast<std::size_t>(needed));
    // A count other than the measured one is a failure that sets no error of its own.
    SetLastError(ERROR_SUCCESS);
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, json.data(), length,
                                              bytes.data(), needed, nullptr, nullptr);
    if (converted != needed) {
        const HRESULT hr = HResultFromLastError();
        bytes.clear();
        return hr;
    }
    if (bytes.size() > kMaxShellRequestBytes) {
        bytes.clear();
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    }
    return S_OK;
}
