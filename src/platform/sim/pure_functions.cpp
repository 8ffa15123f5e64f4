// Pure string functions of the platform, written to give what Windows gives. The cross-check
// tests run the same table against the real functions under Wine.
#include "platform/sim/sim_state.h"

#include <cwchar>

namespace {

// The simple uppercase mapping that ordinal case-insensitive comparison applies, for the
// scripts the tests use: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
wchar_t UpperCaseCodeUnit(wchar_t c)
{
    if (c >= L'a' && c <= L'z') {
        return static_cast<wchar_t>(c - 0x20);
    }
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F)) {
        return static_cast<wchar_t>(c - 0x20);
    }
    if (c == 0xFF) {
        return 0x178;
    }
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<wchar_t>(c - 0x50);
    }
    const bool evenUpper =
        (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && (c & 1) != 0) || (oddUpper && (c & 1) == 0)) {
        return static_cast<wchar_t>(c - 1);
    }
    return c;
}

} // namespace

extern "C" LPWSTR PathFindExtensionW(LPCWSTR pszPath)
{
    if (pszPath == nullptr) {
        return nullptr;
    }
    // A blank ends an extension just as a backslash does; "/" is no separator here.
    LPCWSTR dot = nullptr;
    for (; *pszPath != L'\0'; ++pszPath) {
        if (*pszPath == L'.') {
            dot = pszPath;
        } else if (*pszPath == L'\\' || *pszPath == L' ') {
            dot = nullptr;
        }
    }
    return const_cast<LPWSTR>(dot != nullptr ? dot : pszPath);
}

extern "C" int CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2,
                                    int cchCount2, BOOL bIgnoreCase)
{
    if (lpString1 == nullptr || lpString2 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::size_t length1 = cchCount1 < 0 ? std::wcslen(lpString1) : std::size_t(cchCount1);
    const std::size_t length2 = cchCount2 < 0 ? std::wcslen(lpString2) : std::size_t(cchCount2);
    const std::size_t common = length1 < length2 ? length1 : length2;
    for (std::size_t i = 0; i < common; ++i) {
        wchar_t a = lpString1[i];
        wchar_t b = lpString2[i];
        if (bIgnoreCase) {
            a = UpperCaseCodeUnit(a);
            b = UpperCaseCodeUnit(b);
        }
        if (a != b) {
            return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
        }
    }
    if (length1 == length2) {
        return CSTR_EQUAL;
    }
    return length1 < length2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}
