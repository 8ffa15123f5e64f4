// The simulation's pure string functions are held to the real ones: this table runs in the host
// build against the simulation and in the Windows build against Windows (or Wine) itself.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ExtensionCase
{
    const wchar_t* path;
    const wchar_t* extension;
};

TEST(PathFindExtensionW, FindsTheExtensionOfTheLastComponent)
{
    const ExtensionCase cases[] = {
        {L"C:\\Docs\\report.pdf", L".pdf"},
        {L"C:\\Docs\\My Report.pdf", L".pdf"},
        {L"C:\\Docs\\report.v2.final.pdf", L".pdf"},
        {L"C:\\Docs\\report.pdf.txt", L".txt"},
        {L"C:\\my.docs\\report", L""},
        {L"C:\\Docs\\report", L""},
        {L"C:\\dir.x/file", L".x/file"},
        {L"C:\\Docs\\report. pdf", L""},
        {L"C:\\Docs\\report.pdf ", L""},
        {L"C:\\Docs\\.pdf", L".pdf"},
        {L"C:\\Docs\\report.", L"."},
        {L"C:\\Docs\\r\u00E9sum\u00E9.PDF", L".PDF"},
        {L"C:\\\u0414\u043E\u043A\\\u0444\u0430\u0439\u043B.\u043F\u0434\u0444",
         L".\u043F\u0434\u0444"},
        {L"report.pdf", L".pdf"},
        {L"", L""},
    };
    for (const ExtensionCase& c : cases) {
        const wchar_t* found = PathFindExtensionW(c.path);
        ASSERT_NE(found, nullptr) << c.path;
        EXPECT_EQ(std::wstring(found), c.extension) << c.path;
        // The answer points into the argument, at the dot or at the terminating NUL.
        EXPECT_EQ(static_cast<std::size_t>(found - c.path),
                  std::wstring(c.path).size() - std::wstring(c.extension).size())
            << c.path;
    }
}

struct CompareCase
{
    const wchar_t* first;
    const wchar_t* second;
    BOOL ignoreCase;
    int expected;
};

TEST(CompareStringOrdinal, ComparesCodeUnitsAfterUppercasing)
{
    const CompareCase cases[] = {
        {L".pdf", L".PDF", TRUE, CSTR_EQUAL},
        {L".pdf", L".PDF", FALSE, CSTR_GREATER_THAN},
        {L".pdf", L".pdf", FALSE, CSTR_EQUAL},
        {L".pdf", L".pdfx", TRUE, CSTR_LESS_THAN},
        {L".pdf", L".pd", TRUE, CSTR_GREATER_THAN},
        {L"MERGE", L"merge", TRUE, CSTR_EQUAL},
        {L"Merge", L"merge", TRUE, CSTR_EQUAL},
        {L"merge ", L"merge", TRUE, CSTR_GREATER_THAN},
        {L"merges", L"merge", TRUE, CSTR_GREATER_THAN},
        {L"xmerge", L"merge", TRUE, CSTR_GREATER_THAN},
        // Case is folded to upper case: 'A' (0x41) sorts before '_' (0x5F), 'a' (0x61) after it.
        {L"a", L"_", TRUE, CSTR_LESS_THAN},
        {L"a", L"_", FALSE, CSTR_GREATER_THAN},
        {L"\u00E9", L"\u00C9", TRUE, CSTR_EQUAL},
        {L"\u00E9", L"\u00C9", FALSE, CSTR_GREATER_THAN},
        {L"\u00E9", L"E", TRUE, CSTR_GREATER_THAN},
        {L"\u0436", L"\u0416", TRUE, CSTR_EQUAL},
        {L"\u0101", L"\u0100", TRUE, CSTR_EQUAL},
        {L"\u03C0", L"\u03A0", TRUE, CSTR_EQUAL},
        {L"", L"", TRUE, CSTR_EQUAL},
        {L"", L"a", TRUE, CSTR_LESS_THAN},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(CompareStringOrdinal(c.first, -1, c.second, -1, c.ignoreCase), c.expected)
            << c.first << L" / " << c.second << L" ignoreCase=" << c.ignoreCase;
    }
}

TEST(CompareStringOrdinal, CountedLengthsCompareOnlyThatMuch)
{
    EXPECT_EQ(CompareStringOrdinal(L"merge-all", 5, L"MERGE", -1, TRUE), CSTR_EQUAL);
    EXPECT_EQ(CompareStringOrdinal(L"merge", 5, L"merge-all", 9, FALSE), CSTR_LESS_THAN);
}

} // namespace
