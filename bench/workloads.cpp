/*
 * Builds selections of a chosen document size, turns them into JSON by several routes, and reduces
 * and formats the times measured on them. MakeSelection works back from the wanted UTF-8 size to a
 * budget per path, which MakePath fills by counting the escaped size of each character. The
 * RapidJSON and copy-only routes write the same fields in the same order, since documents are
 * compared byte by byte. Times arrive as series with one value per round; Compare pairs them into
 * a Spread, whose ratio Verdict can judge against a limit.
 */
#include "workloads.h"

#include "handoff/shell_request_document.h"
#include "platform/com_ptr.h"

#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bench {
namespace {

// The UTF-8 bytes that one code unit takes once escaped (a surrogate counts half of its pair).
std::size_t EscapedBytes(wchar_t c)
{
    const auto unit = static_cast<std::uint32_t>(c);
    switch (unit) {
    // These have short escapes of two characters, such as \n or \".
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case 0x22:
    case 0x5C:
        return 2;
    default:
        break;
    }
    if (unit < 0x20) {
        return 6;
    }
    if (unit < 0x80) {
        return 1;
    }
    // A surrogate pair takes four bytes in UTF-8, so each half counts two. Without this case each
    // would fall through to three, and a pair would count six.
    if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF)) {
        return 2;
    }
    return 3;
}

// "\scan-00042.pdf" for 42.
std::wstring FileName(std::size_t index)
{
    // Padding to five digits keeps names equally long up to index 99999, so paths with the same
    // pattern and budget come out alike in size. Longer numbers are kept whole.
    std::wstring digits = std::to_wstring(index);
    if (digits.size() < 5) {
        digits.insert(0, 5 - digits.size(), L'0');
    }
    return L"\\scan-" + digits + L".pdf";
}

// A path that begins with a drive, repeats `pattern` and ends with a numbered file name, about
// `budget` escaped bytes long. Surrogate pairs in the pattern are never split.
std::wstring MakePath(const std::wstring& pattern, std::size_t index, std::size_t budget)
{
    // The tail is measured first so that room for it is held back while the pattern is repeated.
    // Up to index 99999 it takes 16 bytes: 15 characters, with the backslash counted twice.
    const std::wstring tail = FileName(index);
    std::size_t tailBytes = 0;
    for (const wchar_t c : tail) {
        tailBytes += EscapedBytes(c);
    }
    std::wstring path = L"C:\\";
    // "C:\" takes four bytes once its backslash is doubled.
    std::size_t bytes = 4;
    // The index wraps around the pattern, which must not be empty; only the budget ends the loop.
    // If the budget is too small for any of the pattern, the path is just the drive and the file
    // name.
    for (std::size_t i = 0;; i = (i + 1) % pattern.size()) {
        const wchar_t c = pattern[i];
        const bool pairStart = c >= 0xD800 && c <= 0xDBFF;
        const std::size_t need = pairStart ? 4 : EscapedBytes(c);
        if (bytes + need + tailBytes > budget) {
            break;
        }
        path.push_back(c);
        // The second half is taken along at once, as `need` has already counted all four bytes of
        // the pair.
        if (pairStart) {
            i = (i + 1) % pattern.size();
            path.push_back(pattern[i]);
        }
        bytes += need;
    }
    return path + tail;
}

const wchar_t kPlainPattern[] = L"Users\\Lena\\Documents\\Quarterly Reports 2026\\Archive\\";
// Quotation marks, tabs, line breaks, other control characters, backslashes, accented letters,
// CJK and a character outside the BMP (as its surrogate pair).
const wchar_t kEscapingPattern[] = L"a\"b\\c\td\ne\x01"
                                   L"f\x1F"
                                   L"g\r\u00E9\u4E2D\xD83D\xDCC4\\";

