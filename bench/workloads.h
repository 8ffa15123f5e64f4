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
// The selection with each path replaced by its JSON-escaped form (EscapeJsonString), made
// before any timing.
ShellSelection EscapedSelection(const ShellSelection& selection);
// The document's text copied as it stands into one reserved string, without escaping, then
// converted to UTF-8 in the same two passes as the extension's: the least any encoder has to
// do to produce these bytes. Given EscapedSelection(s), its bytes are exactly those of
// ExtensionDocument(s), so the two are compared by time for the same output.
std::string CopyOnlyDocument(const ShellSelection& selection);
// Whether two documents are equal but for the letter case of hexadecimal escapes.
bool SameDocument(const std::string& ours, const std::string& peer);

// A comparison of two series of times, one of each per round, by their ratios round by round:
// the median and the interquartile range. (Process starts under Wine take one of two typical
// times, so that the median of each series jumps between them; the ratio of two runs of the
// same round is far steadier.)
struct Spread
{
    double ratio = 0; // the median of the per-round ratios
    double low = 0;   // their 25th percentile
    double high = 0;  // 75th percentile
    std::size_t count = 0;

    // How far the middle half reaches from 1, as a fraction: the A/A spread.
    double FromOne() const;
    // The standard error of the ratio, estimated from the interquartile range.
    double StandardError() const;
};

double Median(std::vector<double> values);
// Of measurement[i] / baseline[i], for the rounds that both have.
Spread Compare(const std::vector<double>& measurement, const std::vector<double>& baseline);
// "0.981-1.032 (41 rounds)".
std::string FormatSpread(const Spread& spread, const char* unit);
// Whether `ratio` keeps within `limit`, said only when its margin (relative to the limit) is
// larger than `aaSpread`, the A/A spread of the same comparison: "target <= 3: met, 39% under
// (A/A spread 4%)", or "undecided" when the margin is within the A/A spread.
std::string Verdict(double ratio, double limit, double aaSpread);

// One line of the combined table.
struct Row
{
    std::string build;
    std::string comparison;
    std::string caseName;
    std::string extension;
    std::string baseline;
    double ratio = 0;
    std::string spread;
    std::string notes;
};

std::string FormatDuration(double seconds);
std::string FormatBytes(double bytes);
std::string FormatRate(double bytesPerSecond);
void PrintRow(const Row& row);

} // namespace bench
