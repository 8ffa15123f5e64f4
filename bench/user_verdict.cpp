#include "user_verdict.h"

#include "user_targets.h"

#include <cstdio>
#include <optional>

namespace bench {

namespace {

const char* const kWine = "Wine (real platform)";
const char* const kAntiA = "A/A";
const char* const kOpening = "menu opening vs the same platform calls, nine times";
const char* const kQuery = "menu query: GetState vs platform calls only";
const char* const kInvoke = "until the application runs: Invoke vs the specified calls made bare";
const char* const kProcessStart = "until the application runs: Invoke vs bare CreateProcessW";

// A menu opening makes nine state queries: the root's and the eight tools'.
constexpr int kQueriesPerOpening = 9;

// Where one set of figures comes from: a row of the table, of a case made of these items.
struct Source
{
    const char* caseName;
    const char* items;
};

struct MenuVerdict
{
    const char* title;
    double limit;
    std::vector<Source> openings;
    // Only where no opening is timed: nine of one state query, as an estimate.
    std::optional<Source> query;
};

struct InvokeVerdict
{
    const char* title;
    const char* caseName;
};

// The time of a row, and the extension's own share of it with the A/A spread of its baseline.
struct Share
{
    double time = 0;
    double own = 0;
    std::optional<double> spread;
};

const TableRow* FindRow(const std::vector<TableRow>& rows, const char* comparison,
                        const std::string& caseName)
{
    for (const TableRow& row : rows) {
        if (row.build == kWine && row.comparison == comparison && row.caseName == caseName) {
            return &row;
        }
    }
    return nullptr;
}

// The A/A row of a comparison's baseline: the same case, and the baseline's median is the very
// text that the comparison shows.
const TableRow* FindAntiA(const std::vector<TableRow>& rows, const TableRow& comparison)
{
    for (const TableRow& row : rows) {
        if (row.build == kWine && row.comparison == kAntiA && row.caseName == comparison.caseName &&
            row.baseline == comparison.baseline) {
            return &row;
        }
    }
    return nullptr;
}

// (Ratio - 1) x Baseline: the baseline makes the same platform calls without the extension's
// logic, so what the extension adds to it is its own work. Scaled by `times` for an estimate.
std::optional<Share> OwnShare(const std::vector<TableRow>& rows, const TableRow& row, int times)
{
    const std::optional<double> time = ParseSeconds(row.extension);
    const std::optional<double> baseline = ParseSeconds(row.baseline);
    const std::optional<double> ratio = ParseNumber(row.ratio);
    if (!time || !baseline || !ratio) {
        return std::nullopt;
    }
    Share share;
    share.time = *time * times;
    share.own = (*ratio - 1) * *baseline * times;
    if (const TableRow* antiA = FindAntiA(rows, row)) {
        if (const std::optional<double> fromOne = ParseSpreadFromOne(antiA->spread)) {
            share.spread = *fromOne * *baseline * times;
        }
    }
    return share;
}

std::string Describe(const Share& share)
{
    char percent[48];
    std::snprintf(percent, sizeof percent, " (%.1f%% of it)",
                  share.time > 0 ? share.own / share.time * 100 : 0.0);
    return "own share " + FormatSeconds(share.own) +
           (share.spread ? " +- " + FormatSeconds(*share.spread) : " (no A/A row)") + percent;
}

// Met or missed only when the share lies farther from the limit than its A/A spread.
std::string Judge(const Share& share, double limit)
{
    if (!share.spread) {
        return "undecided: no A/A row gives the share's spread";
    }
    const double margin = share.own - limit;
    if ((margin < 0 ? -margin : margin) <= *share.spread) {
        return "undecided: the share lies within its A/A spread of the target";
    }
    return margin < 0 ? "met" : "missed";
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string MenuLine(const std::vector<TableRow>& rows, const MenuVerdict& verdict)
{
    std::string line = "- " + std::string(verdict.title) + ": ";
    const std::string target = "Target: own share <= " + FormatSeconds(verdict.limit) + ": ";
    std::optional<Share> judged;
    const char* judgedItems = nullptr;
    int measured = 0;
    std::string missing;
    for (const Source& source : verdict.openings) {
        const TableRow* row = FindRow(rows, kOpening, source.caseName);
        const std::optional<Share> share = row ? OwnShare(rows, *row, 1) : std::nullopt;
        if (!share) {
            missing += (missing.empty() ? "" : ", ") + Quoted(source.caseName);
            continue;
        }
        line += (measured++ > 0 ? "; " : "") + FormatSeconds(share->time) + " with " +
                source.items + ", " + Describe(*share);
        // The same work measured more than once: the least spread says most.
        if (!judged || (share->spread && (!judged->spread || *share->spread < *judged->spread))) {
            judged = share;
            judgedItems = source.items;
        }
    }
    bool estimated = false;
    if (measured == 0 && verdict.query) {
        const TableRow* row = FindRow(rows, kQuery, verdict.query->caseName);
        if (row) {
            judged = OwnShare(rows, *row, kQueriesPerOpening);
        }
        if (judged) {
            estimated = true;
            judgedItems = verdict.query->items;
            line += "no menu-opening row at this size; nine of its state queries, estimated: " +
                    FormatSeconds(judged->time) + " with " + judgedItems + ", " + Describe(*judged);
        } else {
            missing += " nor " + Quoted(kQuery) + " for " + Quoted(verdict.query->caseName);
        }
    }
    if (!judged) {
        return line + "missing: no row " + Quoted(kOpening) + " for " + missing +
               " in the table (a case left out is listed under it). " + target + "not judged.";
    }
    if (!missing.empty() && !estimated) {
        line += "; no row for " + missing;
    }
    line += ". " + target + Judge(*judged, verdict.limit);
    if (estimated) {
        line += " (estimated)";
    } else if (measured > 1) {
        line += std::string(" (judged with ") + judgedItems + ", the least A/A spread)";
    }
    return line + ".";
}

std::string InvokeLine(const std::vector<TableRow>& rows, const InvokeVerdict& verdict)
{
    std::string line = "- " + std::string(verdict.title) + ": ";
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.0f%%", targets::kInvokeOwnShareOfProcessStart * 100);
    std::string target = std::string("Target: own share <= ") + percent + " of a bare start";
    const TableRow* row = FindRow(rows, kInvoke, verdict.caseName);
    const std::optional<Share> share = row ? OwnShare(rows, *row, 1) : std::nullopt;
    if (!share) {
        return line + "missing: no row " + Quoted(kInvoke) + " for " + Quoted(verdict.caseName) +
               " in the table (a case left out is listed under it). " + target + ": not judged.";
    }
    line += FormatSeconds(share->time);
    const TableRow* startRow = FindRow(rows, kProcessStart, verdict.caseName);
    const std::optional<double> parsed = startRow ? ParseSeconds(startRow->baseline) : std::nullopt;
    // A plain value: GCC's -O3 takes a read of the optional for one that may be uninitialised.
    const double start = parsed.value_or(0);
    if (parsed) {
        line += ", of which a bare process start " + FormatSeconds(start);
    }
    line += "; " + Describe(*share) + ". ";
    if (!parsed) {
        return line + target + ": not judged, no row " + Quoted(kProcessStart) + " for " +
               Quoted(verdict.caseName) + ".";
    }
    const double limit = start * targets::kInvokeOwnShareOfProcessStart;
    return line + target + " (" + FormatSeconds(limit) + "): " + Judge(*share, limit) + ".";
}

} // namespace

std::vector<std::string> UserVerdictLines(const std::vector<TableRow>& rows)
{
    const MenuVerdict menus[] = {
        {"Menu over 1 selected item",
         targets::kMenuOwnShareOneItem,
         {{"1 PDF", "Wine's Shell items"}},
         std::nullopt},
        {"Menu over 100 selected items",
         targets::kMenuOwnShareHundredItems,
         {{"100 PDFs", "Wine's Shell items"}, {"100 PDFs, items from memory", "items from memory"}},
         std::nullopt},
        {"Menu over 10000 selected items",
         targets::kMenuOwnShareTenThousandItems,
         {{"10000 PDFs, items from memory", "items from memory"}},
         Source{"10000 PDFs, items from memory", "items from memory"}},
    };
    const InvokeVerdict invokes[] = {
        {"Invoke on 1 PDF, until the application runs", "1 PDF (command line)"},
        {"Invoke on 100 PDFs, until the application runs", "100 PDFs (request file)"},
        {"Invoke on 10000 paths, until the application runs",
         "10000 paths, items from memory (request file)"},
    };
    std::vector<std::string> lines = {
        "## What a user waits for",
        "",
        "Timed here, under Wine, whose Shell is far slower than Windows'. The menu: its opening, "
        "the root's and the eight tools' state queries as Explorer makes them. Invoke: from the "
        "call until the started application's first instruction.",
        "Own share: what the DLL itself spends, (Ratio - 1) x Baseline of the row whose baseline "
        "makes the same platform calls without the extension's logic; the rest is the "
        "platform's (Shell items, file system, process start). +- is that baseline's A/A spread: "
        "how far its A/A row's Spread reaches from 1, times the Baseline (A/A rows measure "
        "nothing else). A target is met or missed only when the share lies farther from it than "
        "that, otherwise undecided. The targets and their reasons: bench/README.md.",
        "",
    };
    for (const MenuVerdict& verdict : menus) {
        lines.push_back(MenuLine(rows, verdict));
    }
    for (const InvokeVerdict& verdict : invokes) {
        lines.push_back(InvokeLine(rows, verdict));
    }
    return lines;
}

} // namespace bench
