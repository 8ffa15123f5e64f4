#include "commands/tool_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::wstring Key(const ToolDescriptor& tool)
{
    return tool.key;
}

TEST(ToolCatalogue, HoldsTheEightToolsInMenuOrder)
{
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"merge", L"Merge"},
        {L"organize", L"Organize"},
        {L"split", L"Split"},
        {L"compress", L"Compress"},
        {L"convert", L"Convert"},
        {L"ocr", L"OCR"},
        {L"sign-watermark", L"Sign & Watermark"},
        {L"protect-clean", L"Protect & Clean"},
    };
    ASSERT_EQ(kTools.size(), 8u);
    for (std::size_t i = 0; i < kTools.size(); ++i) {
        EXPECT_EQ(Key(kTools[i]), expected[i].first);
        EXPECT_EQ(std::wstring(kTools[i].title), expected[i].second);
    }
    EXPECT_EQ(std::wstring(kRootTitle), L"Zanfor PDF Tools");
    EXPECT_EQ(std::wstring(kCommandToolTip),
              L"Open the selected PDFs or folder in Zanfor PDF Tools.");
}

TEST(ToolCatalogue, HasNineDistinctCanonicalNames)
{
    auto text = [](const GUID& g) {
        std::string bytes(reinterpret_cast<const char*>(&g), sizeof g);
        return bytes;
    };
    std::set<std::string> names{text(CLSID_PdfToolsCommand)};
    for (const ToolDescriptor& tool : kTools) {
        names.insert(text(tool.canonicalName));
    }
    EXPECT_EQ(names.size(), 9u);
}

TEST(AcceptsMultipleItems, HoldsForMergeCompressAndOcrOnly)
{
    std::set<std::wstring> accepting;
    for (const ToolDescriptor& tool : kTools) {
        if (AcceptsMultipleItems(tool)) {
            accepting.insert(tool.key);
        }
    }
    EXPECT_EQ(accepting, (std::set<std::wstring>{L"merge", L"compress", L"ocr"}));
}

TEST(AcceptsMultipleItems, ComparesWholeKeysIgnoringCase)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"MERGE", true},      {L"Compress", true},  {L"oCr", true},    {L"merge ", false},
        {L"merges", false},    {L"premerge", false}, {L"merg", false},  {L"compress-all", false},
        {L"ocr-pages", false}, {L"", false},         {L"split", false},
    };
    for (const auto& [key, accepts] : cases) {
        const ToolDescriptor tool{key, L"title", {}};
        EXPECT_EQ(AcceptsMultipleItems(tool), accepts) << key;
    }
}

TEST(ToolAppliesTo, FollowsTheSelectionKind)
{
    for (const ToolDescriptor& tool : kTools) {
        const bool multiple = AcceptsMultipleItems(tool);
        EXPECT_TRUE(ToolAppliesTo(tool, SelectionKind::SingleFile)) << tool.key;
        EXPECT_EQ(ToolAppliesTo(tool, SelectionKind::MultipleFiles), multiple) << tool.key;
        EXPECT_EQ(ToolAppliesTo(tool, SelectionKind::Folder), multiple) << tool.key;
        EXPECT_FALSE(ToolAppliesTo(tool, SelectionKind::None)) << tool.key;
        EXPECT_FALSE(ToolAppliesTo(tool, static_cast<SelectionKind>(7))) << tool.key;
    }
}

} // namespace
