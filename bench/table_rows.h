// The rows of the table that scripts/bench.sh prints, read back as text, and the figures in them.
// Text only, no Windows calls, so that it is tested in every build.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// One row: | Build | Comparison | Case | Extension | Baseline | Ratio | Spread | Notes |
struct TableRow
{
    std::string build;
    std::string comparison;
    std::string caseName;
    std::string extension;
    std::string baseline;
    std::string ratio;
    std::string spread;
    std::string notes;
};

// The table's rows; its header, its rule and any line that is not a row of eight cells are
// passed over.
std::vector<TableRow> ReadTableRows(std::istream& in);

// "3.56 ms", "393.47 us", "945.0 ns", "-247.81 us", "1.20 s": seconds.
std::optional<double> ParseSeconds(const std::string& text);
std::optional<double> ParseNumber(const std::string& text);
// "0.994-1.014 (31 rounds)": how far the middle half reaches from 1 (here 0.014).
std::optional<double> ParseSpreadFromOne(const std::string& text);

// As the table writes durations: "3.56 ms", "393.47 us", "945.0 ns".
std::string FormatSeconds(double seconds);

} // namespace bench
