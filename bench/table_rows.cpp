#include "table_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A number that fills the text, with nothing after it but `rest`.
std::optional<double> NumberThen(const std::string& text, std::string& rest)
{
    const char* const begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value)) {
        return std::nullopt;
    }
    rest = Trimmed(end);
    return value;
}

} // namespace

std::vector<TableRow> ReadTableRows(std::istream& in)
{
    std::vector<TableRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.size() < 2 || line.front() != '|' || line.back() != '|') {
            continue;
        }
        std::vector<std::string> cells;
        std::size_t start = 1;
        for (std::size_t bar = line.find('|', start); bar != std::string::npos;
             bar = line.find('|', start)) {
            cells.push_back(Trimmed(line.substr(start, bar - start)));
            start = bar + 1;
        }
        if (cells.size() != 8 || cells[0] == "Build" ||
            cells[0].find_first_not_of("-:") == std::string::npos) {
            continue;
        }
        rows.push_back(
            {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7]});
    }
    return rows;
}

std::optional<double> ParseSeconds(const std::string& text)
{
    std::string unit;
    const std::optional<double> value = NumberThen(text, unit);
    if (!value) {
        return std::nullopt;
    }
    const struct
    {
        const char* name;
        double seconds;
    } units[] = {{"s", 1}, {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}};
    for (const auto& u : units) {
        if (unit == u.name) {
            return *value * u.seconds;
        }
    }
    return std::nullopt;
}

std::optional<double> ParseNumber(const std::string& text)
{
    std::string rest;
    const std::optional<double> value = NumberThen(text, rest);
    return value && rest.empty() ? value : std::nullopt;
}

std::optional<double> ParseSpreadFromOne(const std::string& text)
{
    double low = 0;
    double high = 0;
    if (std::sscanf(text.c_str(), "%lf-%lf (", &low, &high) != 2 || low > high) {
        return std::nullopt;
    }
    return std::max(std::fabs(low - 1), std::fabs(high - 1));
}

std::string FormatSeconds(double seconds)
{
    const double size = std::fabs(seconds);
    char text[32];
    if (size >= 1e-3) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else if (size >= 1e-6) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    }
    return text;
}

} // namespace bench