// Works in unsigned numbers, so `count` must not be 0 and `totalBytes` has to exceed the fixed
// part by at least 3 per path. For 400 paths in 64 KiB, (65536 - 61) / 400 - 3 gives each path 160
// bytes. The last path has no comma, and for a single path that spare byte pays for "Folder" being
// one letter longer than "Files".
ShellSelection MakeSelection(const wchar_t* pattern, std::size_t count, std::size_t totalBytes)
{
    // 51 fixed bytes, the key, the kind word; per path two quotation marks and a comma.
    const std::size_t fixed = 51 + 5 + 5;
    const std::size_t budget = (totalBytes - fixed) / count - 3;
    ShellSelection selection;
    selection.kind = count == 1 ? SelectionKind::Folder : SelectionKind::MultipleFiles;
    selection.paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        selection.paths.push_back(MakePath(pattern, i, budget));
    }
    return selection;
}

// The UTF-8 form of text that is known to be valid, measured first and then converted.
std::string ToUtf8(const std::wstring& text)
{
    std::string bytes;
    // The API takes the length as an int, so the text has to fit one. An explicit length also
    // keeps a terminator out of the result.
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                           nullptr, 0, nullptr, nullptr);
    // Empty text ends here too, since the call returns 0 for a length of 0.
    if (needed <= 0) {
        return bytes;
    }
    bytes.resize(static_cast<std::size_t>(needed));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, bytes.data(),
                            needed, nullptr, nullptr) != needed) {
        bytes.clear();
    }
    return bytes;
}

bool IsHexLetter(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Depends on the order of the catalogue: another first entry changes the key in every document,
// and MakeSelection allows five bytes for that key.
const ToolDescriptor& MergeTool()
{
    return kTools[0];
}

// FileName supplies the separator, so `folder` comes without a trailing backslash: C:\in gives
// C:\in\scan-00000.pdf.
std::vector<std::wstring> PdfFileNames(const std::wstring& folder, std::size_t count)
{
    std::vector<std::wstring> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(folder + FileName(i));
    }
    return names;
}

DWORD PlatformCallsOnly(IShellItemArray* items)
{
    DWORD count = 0;
    if (FAILED(items->GetCount(&count))) {
        return 0;
    }
    DWORD answers = 0;
    for (DWORD index = 0; index < count; ++index) {
        ComPtr<IShellItem> item;
        if (FAILED(items->GetItemAt(index, item.Put()))) {
            return 0;
        }
        SFGAOF attributes = 0;
        item->GetAttributes(SFGAO_FILESYSTEM | SFGAO_FOLDER, &attributes);
        wchar_t* name = nullptr;
        item->GetDisplayName(SIGDN_FILESYSPATH, &name);
        // The item is released before the file attributes are read; the path string is a separate
        // allocation and stays valid until CoTaskMemFree.
        item.Reset();
        const DWORD fileAttributes = GetFileAttributesW(name);
        CoTaskMemFree(name);
        // The sum may wrap around, which does not matter, as it only has to depend on every
        // answer.
        answers += static_cast<DWORD>(attributes) ^ fileAttributes;
    }
    return answers;
}

std::vector<RequestCase> RequestCases()
{
    struct Size
    {
        const char* name;
        std::size_t count;
        std::size_t bytes;
    };
    const Size sizes[] = {
        {"1 path", 1, 160},
        {"64 KiB", 400, 64 * 1024},
        {"1 MiB", 4000, 1024 * 1024},
        {"8 MiB (limit)", kMaxShellRequestPaths, kMaxShellRequestBytes},
    };
    std::vector<RequestCase> cases;
    // The sizes run in the same order for both kinds of path, plain first, and the cases keep that
    // order.
    for (const Size& size : sizes) {
        cases.push_back({std::string("plain, ") + size.name,
                         MakeSelection(kPlainPattern, size.count, size.bytes)});
    }
    for (const Size& size : sizes) {
        cases.push_back({std::string("escaping, ") + size.name,
                         MakeSelection(kEscapingPattern, size.count, size.bytes)});
    }
    return cases;
}

