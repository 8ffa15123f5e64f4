#include "handoff/application_locator.h"

#include <gtest/gtest.h>

namespace {

struct ParentCase
{
    const wchar_t* path;
    const wchar_t* parent;
};

TEST(GetParentDirectory, CutsAtTheLastSeparatorOfEitherKind)
{
    const ParentCase cases[] = {
        {L"C:\\Tools\\x.dll", L"C:\\Tools"},
        {L"C:\\x.dll", L"C:"},
        {L"C:\\a/b\\c", L"C:\\a/b"},
        {L"C:\\a\\b/c", L"C:\\a\\b"},
        {L"C:\\dir\\", L"C:\\dir"},
        {L"C:\\dir\\\\", L"C:\\dir\\"},
        {L"\\\\server\\share\\x.dll", L"\\\\server\\share"},
        {L"C:\\Program Files\\r\u00E9sum\u00E9\\x.dll", L"C:\\Program Files\\r\u00E9sum\u00E9"},
        {L"x.dll", L""},
        {L"\\x", L""},
        {L"/", L""},
        {L"", L""},
    };
    for (const ParentCase& c : cases) {
        EXPECT_EQ(GetParentDirectory(c.path), c.parent) << testing::PrintToString(c.path);
    }
}

} // namespace
