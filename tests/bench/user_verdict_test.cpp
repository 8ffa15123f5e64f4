// The verdict lines above the benchmark table: which rows they read, the own share they compute,
// and how they judge it; a missing row is named, never filled in, and an A/A row is never taken
// for a measurement.
#include "table_rows.h"
#include "user_targets.h"
#include "user_verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kOpening = "menu opening vs the same platform calls, nine times";
const char* const kQuery = "menu query: GetState vs platform calls only";
const char* const kInvoke = "until the application runs: Invoke vs the specified calls made bare";
const char* const kStart = "until the application runs: Invoke vs bare CreateProcessW";

std::string Row(const std::string& comparison, const std::string& caseName,
                const std::string& extension, const std::string& baseline, const std::string& ratio,
                const std::string& spread, const std::string& build = "Wine (real platform)")
{
    return "| " + build + " | " + comparison + " | " + caseName + " | " + extension + " | " +
           baseline + " | " + ratio + " | " + spread + " (21 rounds) | notes |\n";
}

std::vector<std::string> Verdict(const std::string& table)
{
    std::istringstream in("| Build | Comparison | Case | Extension | Baseline | Ratio | Spread | "
                          "Notes |\n|---|---|---|---|---|---|---|---|\n" +
                          table + "\nLeft out: a case.\n\n- menu, 1 PDF: after 3 rounds\n");
    return bench::UserVerdictLines(bench::ReadTableRows(in));
}

std::string LineOf(const std::vector<std::string>& lines, const std::string& title)
{
    for (const std::string& line : lines) {
        if (line.rfind("- " + title + ":", 0) == 0) {
            return line;
        }
    }
    return "(no line " + title + ")";
}

