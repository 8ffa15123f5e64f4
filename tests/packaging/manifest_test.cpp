// The sample package manifest must register the class that the DLL serves.
#include "commands/tool_catalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string GuidText(const GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

TEST(SampleManifest, NamesTheClassTheDllServes)
{
    std::ifstream file(ZPT_SAMPLE_MANIFEST);
    ASSERT_TRUE(file) << ZPT_SAMPLE_MANIFEST;
    std::stringstream text;
    text << file.rdbuf();
    const std::string manifest = text.str();

    const std::regex reference(R"((Clsid|<com:Class Id)="([^"]*)\")");
    int references = 0;
    for (auto it = std::sregex_iterator(manifest.begin(), manifest.end(), reference);
         it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[2].str(), GuidText(CLSID_PdfToolsCommand));
        ++references;
    }
    EXPECT_EQ(references, 3) << "the server class and the verbs for PDF files and folders";
    EXPECT_NE(manifest.find("Path=\"ZanforPdfTools.ShellExtension.dll\""), std::string::npos);
    EXPECT_NE(manifest.find("<desktop5:ItemType Type=\".pdf\">"), std::string::npos);
    EXPECT_NE(manifest.find("<desktop5:ItemType Type=\"Directory\">"), std::string::npos);
    EXPECT_NE(manifest.find("<Application Id=\"App\""), std::string::npos);
}

} // namespace
