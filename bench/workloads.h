// Workloads and baselines that both benchmark programs measure, and the table they print.
#pragma once

#include "commands/tool_catalogue.h"
#include "platform/platform.h"
#include "selection/selection_classifier.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// The tool that every request in the benchmarks names.
const ToolDescriptor& MergeTool();

// Paths for `count` files under `folder`, named like scanned documents.
std::vector<std::wstring> PdfFileNames(const std::wstring& folder, std::size_t count);

// The platform calls that classifying one selection makes per item (the item, its attributes,
// its file-system path and the free of that string, the file attributes), and nothing else.
// Returns a value derived from the answers so that none of the calls can be dropped.
DWORD PlatformCallsOnly(IShellItemArray* items);

struct RequestCase
{
    std::string name;
    ShellSelection selection;
};

// Selections whose request documents range from one path to the size limit, with plain paths
// (only the backslashes need escaping) or with paths full of characters that need escaping.
std::vector<RequestCase> RequestCases();

// A selection of `count` plain paths of about `pathBytes` bytes each.
ShellSelection PlainSelection(std::size_t count, std::size_t pathBytes);

// The document as the extension makes it: composed, then encoded. Empty on failure.
std::string ExtensionDocument(const ShellSelection& selection);
// The same document from a general-purpose JSON writer.
std::string PeerDocument(const ShellSelection& selection);
// The same text without any escaping, copied and converted to UTF-8: the least any encoder of
// this document has to do.
std::string CopyOnlyDocument(const ShellSelection& selection);
// Whether two documents are equal but for the letter case of hexadecimal escapes.
bool SameDocument(const std::string& ours, const std::string& peer);

// One line of the combined table.
struct Row
{
    std::string build;
    std::string comparison;
    std::string caseName;
    std::string extension;
    std::string baseline;
    double ratio = 0;
    std::string notes;
};

std::string FormatDuration(double seconds);
std::string FormatBytes(double bytes);
std::string FormatRate(double bytesPerSecond);
void PrintRow(const Row& row);

} // namespace bench
