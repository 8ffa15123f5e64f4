#include "handoff/shell_request_document.h"

#include <climits>
#include <cstdint>
#include <cwchar>
#include <iterator>

namespace {

constexpr wchar_t kOpeningPiece[] = L"{\"Version\":1,\"ToolKey\":\"";
constexpr wchar_t kKindPiece[] = L"\",\"ItemKind\":\"";
constexpr wchar_t kPathsPiece[] = L"\",\"Paths\":[";
constexpr wchar_t kClosingPiece[] = L"]}";

bool NeedsEscape(wchar_t c)
{
    return static_cast<std::uint32_t>(c) < 0x20 || c == L'"' || c == L'\\';
}

// The letter of the two-character escape for `c`, or 0 when it takes the \u00XX form.
wchar_t ShortEscape(wchar_t c)
{
    switch (c) {
    case L'\b':
        return L'b';
    case L'\t':
        return L't';
    case L'\n':
        return L'n';
    case L'\f':
        return L'f';
    case L'\r':
        return L'r';
    case L'"':
        return L'"';
    case L'\\':
        return L'\\';
    default:
        return 0;
    }
}

// The length of EscapeJsonString(text), so that the document can be sized before it is built.
std::size_t EscapedLength(const std::wstring& text)
{
    std::size_t length = text.size();
    for (const wchar_t c : text) {
        if (NeedsEscape(c)) {
            length += ShortEscape(c) != 0 ? 1 : 5;
        }
    }
    return length;
}

} // namespace

std::wstring EscapeJsonString(const std::wstring& text)
{
    static constexpr wchar_t kHexDigits[] = L"0123456789abcdef";
    std::wstring result;
    result.reserve(text.size() + 8);
    const wchar_t* p = text.data();
    const wchar_t* const end = p + text.size();
    for (;;) {
        // Code units that pass unchanged go in as one run.
        const wchar_t* const run = p;
        while (p != end && !NeedsEscape(*p)) {
            ++p;
        }
        result.append(run, static_cast<std::size_t>(p - run));
        if (p == end) {
            return result;
        }
        const wchar_t c = *p++;
        result.push_back(L'\\');
        if (const wchar_t letter = ShortEscape(c); letter != 0) {
            result.push_back(letter);
        } else {
            result.push_back(L'u');
            result.push_back(L'0');
            result.push_back(L'0');
            result.push_back(kHexDigits[(c >> 4) & 0xF]);
            result.push_back(kHexDigits[c & 0xF]);
        }
    }
}

std::wstring BuildShellRequestJson(const ToolDescriptor& tool, const ShellSelection& selection)
{
    const std::wstring key = tool.key;
    const wchar_t* const kind = selection.kind == SelectionKind::Folder ? L"Folder" : L"Files";
    // Reserved once at its final length, so the growing text never moves: a request near the
    // size limit would otherwise briefly need its old and its new buffer at once.
    std::size_t length = std::size(kOpeningPiece) - 1 + EscapedLength(key) + std::size(kKindPiece) -
                         1 + std::wcslen(kind) + std::size(kPathsPiece) - 1 +
                         std::size(kClosingPiece) - 1;
    for (const std::wstring& path : selection.paths) {
        length += EscapedLength(path) + 2 + 1; // its quotation marks and a comma
    }
    if (!selection.paths.empty()) {
        --length; // no comma before the first entry
    }
    std::wstring json;
    json.reserve(length);
    json += kOpeningPiece;
    json += EscapeJsonString(key);
    json += kKindPiece;
    json += kind;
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