// Undoes the sum in MakeSelection, so that its budget comes out as exactly `pathBytes`: two paths
// of 100 bytes give 61 + 206 = 267, and (267 - 61) / 2 - 3 is 100 again. The 61 has to change
// together with `fixed` there.
ShellSelection PlainSelection(std::size_t count, std::size_t pathBytes)
{
    return MakeSelection(kPlainPattern, count, 61 + count * (pathBytes + 3));
}

std::string ExtensionDocument(const ShellSelection& selection)
{
    std::string bytes;
    // Clearing keeps a partly written result from passing for a document.
    if (FAILED(EncodeShellRequestUtf8(BuildShellRequestJson(MergeTool(), selection), bytes))) {
        bytes.clear();
    }
    return bytes;
}

std::string PeerDocument(const ShellSelection& selection)
{
    using Source = rapidjson::UTF16<wchar_t>;
    // The writer reads UTF-16 and puts out UTF-8 directly, so this route has no separate
    // conversion pass.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, Source, rapidjson::UTF8<>> writer(buffer);
    const std::wstring key = MergeTool().key;
    writer.StartObject();
    writer.Key(L"Version");
    writer.Int(1);
    writer.Key(L"ToolKey");
    writer.String(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.Key(L"ItemKind");
    writer.String(selection.kind == SelectionKind::Folder ? L"Folder" : L"Files");
    writer.Key(L"Paths");
    writer.StartArray();
    for (const std::wstring& path : selection.paths) {
        writer.String(path.data(), static_cast<rapidjson::SizeType>(path.size()));
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

ShellSelection EscapedSelection(const ShellSelection& selection)
{
    ShellSelection escaped;
    escaped.kind = selection.kind;
    escaped.paths.reserve(selection.paths.size());
    for (const std::wstring& path : selection.paths) {
        escaped.paths.push_back(EscapeJsonString(path));
    }
    return escaped;
}

// The paths go in unescaped, so the result is valid JSON only if they were escaped beforehand.
std::string CopyOnlyDocument(const ShellSelection& selection)
{
    const std::wstring key = MergeTool().key;
    // An upper bound in UTF-16 units: 51 of fixed text, the key, the longer kind word, and two
    // quotation marks and a comma per path. With a key of five and one path of ten it reserves 75
    // for a text of 74, so appending never reallocates.
    std::size_t length = 51 + key.size() + 6 + selection.paths.size() * 3;
    for (const std::wstring& path : selection.paths) {
        length += path.size();
    }
    std::wstring text;
    text.reserve(length);
    text += L"{\"Version\":1,\"ToolKey\":\"";
    text += key;
    text += L"\",\"ItemKind\":\"";
    text += selection.kind == SelectionKind::Folder ? L"Folder" : L"Files";
    text += L"\",\"Paths\":[";
    for (std::size_t i = 0; i < selection.paths.size(); ++i) {
        if (i > 0) {
            text.push_back(L',');
        }
        text.push_back(L'"');
        text += selection.paths[i];
        text.push_back(L'"');
    }
    text += L"]}";
    return ToUtf8(text);
}

bool SameDocument(const std::string& ours, const std::string& peer)
{
    if (ours.size() != peer.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] != peer[i]) {
            return false;
        }
        if (ours[i] == '\\' && i + 1 < ours.size()) {
            ++i;
            if (ours[i] != peer[i]) {
                return false;
            }
            if (ours[i] == 'u') {
                for (std::size_t k = i + 1; k < i + 5 && k < ours.size(); ++k) {
                    // Setting bit 0x20 turns F into f. Both have to be letters first, because the
                    // same bit would also make unrelated characters equal, such as 0x10 and the
                    // digit 0.
                    const bool caseOnly = IsHexLetter(ours[k]) && IsHexLetter(peer[k]) &&
                                          (ours[k] | 0x20) == (peer[k] | 0x20);
                    if (ours[k] != peer[k] && !caseOnly) {
                        return false;
                    }
                }
                i += 4;
            }
        }
    }
    return true;
}

// Takes the farther quartile: 0.98 and 1.05 give 0.05. An empty Spread has both at 0 and gives 1,
// a spread of 100%.
double Spread::FromOne() const
{
    return std::max(std::fabs(low - 1), std::fabs(high - 1));
}

// Quartiles of 0.98 and 1.02 over 25 rounds give about 0.0074. No rounds give 0, which avoids the
// division by zero.
double Spread::StandardError() const
{
    // For a normal spread, sigma = IQR / 1.349 and a median's error is 1.2533 sigma / sqrt(n).
    return count == 0 ? 0 : 1.2533 * (high - low) / 1.349 / std::sqrt(static_cast<double>(count));
}

namespace {

// The q-quantile of sorted values, interpolated between neighbours.
double Quantile(const std::vector<double>& sorted, double q)
{
    // Has to come before the subtraction below, which would wrap around for an empty vector.
    if (sorted.empty()) {
        return 0;
    }
    // For 1, 2, 3, 4 and q = 0.25 the position is 0.75, which gives 1.75. `above` is held to the
    // last element, so a single value is returned as it is.
    const double position = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

} // namespace

// Sorts its own copy: the caller's series has to stay in round order, or Compare would pair times
// from different rounds.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return Quantile(values, 0.5);
}

// Series 2, 6, 4 against 1, 2, 4 have the ratios 2, 3, 1: the median is 2 and the quartiles are
// 1.5 and 2.5. Only the ratios are sorted, after the pairing.
Spread Compare(const std::vector<double>& measurement, const std::vector<double>& baseline)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measurement.size() && i < baseline.size(); ++i) {
        ratios.push_back(measurement[i] / baseline[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    return {Quantile(ratios, 0.5), Quantile(ratios, 0.25), Quantile(ratios, 0.75), ratios.size()};
}

std::string FormatSpread(const Spread& spread, const char* unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f-%.3f (%zu %s)", spread.low, spread.high, spread.count,
                  unit);
    return text;
}

std::string Verdict(double ratio, double limit, double aaSpread)
{
    // Divides by the limit, which must not be 0; CaseTable asks for a verdict only when the target
    // is positive. A ratio of 2.9 against a limit of 3 has a margin of about -3.3%, so an A/A
    // spread of 4% leaves it undecided.
    const double margin = (ratio - limit) / limit;
    char text[128];
    const char* const outcome = std::fabs(margin) <= aaSpread ? "undecided"
                                : margin < 0                  ? "met"
                                                              : "missed";
    std::snprintf(text, sizeof text, "target <= %g: %s, %.0f%% %s (A/A spread %.1f%%)", limit,
                  outcome, std::fabs(margin) * 100, margin < 0 ? "under" : "over", aaSpread * 100);
    return text;
}

std::string FormatDuration(double seconds)
{
    // The unit is chosen by size, so the sign is taken off first; a negative time would otherwise
    // always end in the nanosecond branch.
    if (seconds < 0) {
        std::string text = FormatDuration(-seconds);
        text.insert(text.begin(), '-');
        return text;
    }
    char text[32];
    if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else if (seconds >= 1e-6) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    }
    return text;
}

std::string FormatBytes(double bytes)
{
    char text[32];
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.2f MiB", bytes / (1024 * 1024));
    } else if (bytes >= 1024) {
        std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024);
    } else {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    }
    return text;
}

// Counts in millions of bytes, unlike FormatBytes, which uses powers of 1024.
std::string FormatRate(double bytesPerSecond)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB/s", bytesPerSecond / 1e6);
    return text;
}

void PrintRow(const Row& row)
{
    std::printf("| %s | %s | %s | %s | %s | %.3f | %s | %s |\n", row.build.c_str(),
                row.comparison.c_str(), row.caseName.c_str(), row.extension.c_str(),
                row.baseline.c_str(), row.ratio, row.spread.c_str(), row.notes.c_str());
    // Flushed row by row, so that finished rows reach a pipe or file even if a later case ends the
    // process.
    std::fflush(stdout);
}

} // namespace bench
