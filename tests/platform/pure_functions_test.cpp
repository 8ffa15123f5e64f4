// The simulation's pure string functions are held to the real ones: this table runs in the host
// build against the simulation and in the Windows build against Windows (or Wine) itself.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

struct SplitCase
{
    const wchar_t* commandLine;
    std::vector<std::wstring> arguments;
};

std::vector<std::wstring> Split(const wchar_t* commandLine)
{
    int count = -1;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr) {
        return {L"(failed)"};
    }
    std::vector<std::wstring> result(arguments, arguments + count);
    LocalFree(arguments);
    return result;
}

TEST(CommandLineToArgvW, SplitsByTheWindowsRules)
{
    const SplitCase cases[] = {
        {L"prog a b", {L"prog", L"a", L"b"}},
        {L"prog\ta\t\tb  ", {L"prog", L"a", L"b"}},
        {L" a b", {L"", L"a", L"b"}},
        // The program name: quoted up to the next quote, else up to a blank; no escapes.
        {L"\"C:\\Program Files\\app.exe\" x", {L"C:\\Program Files\\app.exe", L"x"}},
        {L"\"C:\\dir\\\\\" x", {L"C:\\dir\\\\", L"x"}},
        {L"C:\\dir\\app.exe\"x y", {L"C:\\dir\\app.exe\"x", L"y"}},
        {L"\"a\"b c", {L"a", L"b", L"c"}},
        {L"\"prog", {L"prog"}},
        {L"\"\" a", {L"", L"a"}},
        // The arguments after it.
        {L"prog \"\"", {L"prog", L""}},
        {L"prog \"\" \"\"", {L"prog", L"", L""}},
        {L"prog \"a b\"c", {L"prog", L"a bc"}},
        {L"prog \"a\tb\"", {L"prog", L"a\tb"}},
        {L"prog a\\\\b \\\\server\\share", {L"prog", L"a\\\\b", L"\\\\server\\share"}},
        {L"prog a\\\\", {L"prog", L"a\\\\"}},
        {L"prog a\\\\\"b c\"", {L"prog", L"a\\b c"}},
        {L"prog a\\\\\\\"b", {L"prog", L"a\\\"b"}},
        {L"prog \"a\\\\\" b", {L"prog", L"a\\", L"b"}},
        {L"prog \"a\\\" b\"", {L"prog", L"a\" b"}},
        {L"prog \"unterminated b", {L"prog", L"unterminated b"}},
        // Runs of quotes: every third is literal, and two in a row inside quotes end them.
        {L"prog \"a\"\"b\" c", {L"prog", L"a\"b c"}},
        {L"prog \"\"\"a", {L"prog", L"\"a"}},
        {L"prog \"\"\"\" x", {L"prog", L"\" x"}},
        {L"prog \\\"\"a b\"", {L"prog", L"\"a b"}},
        {L"prog r\u00E9sum\u00E9 \xD83D\xDE00 \u0444",
         {L"prog", L"r\u00E9sum\u00E9", L"\xD83D\xDE00", L"\u0444"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(Split(c.commandLine), c.arguments) << c.commandLine;
    }
}

TEST(CommandLineToArgvW, AnEmptyLineGivesTheExecutablePath)
{
    wchar_t executable[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, executable, MAX_PATH), 0u);
    EXPECT_EQ(Split(L""), (std::vector<std::wstring>{executable}));
}

} // namespace