TEST(UserVerdict, JudgesEachTargetFromItsRows)
{
    const std::string onePdfAntiA =
        Row("A/A", "1 PDF", "3.55 ms", "3.54 ms", "1.001", "0.994-1.014");
    const struct
    {
        const char* name;
        std::string table;
        const char* title;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    } cases[] = {
        {"met: (Ratio - 1) x Baseline well under 1 ms",
         Row(kOpening, "1 PDF", "3.56 ms", "3.54 ms", "1.007", "0.990-1.020") + onePdfAntiA,
         "Menu over 1 selected item",
         {"3.56 ms with Wine's Shell items, own share 24.78 us +- 49.56 us (0.7% of it)",
          "Target: own share <= 1.00 ms: met."},
         {"missing", "undecided"}},
        {"missed: over 1 ms by more than the A/A spread",
         Row(kOpening, "1 PDF", "5.31 ms", "3.54 ms", "1.500", "1.450-1.550") + onePdfAntiA,
         "Menu over 1 selected item",
         {"own share 1.77 ms +- 49.56 us", ": missed."},
         {"met", "undecided"}},
        {"undecided: within the A/A spread of the target",
         Row(kOpening, "1 PDF", "4.60 ms", "3.54 ms", "1.300", "1.250-1.350") +
             Row("A/A", "1 PDF", "3.60 ms", "3.54 ms", "1.002", "0.900-1.100"),
         "Menu over 1 selected item",
         {"own share 1.06 ms +- 354.00 us", ": undecided: the share lies within"},
         {"met", "missed"}},
        {"no A/A row for the baseline: undecided, never met",
         Row(kOpening, "1 PDF", "3.56 ms", "3.54 ms", "1.007", "0.990-1.020") +
             Row("A/A", "1 PDF", "390.00 us", "393.47 us", "1.001", "0.990-1.010"),
         "Menu over 1 selected item",
         {"own share 24.78 us (no A/A row)", "undecided: no A/A row"},
         {": met"}},
        {"a missing row is named, not filled in",
         Row(kOpening, "10 PDFs", "36.00 ms", "36.43 ms", "1.005", "0.996-1.014"),
         "Menu over 1 selected item",
         {"missing: no row \"menu opening vs the same platform calls, nine times\" for \"1 PDF\"",
          "not judged."},
         {"with Wine's", "36.00 ms", ": met", "missed"}},
        {"the A/A row of a case is no measurement of it",
         onePdfAntiA + Row(kQuery, "1 PDF", "393.53 us", "393.47 us", "1.002", "0.990-1.014"),
         "Menu over 1 selected item",
         {"missing: no row", "not judged."},
         {"3.55 ms", "393.53 us", ": met"}},
        {"the host's rows are not Wine's",
         Row(kOpening, "1 PDF", "3.56 ms", "3.54 ms", "1.007", "0.990-1.020",
             "host (simulated platform)") +
             onePdfAntiA,
         "Menu over 1 selected item",
         {"missing: no row"},
         {"3.56 ms"}},
        {"two sources: judged with the one of least spread",
         Row(kOpening, "100 PDFs", "360.73 ms", "358.77 ms", "1.008", "1.000-1.018") +
             Row("A/A", "100 PDFs", "357.43 ms", "358.77 ms", "0.999", "0.990-1.011") +
             Row(kOpening, "100 PDFs, items from memory", "3.93 ms", "3.69 ms", "1.064",
                 "1.060-1.075") +
             Row("A/A", "100 PDFs, items from memory", "3.66 ms", "3.69 ms", "0.998",
                 "0.991-1.004"),
         "Menu over 100 selected items",
         {"360.73 ms with Wine's Shell items, own share 2.87 ms +- 3.95 ms",
          "; 3.93 ms with items from memory, own share 236.16 us +- 33.21 us",
          "<= 5.00 ms: met (judged with items from memory, the least A/A spread)."},
         {"no row"}},
        {"one of two sources missing",
         Row(kOpening, "100 PDFs, items from memory", "3.93 ms", "3.69 ms", "1.064",
             "1.060-1.075") +
             Row("A/A", "100 PDFs, items from memory", "3.66 ms", "3.69 ms", "0.998",
                 "0.991-1.004"),
         "Menu over 100 selected items",
         {"3.93 ms with items from memory", "; no row for \"100 PDFs\"", ": met."},
         {"Wine's Shell items"}},
        {"no opening at 10000 items: nine queries, estimated",
         Row(kQuery, "10000 PDFs, items from memory", "51.00 ms", "46.79 ms", "1.090",
             "1.084-1.096") +
             Row("A/A", "10000 PDFs, items from memory", "47.26 ms", "46.79 ms", "1.007",
                 "0.991-1.014"),
         "Menu over 10000 selected items",
         {"no menu-opening row at this size; nine of its state queries, estimated: 459.00 ms with "
          "items from memory, own share 37.90 ms +- 5.90 ms",
          "<= 50.00 ms: met (estimated)."},
         {"missing"}},
        {"no opening and no query at 10000 items",
         Row("A/A", "10000 PDFs, items from memory", "47.26 ms", "46.79 ms", "1.007",
             "0.991-1.014"),
         "Menu over 10000 selected items",
         {"missing: no row \"menu opening vs the same platform calls, nine times\" for \"10000 "
          "PDFs, items from memory\" nor \"menu query: GetState vs platform calls only\"",
          "not judged."},
         {"47.26 ms", "estimated:"}},
        {"Invoke: the share against a tenth of the bare start",
         Row(kStart, "1 PDF (command line)", "17.21 ms", "16.67 ms", "1.013", "0.913-1.111") +
             Row(kInvoke, "1 PDF (command line)", "17.21 ms", "17.32 ms", "0.986", "0.901-1.070") +
             Row("A/A", "1 PDF (command line)", "16.44 ms", "16.67 ms", "0.997", "0.906-1.090") +
             Row("A/A", "1 PDF (command line)", "17.54 ms", "17.32 ms", "1.017", "0.990-1.010"),
         "Invoke on 1 PDF, until the application runs",
         {"17.21 ms, of which a bare process start 16.67 ms; own share -242.48 us +- 173.20 us",
          "<= 10% of a bare start (1.67 ms): met."},
         {"missing"}},
        {"Invoke: missed",
         Row(kStart, "10000 paths, items from memory (request file)", "72.30 ms", "14.45 ms",
             "5.092", "4.598-5.460") +
             Row(kInvoke, "10000 paths, items from memory (request file)", "72.30 ms", "65.17 ms",
                 "1.113", "1.077-1.148") +
             Row("A/A", "10000 paths, items from memory (request file)", "64.65 ms", "65.17 ms",
                 "0.994", "0.948-1.019"),
         "Invoke on 10000 paths, until the application runs",
         {"own share 7.36 ms +- 3.39 ms", "(1.45 ms): missed."},
         {"undecided"}},
        {"Invoke: no bare start to judge against",
         Row(kInvoke, "100 PDFs (request file)", "51.54 ms", "49.54 ms", "1.005", "0.958-1.074") +
             Row("A/A", "100 PDFs (request file)", "49.62 ms", "49.54 ms", "0.994", "0.968-1.017"),
         "Invoke on 100 PDFs, until the application runs",
         {"51.54 ms; own share", "not judged, no row \"until the application runs: Invoke vs "
                                 "bare CreateProcessW\""},
         {": met", "missed"}},
        {"Invoke: the A/A row of the bare start is no measurement of Invoke",
         Row("A/A", "100 PDFs (request file)", "13.48 ms", "13.54 ms", "1.001", "0.940-1.071"),
         "Invoke on 100 PDFs, until the application runs",
         {"missing: no row \"until the application runs: Invoke vs the specified calls made "
          "bare\" for \"100 PDFs (request file)\"",
          "not judged."},
         {"13.48 ms", "13.54 ms"}},
    };
    for (const auto& c : cases) {
        const std::string line = LineOf(Verdict(c.table), c.title);
        for (const std::string& text : c.expected) {
            EXPECT_NE(line.find(text), std::string::npos) << c.name << ": " << line;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(line.find(text), std::string::npos) << c.name << ": " << line;
        }
    }
}

