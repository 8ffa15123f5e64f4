// The document is sized once, before it is composed: a request near the size limit must not
// need a second, larger buffer beside the first while it grows.
#include "handoff/shell_request_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ShellRequestDocumentSize, IsComposedInOneBufferOfItsOwnLength)
{
    struct Case
    {
        const char* what;
        SelectionKind kind;
        std::vector<std::wstring> paths;
    };
    const std::wstring longPlain = L"C:\\Users\\Lena\\" + std::wstring(3000, L'x') + L".pdf";
    // Every kind of escape, many more than the escaper's own spare room of 8.
    std::wstring escapes;
    for (int i = 0; i < 200; ++i) {
        escapes += L"\"\\\b\t\n\f\r";
        escapes.push_back(static_cast<wchar_t>(i % 0x20));
        escapes += L"\u00E9/\x7F";
    }
    const Case cases[] = {
        {"one folder", SelectionKind::Folder, {L"D:\\Scans"}},
        {"two short paths", SelectionKind::MultipleFiles, {L"C:\\a.pdf", L"C:\\b.pdf"}},
        {"long plain paths", SelectionKind::MultipleFiles, std::vector(50, longPlain)},
        {"paths full of escapes", SelectionKind::MultipleFiles, std::vector(50, escapes)},
        {"an empty path among others", SelectionKind::MultipleFiles, {L"", L"C:\\a.pdf"}},
    };
    for (const Case& c : cases) {
        const ShellSelection selection{c.kind, c.paths};
        const std::wstring json = BuildShellRequestJson(kTools[0], selection);
        // Growth by doubling would leave up to twice the length; a size computed wrongly, either
        // way, shows as spare room too.
        EXPECT_LE(json.capacity(), json.size() + 16) << c.what << ": " << json.size();
        std::wstring expected = L"{\"Version\":1,\"ToolKey\":\"merge\",\"ItemKind\":\"";
        expected += c.kind == SelectionKind::Folder ? L"Folder" : L"Files";
        expected += L"\",\"Paths\":[";
        for (std::size_t i = 0; i < c.paths.size(); ++i) {
            expected += (i > 0 ? L",\"" : L"\"") + EscapeJsonString(c.paths[i]) + L"\"";
        }
        expected += L"]}";
        EXPECT_EQ(json, expected) << c.what;
    }
}

} // namespace
