// The package manifests in packaging/ (the sample fragment, the complete development manifest and
// the manifest of the package with external location) must register the class that the DLL
// serves, under the names that the code uses for the DLL, the application's executable and its
// application id.
#include "commands/tool_catalogue.h"
#include "handoff/application_launcher.h"
#include "handoff/application_locator.h"
#include "support/guid_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The names are ASCII.
std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text != L'\0'; ++text) {
        narrow.push_back(static_cast<char>(*text));
    }
    return narrow;
}

std::string ReadManifest(const char* path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each text between `opening` (which ends in a quote) and the next quote.
std::vector<std::string> QuotedValuesAfter(const std::string& text, const std::string& opening)
{
    std::vector<std::string> values;
    for (auto at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
        const auto start = at + opening.size();
        const auto end = text.find('"', start);
        if (end != std::string::npos) {
            values.push_back(text.substr(start, end - start));
        }
    }
    return values;
}

class PackageManifest : public ::testing::TestWithParam<const char*>
{
protected:
    const std::string manifest = ReadManifest(GetParam());
};

TEST_P(PackageManifest, NamesTheClassTheDllServes)
{
    std::vector<std::string> references = QuotedValuesAfter(manifest, "Clsid=\"");
    for (const std::string& reference : QuotedValuesAfter(manifest, "<com:Class Id=\"")) {
        references.push_back(reference);
    }
    for (const std::string& reference : references) {
        EXPECT_EQ("{" + reference + "}", GuidText(CLSID_PdfToolsCommand));
    }
    EXPECT_EQ(references.size(), 3u) << "the server class and the verbs for PDF files and folders";
    EXPECT_NE(manifest.find("Path=\"ZanforPdfTools.ShellExtension.dll\""), std::string::npos);
}

TEST_P(PackageManifest, RegistersTheVerbForPdfFilesAndFolders)
{
    EXPECT_NE(manifest.find("<desktop5:ItemType Type=\".pdf\">"), std::string::npos);
    EXPECT_NE(manifest.find("<desktop5:ItemType Type=\"Directory\">"), std::string::npos);
}

TEST_P(PackageManifest, NamesTheApplicationAsTheDllLooksForIt)
{
    const std::string application = "<Application Id=\"" + Narrow(kApplicationId) + "\"";
    EXPECT_NE(manifest.find(application), std::string::npos) << application;
    const std::string executable = "Executable=\"" + Narrow(kApplicationExecutableName) + "\"";
    EXPECT_NE(manifest.find(application + " " + executable), std::string::npos) << executable;
}

std::string ManifestName(const ::testing::TestParamInfo<const char*>& manifest)
{
    const char* const names[] = {"Fragment", "Development", "Sparse"};
    return names[manifest.index];
}

INSTANTIATE_TEST_SUITE_P(Packaging, PackageManifest,
                         ::testing::Values(ZPT_SAMPLE_MANIFEST, ZPT_DEVELOPMENT_MANIFEST,
                                           ZPT_SPARSE_MANIFEST),
                         ManifestName);

} // namespace