TEST(UserVerdict, HasALineForEveryWaitEvenFromAnEmptyTable)
{
    const std::vector<std::string> lines = Verdict("");
    for (const char* title :
         {"Menu over 1 selected item", "Menu over 100 selected items",
          "Menu over 10000 selected items", "Invoke on 1 PDF, until the application runs",
          "Invoke on 100 PDFs, until the application runs",
          "Invoke on 10000 paths, until the application runs"}) {
        EXPECT_NE(LineOf(lines, title).find(": missing: no row"), std::string::npos) << title;
    }
}

TEST(TableRows, ReadsOnlyTheRowsOfEightCells)
{
    std::istringstream in("text before\n"
                          "| Build | Comparison | Case | Extension | Baseline | Ratio | Spread | "
                          "Notes |\n"
                          "|---|---|---|---|---|---|---|---|\n"
                          "| Wine (real platform) | A/A | 1 PDF | 3.55 ms | 3.54 ms | 1.001 | "
                          "0.989-1.006 (31 rounds) | the same calls |\r\n"
                          "| a | b | c |\n"
                          "- left out: menu, 1 PDF\n");
    const std::vector<bench::TableRow> rows = bench::ReadTableRows(in);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].comparison, "A/A");
    EXPECT_EQ(rows[0].caseName, "1 PDF");
    EXPECT_EQ(rows[0].spread, "0.989-1.006 (31 rounds)");
    EXPECT_EQ(rows[0].notes, "the same calls");
}

TEST(TableRows, ReadsTheTablesFigures)
{
    const struct
    {
        const char* text;
        bool valid;
        double seconds;
    } durations[] = {
        {"3.56 ms", true, 3.56e-3},
        {"393.47 us", true, 393.47e-6},
        {"945.0 ns", true, 945e-9},
        {"-247.81 us", true, -247.81e-6},
        {"1.20 s", true, 1.2},
        {"23.98 MiB", false, 0},
        {"3.56", false, 0},
        {"ms", false, 0},
        {"", false, 0},
    };
    for (const auto& d : durations) {
        const std::optional<double> seconds = bench::ParseSeconds(d.text);
        ASSERT_EQ(seconds.has_value(), d.valid) << d.text;
        if (d.valid) {
            EXPECT_NEAR(*seconds, d.seconds, std::fabs(d.seconds) * 1e-9) << d.text;
        }
    }
    EXPECT_NEAR(*bench::ParseSpreadFromOne("0.994-1.014 (31 rounds)"), 0.014, 1e-12);
    EXPECT_NEAR(*bench::ParseSpreadFromOne("0.871-1.081 (89 rounds)"), 0.129, 1e-12);
    EXPECT_FALSE(bench::ParseSpreadFromOne("1.014-0.994 (31 rounds)"));
    EXPECT_FALSE(bench::ParseSpreadFromOne("Spread"));
    EXPECT_FALSE(bench::ParseNumber("1.007x"));
    EXPECT_EQ(bench::FormatSeconds(24.78e-6), "24.78 us");
    EXPECT_EQ(bench::FormatSeconds(-3.5e-3), "-3.50 ms");
}

} // namespace
