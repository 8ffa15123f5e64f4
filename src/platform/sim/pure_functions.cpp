// Pure string functions of the platform, written to give what Windows gives. The cross-check
// tests run the same table against the real functions under Wine.
#include "platform/sim/sim_state.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>

namespace {

// The simple uppercase mapping that ordinal case-insensitive comparison applies, for the
// scripts the tests use: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
wchar_t UpperCaseCodeUnit(wchar_t c)
{
    if (c >= L'a' && c <= L'z') {
        return static_cast<wchar_t>(c - 0x20);
    }
    // In these ranges the capital lies 0x20 below. Two values are left as they are: 0xF7 is the
    // division sign and would turn into the multiplication sign 0xD7, and 0x3C2, the final sigma,
    // would land on the unassigned 0x3A2.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F)) {
        return static_cast<wchar_t>(c - 0x20);
    }
    // The capital of this letter lies outside Latin-1, so no fixed offset reaches it.
    if (c == 0xFF) {
        return 0x178;
    }
    // The second row of small Cyrillic letters has its capitals 0x50 lower: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<wchar_t>(c - 0x50);
    }
    // Here capitals and small letters alternate, and the small one follows its capital. Where
    // capitals are even, 0x101 becomes 0x100; where they are odd, 0x13A becomes 0x139. The gaps
    // between the ranges, such as 0x130, 0x131 and 0x138, hold characters outside this pattern,
    // which come back unchanged.
    const bool evenUpper =
        (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && (c & 1) != 0) || (oddUpper && (c & 1) == 0)) {
        return static_cast<wchar_t>(c - 1);
    }
    return c;
}

} // namespace

// The result points into the caller's own string. "x.tar.gz" gives ".gz", as a later dot replaces
// an earlier one, and "a.b\c" gives the empty end of the string, as the backslash discards the
// dot.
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
    // Without a dot this is the terminating NUL that the loop stopped at, so a non-null path never
    // yields null.
    return const_cast<LPWSTR>(dot != nullptr ? dot : pszPath);
}

extern "C" int CompareStringOrdinal(LPCWCH lpString1, int cchCount1, LPCWCH lpString2,
                                    int cchCount2, BOOL bIgnoreCase)
{
    if (lpString1 == nullptr || lpString2 == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Any negative count means the text ends at its NUL. An explicit count is taken as given, so
    // NULs inside it are compared like other characters.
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
        // The first difference decides, by code unit value and not by language rules: "Z" (0x5A)
        // sorts before "a" (0x61), but after it when case is ignored.
        if (a != b) {
            return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
        }
    }
    if (length1 == length2) {
        return CSTR_EQUAL;
    }
    // One text is the start of the other here, and the shorter sorts first: "ab" is less than
    // "abc".
    return length1 < length2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
}

namespace {

bool IsHighSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendUtf8(std::string& out, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        // The lead byte carries the top bits and each following byte six more: U+20AC becomes E2
        // 82 AC.
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// UTF-16 to UTF-8; false at the first unpaired surrogate when `strict`, which otherwise becomes
// U+FFFD. A host wchar_t above 0xFFFF is no UTF-16 code unit and counts as unpaired.
bool Utf16ToUtf8(const wchar_t* text, std::size_t length, bool strict, std::string& out)
{
    for (std::size_t i = 0; i < length; ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        // The length check comes before the look at the next unit, so a high surrogate at the very
        // end is not read past and counts as unpaired.
        if (IsHighSurrogate(unit) && i + 1 < length &&
            IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1]))) {
            const auto low = static_cast<std::uint32_t>(text[i + 1]);
            // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200, which is
            // U+1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // Skips the low half, which would otherwise be met again as an unpaired surrogate.
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit) || unit > 0xFFFF) {
            if (strict) {
                // What was converted so far stays in the output, so the caller must discard it on
                // false.
                return false;
            }
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return true;
}

} // namespace

// Only UTF-8 is simulated.
extern "C" int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr,
                                   int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                   LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    const sim::SimulatedCallScope simulatedCall;
    if (const auto failure = sim::EnterCall("WideCharToMultiByte")) {
        sim::SetFailureLastError(*failure);
        return 0;
    }
    // Of the negative lengths only -1 is accepted, and a length of 0 is an error rather than an
    // empty result. The default-character arguments must be null, as they must be for UTF-8 on
    // Windows.
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (lpMultiByteStr == nullptr && cbMultiByte != 0) || CodePage != CP_UTF8 ||
        lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((dwFlags & ~DWORD{WC_ERR_INVALID_CHARS}) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // A length of -1 takes the text with its terminating NUL.
    const std::size_t length =
        cchWideChar < 0 ? std::wcslen(lpWideCharStr) + 1 : static_cast<std::size_t>(cchWideChar);
    std::string bytes;
    // The whole text is converted before the buffer is considered, so a strict call reports bad
    // text even when it only asks for the size.
    if (!Utf16ToUtf8(lpWideCharStr, length, (dwFlags & WC_ERR_INVALID_CHARS) != 0, bytes)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // The size includes a NUL only if the input length did: "abc" gives 4 with a length of -1, but
    // 3 with a length of 3.
    if (cbMultiByte == 0) {
        return static_cast<int>(bytes.size());
    }
    // Checked before copying, so a buffer that is too small is left untouched.
    if (bytes.size() > static_cast<std::size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(bytes.begin(), bytes.end(), lpMultiByteStr);
    return static_cast<int>(bytes.size());
}

extern "C" int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    const sim::SimulatedCallScope simulatedCall;
    if (sim::EnterCall("StringFromGUID2")) {
        return 0;
    }
    // "{" 8-4-4-4-12 hexadecimal digits "}" and the NUL.
    constexpr int kLength = 39;
    // All or nothing: a buffer of 38 characters gets no part of the text.
    if (lpsz == nullptr || cchMax < kLength) {
        return 0;
    }
    wchar_t* out = lpsz;
    const auto hex = [&out](std::uint32_t value, int digits) {
        // Goes from the highest digit to the lowest, which keeps leading zeros: for four digits
        // the shifts are 12, 8, 4 and 0, and 0x1F is written as 001F.
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            *out++ = L"0123456789ABCDEF"[(value >> shift) & 0xF];
        }
    };
    *out++ = L'{';
    hex(rguid.Data1, 8);
    *out++ = L'-';
    hex(rguid.Data2, 4);
    *out++ = L'-';
    hex(rguid.Data3, 4);
    *out++ = L'-';
    // The first two bytes of Data4 form the fourth group and the other six the last one, in memory
    // order.
    hex(rguid.Data4[0], 2);
    hex(rguid.Data4[1], 2);
    *out++ = L'-';
    for (int i = 2; i < 8; ++i) {
        hex(rguid.Data4[i], 2);
    }
    *out++ = L'}';
    *out = L'\0';
    // The count includes the NUL, so it is one more than the length of the text.
    return kLength;
}
